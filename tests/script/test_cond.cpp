// The 42 conditions and their joiner chains against a small fake world, and the
// geometric tests between two objects.
#include "tests/script/script_fixture.h"

namespace {
// Evaluates condition chains against five named objects in a fake world and compares each result
// with the expected truth. SetUp describes the objects, hands them to the world, declares their
// names in a script and stores the object pointers in those names. eval then compiles a wait_until
// line around a chain and calls scr_eval_condition on its cells directly, without running the
// script. It also checks that the cursor stops at the end of the line, so a condition that reads
// too few or too many operands fails even when its result is right. The last tests call the
// geometric functions themselves and change the objects' views between calls.
class Conditions : public ScriptTest {
 public:
  // a and b are alive and close together, c is alive in another star system, d exists but is not
  // alive, and e is a name that holds no object. The tests use d and e to tell "dead" from "none":
  // gone is true for e but not for d.
  WorldObject *a, *b, *c, *d, *e;

  void SetUp() override {
    ScriptTest::SetUp();
    use_fake_world();
    ScrObjectView va{};
    va.flags = SCR_OBJ_ALIVE;
    va.star_system = 1;
    va.side_role = 1u << 7;
    va.controller_flags = SCR_CTRL_MARKED;
    va.move_is_face_target = true;
    va.position = {0, 0, 0};
    va.forward = {0, 0, 1};
    va.velocity = {10, 0, 0};
    va.body_flags = SCR_BODY_AUTOPILOT;
    va.radius = 10;
    // Lies between one and two of altitude_below's units, so an operand of 2 holds and 1 does not.
    va.altitude = 150;
    // The base-10 logarithm of 1000 is 3: above 2.9, but not above 3. c has an output of 0 and
    // still counts as above -0.5.
    va.engine_output = 1000;
    // The operands of the health conditions are compared with the share lost, here 100 - 80 = 20.
    // So health_above holds for 30 and not for 20, and health_below for 10 and not for 30.
    va.health_percent = 80;
    va.launcher_count = 2;
    va.has_pilot = true;
    va.pilot_class = 2;
    va.pilot_side = 1;
    va.pilot_group = 3;
    // Bit 2 alone is set, so subsystem_damaged is true for 2 and false for 1.
    va.damage_bits = 0x4;
    // b is a copy of a and differs only in the fields set below. Radius, velocity, pilot class and
    // group stay equal, and the pair tests and the group count rely on that.
    ScrObjectView vb = va;
    vb.side_role = 1u << 8;
    vb.controller_flags = 0;
    vb.move_is_face_target = false;
    // Straight ahead of a. The gap is 25 - 10 - 10 = 5, the edge that near and far are tried at. b
    // looks the same way as a, so a is behind it and lined_up b a is false.
    vb.position = {0, 0, 25};
    vb.body_flags = 0;
    vb.pilot_side = 2;
    // Starts from zeros, so c has no pilot. Its pilot class reads 0, yet class_is c class_0 must
    // be false.
    ScrObjectView vc{};
    vc.flags = SCR_OBJ_ALIVE;
    vc.star_system = 2;
    vc.velocity = {0, 10, 0};
    vc.body_flags = SCR_BODY_DRIVE;
    ScrObjectView vd = vc;
    vd.flags = 0;
    vd.star_system = 1;
    vd.body_flags = 0;
    a = world.add(va);
    b = world.add(vb);
    c = world.add(vc);
    d = world.add(vd);
    e = nullptr;
    // These links run from a to b only, which lets the table check that target_is, engaging and
    // facing_idle do not hold the other way round.
    FakeWorld::view(a)->controller_target = b;
    FakeWorld::view(a)->shooter = b;
    FakeWorld::view(a)->body_target = b;
    world.partners[a] = b;
    // Only side 2 has a count. side_1 with no number still holds, because its count is 0.
    world.side_counts[2] = 2;
    world.contacts = {c};
    world.goal_state = 2;
    g_player_craft = a;
    // The script numbers the modes differently from this variable: 58 is what autopilot_mode 3
    // asks for.
    g_autopilot_mode = 58;
    g_current_system = 1;
    g_planet_contacts = 3;
    // e is declared but never given an object, so chains can name it and find nothing.
    ScriptCell* decl = compile("declare_object a b c d e\nyield\n");
    run_now(decl);
    set_object("a", a);
    set_object("b", b);
    set_object("c", c);
    set_object("d", d);
    scr_mark_builtins();  // the names stay; each evaluation compiles after a reset
  }
  void set_object(const char* name, WorldObject* o) { scr_find_symbol(name)->value = (intptr_t)o; }

  // Evaluates one chain; also checks that it consumed every cell of its line.
  bool eval(const std::string& chain) {
    // Drops the previous chain's cells, so the token stream holds just this one. The table test
    // counts on that when it walks back from the end of the stream.
    scr_reset();
    // Set after the reset, so that stage_is sees 4 whatever the reset does to it.
    g_scr_stage = 4;
    ScriptCell* first = compile("wait_until " + chain + "\n");
    if (!first) {
      ADD_FAILURE() << chain << ": did not compile";
      return false;
    }
    // The start marker takes two cells and wait_until one, so the chain's first condition is the
    // fourth cell.
    ScriptCell* cursor = first + 3;
    bool r = scr_eval_condition(&cursor) != 0;
    // Optional operands are where this matters: "engaging a" and "engaging a b" must both end at
    // the line's marker.
    EXPECT_EQ(cursor->code, TOK_LINE) << chain << ": the chain did not end at its line's end";
    return r;
  }
};

TEST_F(Conditions, EachConditionOnTheFakeWorld) {
  struct Case {
    const char* chain;
    bool result;
  };
  // Several pairs sit on either side of a limit. One pilot matches class_2 and side_1, so the
  // count is below 2 but not below 1; a and b share group 3, so that count is below 3 but not
  // below 2. near a b 0 is true at a gap of 5, so a limit of 0 does not ask for touching objects.
  const Case cases[] = {
      {"near a b 5", true},
      {"near a b 4", false},
      {"near a b 0", true},
      {"near a c 100", false},
      {"near a e 100", false},
      {"far a b 5", true},
      {"far a b 6", false},
      {"far a e 1", true},
      {"altitude_below a 2", true},
      {"altitude_below a 1", false},
      {"altitude_below d 2", false},
      {"moving_together a b 10", true},
      {"moving_together a d 10", false},
      {"moving_together a e 10", false},
      {"gone e", true},
      {"gone a", false},
      {"gone d", false},
      {"engaging a", true},
      {"engaging a b", true},
      {"engaging a c", false},
      {"engaging b", false},
      {"engaging e", true},
      {"in_system 1", true},
      {"in_system 2 c", true},
      {"in_system 1 c", false},
      {"in_system 1 e", true},  // a name holding no object counts as not given
      {"planet_contacts_above 2", true},
      {"planet_contacts_above 3", false},
      {"autopilot_mode 3", true},
      {"autopilot_mode 4", false},
      {"target_is a b", true},
      {"target_is b a", false},
      {"target_is e a", false},
      {"stage_is 4", true},
      {"stage_is 5", false},
      {"docked a", true},
      {"docked a b", true},
      {"docked a c", false},
      {"docked e", false},
      {"not_docked a", false},
      {"not_docked c", true},
      {"not_docked e", true},
      {"player_multi_launcher", true},
      {"health_above a 30", true},
      {"health_above a 20", false},
      {"health_above e 100", false},
      {"health_below a 10", true},
      {"health_below a 30", false},
      {"health_below e 0", true},
      {"subsystem_damaged a 2", true},
      {"subsystem_damaged a 1", false},
      {"subsystem_damaged c 2", false},
      {"thrust_log_above a 2.9", true},
      {"thrust_log_above a 3", false},
      {"thrust_log_above c -0.5", true},
      {"lined_up a b", true},
      {"lined_up b a", false},
      {"lined_up a c off", false},
      {"lined_up a e", false},
      {"dialogue_done", true},
      {"dialogue_done a", true},
      {"class_count_below class_2 side_1 2", true},
      {"class_count_below class_2 side_1 1", false},
      {"class_count_below class_2 side_2 2", true},
      {"role_count_below 1 role_7", false},
      {"role_count_below 2 role_7", true},
      {"role_count_below 1 role_0", true},  // here the first role keyword sets bit 0
      {"group_count_below 3 3", true},
      {"group_count_below 3 2", false},
      {"side_count_at_most side_1", true},
      {"side_count_at_most side_2 1", false},
      {"side_count_at_most side_2 2", true},
      {"alive a", true},
      {"alive d", false},
      {"alive e", false},
      {"has_roles a role_7", true},
      {"has_roles b role_7", false},
      {"has_roles b role_0", true},  // elsewhere the first role keyword adds no bit
      {"has_roles e", false},
      {"facing_idle a b", true},
      {"facing_idle b a", false},
      {"facing_idle a e", false},
      {"is_contact c", true},
      {"is_contact a", false},
      {"is_contact e", false},
      {"countdown_over", true},
      {"countdown_below 5", true},
      {"countdown_below 0", false},
      {"class_is a class_2", true},
      {"class_is a class_3", false},
      {"class_is c class_0", false},
      {"group_is a 3", true},
      {"group_is a 3.9", true},
      {"group_is a 2", false},
      {"equal 1 1", true},
      {"equal a a", true},
      {"equal a b", false},
      {"greater 2 1", true},
      {"greater 1 2", false},
      {"drive_engaged c", true},
      {"drive_engaged a", false},
      {"drive_engaged e", false},
      {"marked a", true},
      {"marked b", false},
      {"objective_state completed 1", true},
      {"objective_state open 1", false},
      {"objective_state completed", false},
      {"remote_control", false},
      {"launcher_empty a 1", false},
      {"launcher_empty a 3", true},
      {"launcher_empty e 3", false},
  };
  int covered[COND_COUNT] = {};
  for (const Case& k : cases) {
    EXPECT_EQ(eval(k.chain), k.result) << k.chain;
    const ScriptCell* first = g_scr_tokens_next - 1;
    while (first->code != OP_WAIT_UNTIL) first--;
    // The cell after wait_until is the condition. Only the first one of a chain is counted, which
    // is enough here because each case holds a single condition.
    int32_t code = first[1].code;
    if (code >= COND_FIRST && code <= COND_LAST) covered[code - COND_FIRST]++;
  }
  // The state-changing conditions have tests of their own.
  for (int32_t code : {COND_RESPAWN_EMPTY, COND_TIMER_DUE, COND_EVENT_FLAG}) covered[code - COND_FIRST]++;
  // A condition added to the range without a case in the table fails here, under its keyword.
  for (int i = 0; i < COND_COUNT; i++) EXPECT_GT(covered[i], 0) << scr_keyword_by_code(COND_FIRST + i)->name;
}

TEST_F(Conditions, ChainsGroupToTheRightAndConsumeEveryOperand) {
  struct Case {
    const char* chain;
    bool result;
  };
  // The first chain shows the grouping: false and (true or true) is false, while grouping to the
  // left would give true. The third is true or (false and false), which is true; to the left it
  // would be false. The chains with e check that a condition with no object still steps over its
  // operands.
  for (Case k : {Case{"equal 1 2 and equal 1 1 or equal 1 1", false},
                 Case{"equal 1 1 and equal 1 2 or equal 1 1", true}, Case{"equal 1 1 or equal 1 2 and equal 1 2", true},
                 Case{"equal 1 2 or equal 1 2 and equal 1 1", false}, Case{"gone e and alive e or near a b 5", true},
                 Case{"near e e 5 and far e e 5", false}, Case{"alive a and alive b and alive c and alive d", false},
                 Case{"alive d or alive d or alive d or alive a", true},
                 Case{"engaging e b and has_roles e role_1 role_2 or lined_up e e on", false}}) {
    EXPECT_EQ(eval(k.chain), k.result) << k.chain;
  }
}

TEST_F(Conditions, RightHandSidesAreAlwaysEvaluated) {
  // Every evaluation of the chain takes the event flag, even when the left side decides.
  FakeWorld::view(a)->body_flags |= SCR_BODY_EVENT;
  // alive a already decides the result, so the cleared flag below shows that the right side ran
  // too. It has to, because evaluating it is what moves the cursor past its cells.
  EXPECT_TRUE(eval("alive a or event_flag a"));
  EXPECT_EQ(FakeWorld::view(a)->body_flags & SCR_BODY_EVENT, 0u);
}

TEST_F(Conditions, TimerAndEventFlagAreTrueOncePerSetting) {
  // At 0 the timer is due at once. The evaluation that finds it due also reloads it, so the next
  // one is false.
  world.timers[a] = 0;
  EXPECT_TRUE(eval("timer_due a"));
  EXPECT_FALSE(eval("timer_due a"));  // reloaded
  EXPECT_FALSE(eval("timer_due e"));
  FakeWorld::view(b)->body_flags |= SCR_BODY_EVENT;
  EXPECT_TRUE(eval("event_flag b"));
  EXPECT_FALSE(eval("event_flag b"));
}

TEST_F(Conditions, RespawnBringsBackOneParkedObjectPerEvaluation) {
  // Each evaluation takes one object from the front, and the result is true only when none is
  // left. c and d come back first. b is also the head of the parked list, so the third evaluation
  // counts it as nothing brought back: the last object becomes 0 and the result is still false.
  // The fourth finds the list used up.
  world.respawns = {c, d, b};
  world.parked_head = b;
  EXPECT_FALSE(eval("respawn_empty a 2 role_0 role_3"));
  EXPECT_EQ(g_sym_last_object->value, (intptr_t)c);
  EXPECT_FALSE(eval("respawn_empty a 2"));
  EXPECT_EQ(g_sym_last_object->value, (intptr_t)d);
  EXPECT_FALSE(eval("respawn_empty e 2"));  // the parked list's head is no object brought back
  EXPECT_EQ(g_sym_last_object->value, 0);
  EXPECT_TRUE(eval("respawn_empty a 2"));
}

TEST_F(Conditions, DialogueDoneFollowsTheDialogueAndTheSkipOption) {
  world.dialogue_running = true;
  EXPECT_FALSE(eval("dialogue_done"));
  // The dialogue is still running here, so the option alone makes the condition true.
  g_opt_skip_presentation = 255;
  EXPECT_TRUE(eval("dialogue_done a"));
  g_opt_skip_presentation = 0;
  // The option is off again and the fake dialogue still runs, so this true comes from the empty
  // hook: no dialogue system counts as no dialogue.
  g_scr_hooks.dialogue_is_running = nullptr;
  EXPECT_TRUE(eval("dialogue_done"));
}

TEST_F(Conditions, WithoutAWorldNoObjectExistsAndNothingBreaks) {
  // The names still hold their pointers, but with no hooks nothing confirms the objects. They
  // count as gone, counts read as 0 and distances as far, so scripts waiting for such things go
  // on.
  g_scr_hooks = ScrHooks{};
  EXPECT_TRUE(eval("gone a"));
  EXPECT_FALSE(eval("alive a"));
  EXPECT_TRUE(eval("far a b 1"));
  EXPECT_FALSE(eval("near a b 100"));
  EXPECT_TRUE(eval("health_below a 0"));
  EXPECT_TRUE(eval("class_count_below class_0 side_0 1"));
  EXPECT_TRUE(eval("side_count_at_most side_3"));
  EXPECT_TRUE(eval("respawn_empty a 1"));
  EXPECT_FALSE(eval("objective_state open 1"));
  EXPECT_FALSE(eval("player_multi_launcher"));
  EXPECT_TRUE(eval("dialogue_done"));
}

TEST_F(Conditions, GapsBetweenSpheresAndScaledObjects) {
  EXPECT_FLOAT_EQ(obj_gap(a, b), 5.0f);
  EXPECT_FLOAT_EQ(obj_centre_distance(a, b), 25.0f);
  FakeWorld::view(b)->position = {0, 0, 15};
  EXPECT_FLOAT_EQ(obj_gap(a, b), 0.0f);  // overlapping spheres: never below 0
  FakeWorld::view(b)->position = {0, 0, 100};
  FakeWorld::view(b)->radius = 300;
  FakeWorld::view(b)->side_role |= SCR_ROLE_SCALED;
  // The scale is a global that outlives the test, so it is put back below.
  const float scale = g_radius_scale;
  g_radius_scale = 10;
  // b's radius is divided by the scale: 100 - 10 - 300 / 10 = 60. Unscaled, the spheres would
  // overlap and the gap would be 0.
  EXPECT_FLOAT_EQ(obj_gap(a, b), 60.0f);
  g_radius_scale = scale;
  // With no second object the gap is 0, the same as touching. near a e 100 is false all the same,
  // so a caller has to check for the object and not rely on the gap.
  EXPECT_EQ(obj_gap(a, e), 0.0f);
}

TEST_F(Conditions, MovingTogetherComparesSpeedsAndDirections) {
  ScrObjectView* vb = FakeWorld::view(b);
  EXPECT_TRUE(obj_moving_together(a, b, 1));
  vb->velocity = {12, 0, 0};  // 2 / 22 = 9.1 % apart
  EXPECT_FALSE(obj_moving_together(a, b, 9));
  EXPECT_TRUE(obj_moving_together(a, b, 10));
  // The one tolerance serves as percent for the speeds and as degrees for the directions. Here the
  // speeds pass at 5 and the angle alone decides.
  vb->velocity = {10, 1, 0};  // 5.7 degrees apart, speeds within 0.25 %
  EXPECT_FALSE(obj_moving_together(a, b, 5));
  EXPECT_TRUE(obj_moving_together(a, b, 6));
  vb->velocity = {0, 0, 0};
  FakeWorld::view(a)->velocity = {0, 0, 0};
  // Two objects at rest have no direction to compare and a speed sum of 0; they count as moving
  // together even at tolerance 0.
  EXPECT_TRUE(obj_moving_together(a, b, 0));
  // Only b has its drive engaged now. That difference decides by itself, and even a tolerance of
  // 100 does not help.
  vb->body_flags = SCR_BODY_DRIVE;
  EXPECT_FALSE(obj_moving_together(a, b, 100));
}
}  // namespace
