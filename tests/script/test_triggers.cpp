// Timed triggers (their timing table, once and unless triggers, routines that wait, the
// resumed wait, the table's limit), the arrival routine, the presentation-block entry,
// the watch list, encounter events and reaction routines.
#include <string>

#include "tests/script/cmd_fixture.h"

namespace {

// Each test starts at tick 0 with an empty watch list, because the timing checks count from there.
// The tests advance the game with frame, or with step where they need to know which counters
// changed in that frame.
class Triggers : public CommandTest {
 public:
  void SetUp() override {
    CommandTest::SetUp();
    use_fake_world();
    g_time_ticks = 0;
    scr_wait_clear();
  }
  void TearDown() override {
    // Both requests are engine globals that outlive a test, so one left set could start a routine
    // in a later test.
    g_system_arrival_pending = 0;
    g_scr_block_request = 0;
    CommandTest::TearDown();
  }
  // Starts the level script.
  void start(const std::string& text) { g_scr_current = compile(text); }
  void give(const char* name, WorldObject* o) {
    ScriptSymbol* s = scr_find_symbol(name);
    // A failed assertion leaves this helper but not the test that called it.
    ASSERT_NE(s, nullptr) << name;
    s->type = SCR_TYPE_OBJECT;
    s->value = (intptr_t)o;
  }
  WorldObject* craft(int16_t system = 1) {
    ScrObjectView v{};
    v.flags = SCR_OBJ_ALIVE;
    v.star_system = system;
    return world.add(v);
  }
  // One frame; the letters of the counters that rose in it, or '-' for none.
  std::string step(int32_t ticks, std::initializer_list<const char*> counters) {
    std::vector<int32_t> before;
    for (const char* c : counters) before.push_back(var(c));
    frame(ticks);
    std::string out;
    size_t i = 0;
    for (const char* c : counters) {
      // The second letter of the name is the mark, so na gives a, and a counter's name needs at
      // least two characters. Two changes in one frame would give two letters.
      if (var(c) != before[i++]) out += c[1];
    }
    return out.empty() ? "-" : out;
  }
};

// Both conditions hold whenever they are tested, so timing alone decides which routine runs. The
// idle loop keeps the level script going from frame to frame.
const char* const k_two_triggers =
    "declare_int na nb\n"
    "trigger ra equal 1 1\n"
    "trigger rb equal 1 1\n"
    "idle: yield\ngoto idle\n"
    "ra: add na 1\nreturn\n"
    "rb: add nb 1\nreturn\n";

TEST_F(Triggers, TwoTriggersStartTwentyFiveTicksApartAndOneFiresAFrame) {
  start(k_two_triggers);
  frame(0);  // registers both
  ASSERT_EQ(g_scr_trigger_count, 2);
  EXPECT_EQ(g_scr_triggers[0].elapsed, 100);
  EXPECT_EQ(g_scr_triggers[1].elapsed, 75);
  EXPECT_EQ(g_scr_triggers[0].flags, (uint32_t)SCR_TRIGGER_ARMED);
  std::string fired;
  // The first frame brings the pair to 150 and 125, and 150 is not past the limit. In the second
  // ra reaches 200 and fires, which leaves rb at 125; in the third rb reaches 175 and fires. The
  // next rb comes four frames later and not three, because ra takes the fifth frame.
  for (int i = 0; i < 9; i++) fired += step(50, {"na", "nb"});
  // Each is tested once its elapsed time passes 150; when one fires, the ones after it
  // get no time in that frame.
  EXPECT_EQ(fired, "-ab-a-ba-");
}

TEST_F(Triggers, OnceAndUnlessTriggers) {
  start(
      "declare_int na nb nc\n"
      "trigger_once ra equal 1 1\n"
      "trigger_unless rb equal 1 2\n"
      "trigger_once_unless rc equal 1 1\n"
      "idle: yield\ngoto idle\n"
      "ra: add na 1\nreturn\nrb: add nb 1\nreturn\nrc: add nc 1\nreturn\n");
  for (int i = 0; i < 40; i++) frame(50);
  // Forty frames of 50 ticks make 2000, time enough for ra to fire again and again if it stayed
  // armed.
  EXPECT_EQ(var("na"), 1);
  EXPECT_GT(var("nb"), 5);
  EXPECT_EQ(var("nc"), 0) << "its condition holds";
  EXPECT_EQ(g_scr_triggers[0].flags, (uint32_t)SCR_TRIGGER_ONCE) << "stays registered, disarmed";
  // The third trigger, at index 2. Its condition is true, which holds an unless trigger back, and
  // a once trigger that has not fired stays armed.
  EXPECT_EQ(g_scr_triggers[3 - 1].flags, (uint32_t)(SCR_TRIGGER_ARMED | SCR_TRIGGER_ONCE | SCR_TRIGGER_UNLESS));
}

TEST_F(Triggers, AWaitingRoutineHoldsTheOthersAndTheInterruptedWaitResumes) {
  start(
      "declare_int na nb done\n"
      "trigger_once ra equal 1 1\n"
      "trigger rb equal 1 1\n"
      "wait 1000\nset done 1\nidle: yield\ngoto idle\n"
      "ra: add na 1\nwait 300\nadd na 1\nreturn\n"
      "rb: add nb 1\nreturn\n");
  frame(20);  // registers both and starts the level's wait
  EXPECT_EQ(g_scr_wait_countdown, 1000);
  frame(20);
  frame(20);
  EXPECT_EQ(g_scr_wait_countdown, 960);
  frame(20);  // ra: 100 + 3 x 20 > 150
  EXPECT_EQ(var("na"), 1);
  EXPECT_EQ(g_scr_trigger_idle, 0);
  ASSERT_EQ(g_scr_call_depth, 0);
  EXPECT_EQ(g_scr_call_stack[0].wait_countdown, 960) << "the frame keeps the interrupted wait";
  // There is one countdown for the whole script, so the level's 960 has to be saved in the call
  // frame before the routine's wait overwrites it. The firing frame takes nothing off the new 300.
  EXPECT_EQ(g_scr_wait_countdown, 300) << "the routine's own wait";
  int32_t rb_elapsed = g_scr_triggers[1].elapsed;
  // Fourteen frames use 280 of the 300 ticks, so the routine is still waiting at the checks below.
  // The fifteenth frame ends the wait, adds the second 1 and returns.
  for (int i = 0; i < 14; i++) frame(20);  // the routine's wait runs down
  EXPECT_EQ(var("na"), 1);
  EXPECT_EQ(var("nb"), 0) << "no trigger fires while a trigger routine runs";
  EXPECT_EQ(g_scr_triggers[1].elapsed, rb_elapsed) << "and the ones not tested gain no time";
  frame(20);
  EXPECT_EQ(var("na"), 2);
  // 255 means that no trigger routine is running and 0 that one is. While it is 0 the other
  // triggers stand still.
  EXPECT_EQ(g_scr_trigger_idle, 255);
  EXPECT_EQ(g_scr_call_depth, -1);
  // The level's wait goes on with its remaining ticks (in the same frame: 960 - 20).
  EXPECT_EQ(g_scr_wait_countdown, 940);
  // The cap of 60 frames is 1200 ticks against the 940 that remain, so a wait that does not end
  // fails the next check and cannot hang the test.
  for (int i = 0; i < 60 && var("done") == 0; i++) frame(20);
  EXPECT_EQ(var("done"), 1);
  EXPECT_GT(var("nb"), 0);
}

TEST_F(Triggers, TheSeventeenthTriggerIsFatal) {
  std::string text;
  for (int i = 0; i < 17; i++) text += "trigger r equal 1 1\n";
  text += "yield\nr: return\n";
  std::string report = fatal_of([&] { run(text); });
  EXPECT_NE(report.find("test.scr:17:"), std::string::npos) << report;
  EXPECT_NE(report.find("more than 16 triggers"), std::string::npos) << report;
  EXPECT_EQ(g_scr_stop_code, SCR_STOP_BAD_KEYWORD);
}

TEST_F(Triggers, TheArrivalRoutineRunsOnTheFirstArrivalOnly) {
  start(
      "declare_int n\n"
      "trigger r equal 1 1\n"
      "idle: yield\ngoto idle\n"
      "arrival3: add n 1\nyield\nreturn\n"
      "r: return\n");
  frame(0);
  // The number in the label arrival3 is matched with the star system of the player's craft, here
  // 3.
  g_player_craft = craft(3);
  g_spawn_group = 7;
  g_group_id_counter = 40;
  // 149 + 20 is 169, past the limit of 150. The value is still 149 after the frame, so the arrival
  // came first and the trigger was not even given the time.
  g_scr_triggers[0].elapsed = 149;  // would fire in this frame
  g_system_arrival_pending = 255;
  frame(20);
  EXPECT_EQ(var("n"), 1);
  EXPECT_EQ(g_system_arrival_pending, 0);
  EXPECT_EQ(g_scr_triggers[0].elapsed, 149) << "no timed trigger in the arrival's frame";
  EXPECT_EQ(g_spawn_group, 40) << "craft of the routine form a fresh group";
  EXPECT_EQ(g_scr_trigger_idle, 0);
  // The routine goes on after its yield and returns. That is when the group number from before the
  // arrival, 7, comes back; until then it has to stay replaced, even across frames.
  frame(20);  // returns
  EXPECT_EQ(g_spawn_group, 7);
  EXPECT_EQ(g_scr_trigger_idle, 255);
  g_system_arrival_pending = 255;
  frame(20);
  EXPECT_EQ(var("n"), 1) << "a visited system runs no routine";
  EXPECT_EQ(g_system_arrival_pending, 0);
  // A system without a visited byte runs none either.
  g_player_craft = craft(33);
  g_system_arrival_pending = 255;
  frame(20);
  EXPECT_EQ(var("n"), 1);
}

TEST_F(Triggers, ARequestedBlockIsEnteredAsACall) {
  start(
      "declare_int n inside\n"
      "wait 100\nadd n 1\nidle: yield\ngoto idle\n"
      "block_start\nadd inside 1\nyield\nreturn\nblock_resume\nblock_end\n");
  // Compiling alone records where the block starts: no frame has run yet.
  ASSERT_NE(g_scr_block_starts[0], nullptr);
  frame(20);
  g_scr_block_request = 255;
  g_scr_block_index = 0;
  // Nonzero beforehand, so that the check after the frame can see the entry clear them.
  g_pres_next = g_message_waiting = 255;
  g_pres_page = 3;
  frame(20);
  EXPECT_EQ(var("inside"), 1);
  EXPECT_EQ(g_scr_block_request, 0);
  EXPECT_TRUE(g_msgbox_open && g_freeze_world);
  EXPECT_EQ(g_pres_next + g_message_waiting + g_pres_page, 0);
  EXPECT_EQ(g_scr_call_depth, 0);
  g_msgbox_open = g_freeze_world = 0;
  frame(20);  // the block returns into the wait
  EXPECT_EQ(g_scr_call_depth, -1);
  EXPECT_EQ(var("n"), 0);
  // The first frame starts the wait at 100, the frame that enters the block takes nothing off it,
  // and the frame in which the block returns takes 20.
  EXPECT_EQ(g_scr_wait_countdown, 80) << "the level's wait, held while the block ran";
}

TEST_F(Triggers, ABlockRequestWaitsWhileTheCallStackIsFull) {
  std::string text = "declare_int inside\ncall c1\n";
  // The level calls c1, and c1 to c9 each call the next: ten calls, which take the depth from -1
  // to 9. The loop in c10 keeps the stack full, and the block would need an eleventh frame.
  for (int i = 1; i < 10; i++) text += "c" + std::to_string(i) + ": call c" + std::to_string(i + 1) + "\n";
  text += "c10: yield\ngoto c10\nblock_start\nadd inside 1\nreturn\nblock_resume\nblock_end\n";
  start(text);
  frame(20);
  ASSERT_EQ(g_scr_call_depth, 9);
  g_scr_block_request = 255;
  frame(20);
  EXPECT_EQ(var("inside"), 0);
  EXPECT_EQ(g_scr_block_request, 255) << "kept for a frame with room";
  EXPECT_EQ(g_scr_call_depth, 9);
}

TEST_F(Triggers, TheWatchListNoticesALostObjectWithin100Ticks) {
  // The names go on the list before they hold an object. An entry keeps the name, so what counts
  // is the object the name holds when the list is polled.
  run("declare_object a b c\nwatch a\nwatch a\nwatch b\nwatch c\nyield\n");
  WorldObject* oa = craft();
  give("a", oa);
  give("b", craft());
  give("c", craft());
  EXPECT_EQ(g_scr_watch_list[0].key, sym("a")) << "the same name fills one entry";
  EXPECT_EQ(g_scr_watch_list[1].key, sym("b"));
  EXPECT_EQ(g_scr_watch_list[2].key, sym("c"));
  // The list is examined once per 100 ticks. The look at 100 finds everything alive, so the loss
  // right after it goes unnoticed at 100 and at 199 and is reported at 200.
  g_time_ticks = 100;
  EXPECT_EQ(scr_wait_poll(), nullptr) << "all alive";
  FakeWorld::view(oa)->flags = 0;  // destroyed
  EXPECT_EQ(scr_wait_poll(), nullptr) << "a second poll in the same tick";
  g_time_ticks = 199;
  EXPECT_EQ(scr_wait_poll(), nullptr);
  g_time_ticks = 200;
  EXPECT_EQ(scr_wait_poll(), sym("a"));
  // The reported entry is emptied in place; the others do not move up, and b is still at index 1
  // below.
  EXPECT_EQ(g_scr_watch_list[0].key, nullptr);
  // The per-frame run posts the notice when a name's object is gone.
  give("b", nullptr);
  g_time_ticks = 300;
  g_scr_current = compile("yield\n");
  frame(20);
  ASSERT_EQ(world.ticker.size(), 1u);
  EXPECT_EQ(world.ticker[0], k_scr_wait_finished_notice);
  EXPECT_EQ(g_scr_watch_list[1].key, nullptr);
  run("unwatch c\nyield\n");
  EXPECT_EQ(g_scr_watch_list[2].key, nullptr);
}

TEST_F(Triggers, WaitEntriesWithCallbacksFullListAndHitCounts) {
  run("declare_object a b\nyield\n");
  WorldObject* oa = craft();
  give("a", oa);
  ScriptSymbol* keys = nullptr;
  static int s_calls;
  s_calls = 0;
  // A nonzero result says that the wait is over. With the parameter 3 that is the third call, and
  // the polls at 100, 200 and 300 ticks make one call each.
  ScrWaitFn done_at_third = [](WorldObject*, double p) -> int32_t { return ++s_calls >= (int)p; };
  EXPECT_EQ(scr_wait_add(sym("a"), done_at_third, 3.0f), 0xFF);
  for (int32_t t : {100, 200}) {
    g_time_ticks = t;
    EXPECT_EQ(scr_wait_poll(), nullptr) << t;
  }
  g_time_ticks = 300;
  EXPECT_EQ(scr_wait_poll(), sym("a"));
  EXPECT_EQ(g_scr_watch_list[0].key, sym("a")) << "an entry with a callback stays";
  EXPECT_EQ(scr_wait_remove(sym("b")), 0);
  EXPECT_EQ(scr_wait_remove(keys), 0);
  // Hits on a watched object count once per hit.
  g_watched_hits = 0;
  scr_wait_count_refs(oa);
  scr_wait_count_refs(craft());
  EXPECT_EQ(g_watched_hits, 1);
  // Entry 0 belongs to a, so these adds fill the rest. Each needs a key of its own, because an
  // equal key would share an entry.
  for (int i = 1; i < SCR_WATCH_ENTRIES; i++) EXPECT_EQ(scr_wait_add(&g_scr_symbols[i], nullptr, 0), 0xFF);
  EXPECT_EQ(scr_wait_add(sym("b"), nullptr, 0), 0) << "the list is full";
}

class Encounters : public Triggers {
 public:
  // The hooks write into one log, so a single comparison checks their order and their numbers. The
  // members they use are static because lambdas without captures cannot reach the fixture object.
  void SetUp() override {
    Triggers::SetUp();
    s_log.clear();
    g_scr_hooks.encounter_begin = [](WorldObject*, WorldObject*, int32_t mode) {
      s_log += "begin" + std::to_string(mode) + " ";
    };
    g_scr_hooks.encounter_place = [](WorldObject*, WorldObject*, int32_t kind, int32_t mode) {
      s_log += "place" + std::to_string(kind) + "/" + std::to_string(mode) + " ";
    };
    g_scr_hooks.mission_number = [] { return s_mission; };
    g_scr_hooks.stats_total = [] { return s_total; };
    s_mission = 1;
    s_total = 0;
  }
  static std::string s_log;
  static int32_t s_mission;
  static int32_t s_total;
};
std::string Encounters::s_log;
int32_t Encounters::s_mission;
int32_t Encounters::s_total;

// A set-up label holds the kind and, after the underscore, the variant. Each set-up adds a
// different power of ten to seen, so the sum tells which ones ran: 1100 is kind 4 and kind 3.
const char* const k_encounters =
    "declare_object encounter_anchor encounter_craft stock\n"
    "declare_int seen mode\n"
    "yield\n"
    "encounter1_0: add seen 1\ncopy_object encounter_craft stock\nreturn\n"
    "encounter1_1: add seen 10\ncopy_object encounter_craft stock\nreturn\n"
    "encounter4_0: add seen 100\ncopy_object encounter_craft stock\nyield\n"
    "encounter3_0: add seen 1000\nreturn\n"
    "encounter_mode1: set mode 1\nreturn\n"
    "encounter_mode3: set mode 3\nreturn\n"
    "encounter_mode4: set mode 4\nreturn\n";

TEST_F(Encounters, VariantsAreCountedAndAKindOfTheMaskIsRun) {
  run(k_encounters);
  give("stock", craft());
  WorldObject* anchor = craft();
  scr_count_event_scripts();
  // The index is the kind less one: two variants for kind 1, none for kind 2 and one for kind 4.
  EXPECT_EQ(g_event_script_counts[0], 2);
  EXPECT_EQ(g_event_script_counts[1], 0);
  EXPECT_EQ(g_event_script_counts[3], 1);
  g_spawn_group = 5;
  g_group_id_counter = 20;
  g_scr_absolute = 0;
  // Bit 0 of the mask allows kind 1, bit 1 kind 2, and so on, so kind 1 is the one choice here.
  ScrEventRecord ev{1u << 0, anchor, 1};
  scr_run_event_script(&ev);
  // Either variant may be picked, but not both, which would give 11.
  EXPECT_TRUE(var("seen") == 1 || var("seen") == 10) << var("seen");
  EXPECT_EQ(var("mode"), 3);
  EXPECT_EQ(scr_symbol_object(sym("encounter_anchor")), anchor);
  EXPECT_EQ(s_log, "begin3 place1/3 ");
  EXPECT_EQ(g_event_count, 1);
  EXPECT_EQ(g_spawn_group, 5);
  // The event uses up one number, 20 to 21, while the current group and the absolute flag have
  // their earlier values again.
  EXPECT_EQ(g_group_id_counter, 21);
  EXPECT_EQ(g_scr_absolute, 0);
  EXPECT_EQ(g_scr_call_depth, -1);
}

TEST_F(Encounters, KindTwoBecomesFourOutsideItsMissionsAndModesFollowTheTotal) {
  run(k_encounters);
  give("stock", craft());
  ScrEventRecord ev{1u << 1, craft(), 1};
  scr_run_event_script(&ev);  // mission 1: kind 4, whose set-up ends with a yield
  EXPECT_EQ(var("seen"), 100);
  EXPECT_EQ(var("mode"), 3);
  EXPECT_EQ(g_scr_call_depth, -1) << "a routine that yields ends there";
  s_log.clear();
  s_mission = 99;
  s_total = 351;
  scr_run_event_script(&ev);  // kind 2 has no set-up: nothing more
  EXPECT_EQ(s_log, "");
  ev.allowed_kinds = 1u << 2;  // kind 3: its set-up makes no craft
  give("stock", nullptr);
  scr_run_event_script(&ev);
  EXPECT_EQ(var("seen"), 1100);
  // The first event left a craft in encounter_craft, yet nothing is placed: a craft from an
  // earlier event does not count for one whose set-up makes none.
  EXPECT_EQ(s_log, "");
  give("stock", craft());
  run("copy_object encounter_craft stock\nyield\n");
  ev.allowed_kinds = 0;
  scr_run_event_script(&ev);  // no kind allowed
  // The count still stands for the first event alone. The runs without a set-up, without a craft
  // or without an allowed kind added nothing.
  EXPECT_EQ(g_event_count, 1);
}

TEST_F(Encounters, ReactionRoutinesRunWithTheirSubject) {
  run("declare_int n\nyield\nreaction4: add n 1\nreturn\n");
  g_named_routine_number = 4;
  g_named_routine_subject = craft();
  scr_run_named_routine();
  EXPECT_EQ(var("n"), 0) << "without the subject name no routine runs";
  // A second script adds the missing name. The label reaction4 from the first one is still found,
  // so the same request now runs it.
  run("declare_object reaction_subject\nyield\n");
  scr_run_named_routine();
  EXPECT_EQ(var("n"), 1);
  EXPECT_EQ(scr_symbol_object(sym("reaction_subject")), g_named_routine_subject);
  // There is no label reaction5, so the request passes without effect.
  g_named_routine_number = 5;
  scr_run_named_routine();
  EXPECT_EQ(var("n"), 1);
}

TEST_F(Triggers, AResetClearsTriggersVisitsAndTheWatchList) {
  start(k_two_triggers);
  frame(0);
  // A nonzero mark gives the reset a visit to clear; the two triggers and the watched name do the
  // same for the other tables.
  g_system_visited[2] = 255;
  run("declare_object a\nwatch a\nyield\n");
  scr_reset();
  EXPECT_EQ(g_scr_trigger_count, 0);
  EXPECT_EQ(g_system_visited[2], 0);
  EXPECT_EQ(g_scr_watch_list[0].key, nullptr);
  EXPECT_EQ(g_scr_watch_interval, SCR_WATCH_INTERVAL);
}

}  // namespace
