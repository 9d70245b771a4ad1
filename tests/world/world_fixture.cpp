// The headless world fixture.
#include "tests/world/world_fixture.h"

#include "app/app.h"
#include "gfx/random.h"
#include "script/hooks.h"
#include "world/digest.h"
#include "world/msg.h"
#include "world/step.h"
#include "world/tracked.h"

namespace world_test {

// Switches that steer what the recording hooks answer: g_leader_pilots is the result of
// pilot_release, and g_movies_start that of both movie hooks. The hooks read them at call time, so
// a test can flip one after SetUp, which gives them their starting values before each test.
bool g_leader_pilots;
bool g_movies_start;
int16_t g_pilot_class;
// Written by the pilot_turret_skill hook; -1 marks a slot the hook has not set since SetUp.
int8_t g_turret_skills[4];
// Indexed by the fake pilot's number modulo 4. Pilots 0 and 3 share a name, so code that tells
// pilots apart by name alone sees them as equal. Neither SetUp nor TearDown restores this array,
// so a test that changes it must put it back.
const char* g_pilot_names[4] = {"Ada", "Bo", "Cy", "Ada"};

// Gives a distinct address to compare, not a model: each one points at a single byte and must not
// be read as a Model. Numbers wrap at 8, so 9 yields the same pointer as 1; n must not be
// negative.
Model* fake_model(int n) {
  static char models[8];
  return reinterpret_cast<Model*>(&models[n % 8]);
}

// One log shared by all the hooks and in call order. It is returned by reference, so clear() on
// the result empties the log itself.
std::vector<std::string>& calls() {
  static std::vector<std::string> lines;
  return lines;
}

// Returns copies, which outlive a later clear(). The match is on the start of the line only, so
// "movie_play" also picks up the "movie_play_muted" lines; "movie_play " with a trailing space
// does not.
std::vector<std::string> calls_of(const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& l : calls())
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

// Compares addresses and never reads obj, so it also works on an object that has already ended.
// The number is that of the pool slot: two objects that held the same slot at different times get
// the same tag. A null gives "-", a pointer from outside the pool "?".
std::string tag(const WorldObject* obj) {
  for (int32_t i = 0; i < OBJ_POOL_SIZE; i++)
    if (obj_pool_slot(i) == obj) return "#" + std::to_string(i);
  return obj ? "?" : "-";
}

namespace {

void rec(const char* name) { calls().push_back(name); }
// Builds lines such as "dock_release #3", or "dock_release -" for a null object.
void rec(const char* name, const WorldObject* obj) { calls().push_back(std::string(name) + " " + tag(obj)); }

}  // namespace

// All the pilots are bytes of one array, which lets the pilot_name hook recover n from the pointer
// by subtraction. Like the fake models, they are only to be compared, never read.
AiPilot* fake_pilot(int n) {
  static char pilots[64];
  return reinterpret_cast<AiPilot*>(&pilots[n % 64]);
}

void install_recording_hooks() {
  WorldHooks& h = g_world_hooks;
  h = WorldHooks{};
  h.contacts_forget_object = [](WorldObject* o) { rec("contacts_forget_object", o); };
  h.ai_object_respawn = [](WorldObject* o, WorldObject*) { rec("ai_object_respawn", o); };
  h.fx_spawn_roamer = [](WorldObject* home) { rec("fx_spawn_roamer", home); };
  h.dock_release_all = [](WorldObject* o) { rec("dock_release_all", o); };
  h.launchers_release = [](WorldObject* o) { rec("launchers_release", o); };
  h.pilot_release = [](AiPilot*) {
    rec("pilot_release");
    return g_leader_pilots;
  };
  h.dialogue_stop_for_object = [](WorldObject* o) { rec("dialogue_stop_for_object", o); };
  h.dialogue_init = [] { rec("dialogue_init"); };
  h.forget_level_refs = [] { rec("forget_level_refs"); };
  h.body_watch_clear = [] { rec("body_watch_clear"); };
  h.launchers_reset = [] { rec("launchers_reset"); };
  h.emitters_reset = [] { rec("emitters_reset"); };
  h.pilots_reset = [] { rec("pilots_reset"); };
  h.hud_symbols_reset = [] { rec("hud_symbols_reset"); };
  h.keys_reset = [] { rec("keys_reset"); };
  h.hud_symbols_clear = [] { rec("hud_symbols_clear"); };
  h.view_refs_clear = [] { rec("view_refs_clear"); };
  // Reports 1 for every part. The owner is read for the log, so the part must not be null.
  h.part_attach_render = [](PartNode* p, void*, int16_t mode) -> int16_t {
    calls().push_back("part_attach_render " + tag(p->owner) + " mode " + std::to_string(mode));
    return 1;
  };
  h.part_render_default = [](PartNode*, const Mat4*) {};
  h.obj_update_parts = [](WorldObject* o) { rec("obj_update_parts", o); };
  h.emitter_free = [](ParticleEmitter*) { rec("emitter_free"); };
  h.scene_prepare_view = [](WorldObject* o, Widget*) { rec("scene_prepare_view", o); };
  h.wreck_pilot_setup = [](WorldObject* o) { rec("wreck_pilot_setup", o); };
  h.wreck_view_enter = [](WorldObject* o) { rec("wreck_view_enter", o); };
  h.camera_push_free_view = [] { rec("camera_push_free_view"); };
  h.director_trigger = [](WorldObject* s, WorldObject*, int16_t kind) {
    calls().push_back("director_trigger " + tag(s) + " kind " + std::to_string(kind));
  };
  h.level_lost = [] { rec("level_lost"); };
  h.hit_destroy_self = [](WorldObject*, const HitInfo*) {};
  // Writes nothing through its two output pointers, so the caller keeps whatever values it put
  // there.
  h.contact_impact_100 = [](WorldObject*, PartNode*, WorldObject*, PartNode*, int16_t*, Vec3*) {};
  h.decoy_lure_missiles = [](WorldObject* d, WorldObject* s) {
    calls().push_back("decoy_lure_missiles " + tag(d) + " " + tag(s));
  };
  h.movie_play = [](const char* name) {
    calls().push_back(std::string("movie_play ") + name);
    return g_movies_start;
  };
  h.movie_play_muted = [](const char* name) {
    calls().push_back(std::string("movie_play_muted ") + name);
    return g_movies_start;
  };
  h.spawn_hit_effect = [](WorldObject* o, void*) { rec("spawn_hit_effect", o); };
  h.set_clear_colour = [](uint8_t c) { calls().push_back("set_clear_colour " + std::to_string(c)); };
  // Fills all four entries with different pointers, so a mix-up in their order shows.
  h.sun_models = [](Model* out[4]) {
    rec("sun_models");
    for (int i = 0; i < 4; i++) out[i] = fake_model(i);
  };
  h.surface_noise_setup = [](WorldObject* o, int16_t, int16_t, const char* m) {
    calls().push_back("surface_noise_setup " + tag(o) + " " + m);
  };
  h.dock_couple_first_points = [](WorldObject* a, WorldObject* b) {
    calls().push_back("dock_couple_first_points " + tag(a) + " " + tag(b));
  };
  h.emitter_set_colour = [](ParticleEmitter*, int16_t c, int16_t r) {
    calls().push_back("emitter_set_colour " + std::to_string(c) + " " + std::to_string(r));
  };
  h.remote_release = [](WorldObject* own) { rec("remote_release", own); };
  h.target_pick_after_loss = [](WorldObject*) { rec("target_pick_after_loss"); };
  h.pilot_name = [](const WorldObject* o) -> const char* {
    // The distance from pilot 0 is the pilot's number: fake_pilot(5) gives 5 % 4 = 1, "Bo". This
    // holds only for pointers made by fake_pilot. An object without a body or pilot, or a null
    // one, has no name and yields null.
    return o && o->body && o->body->pilot ? g_pilot_names[(reinterpret_cast<const char*>(o->body->pilot) -
                                                           reinterpret_cast<const char*>(fake_pilot(0))) %
                                                          4]
                                          : nullptr;
  };
  // The world step's calls into the modules above.
  h.mission_time_up = [] { rec("mission_time_up"); };
  h.goal_pick_current = [] { rec("goal_pick_current"); };
  h.body_sphere_flag_all = [] { rec("body_sphere_flag_all"); };
  h.lights_update = [] { rec("lights_update"); };
  h.director_update = [] { rec("director_update"); };
  h.census_by_side = [] { rec("census_by_side"); };
  h.contacts_refresh = [] { rec("contacts_refresh"); };
  h.player_input_update = [] { rec("player_input_update"); };
  h.place_random_free_spot = [](WorldObject* o, float, int32_t, int32_t) { rec("place_random_free_spot", o); };
  // Placement's.
  h.pilot_respawn = [](WorldObject* o) { rec("pilot_respawn", o); };
  h.target_select = [](WorldObject* o) { rec("target_select", o); };
  h.tbox_show = [](const char* text, int32_t) { calls().push_back(std::string("tbox_show ") + text); };
  // The casts drop the fraction toward zero, so a shift of 1.9 is logged as 1 and one of -0.5 as
  // 0.
  h.hud_symbols_shift = [](const Vec3d* s) {
    calls().push_back("hud_symbols_shift " + std::to_string((long long)s->x) + " " + std::to_string((long long)s->y) +
                      " " + std::to_string((long long)s->z));
  };
  // The message handler's.
  h.stats_record_kill = [](intptr_t serial) { calls().push_back("stats_record_kill " + std::to_string(serial)); };
  h.hit_react = [](WorldObject* o, const HitInfo*) { rec("hit_react", o); };
  h.damage_on_hit_message = [](WorldObject* o, const HitInfo*) { rec("damage_on_hit_message", o); };
  h.fx_impact = [](WorldObject* o, int16_t kind, int16_t, const Vec3*) {
    calls().push_back("fx_impact " + tag(o) + " " + std::to_string(kind));
  };
  h.dock_release = [](WorldObject* o) { rec("dock_release", o); };
  h.dock_point_enable = [](WorldObject* o, intptr_t n) {
    calls().push_back("dock_point_enable " + tag(o) + " " + std::to_string(n));
  };
  h.dock_notify_partners = [](WorldObject* o, int32_t n) {
    calls().push_back("dock_notify_partners " + tag(o) + " " + std::to_string(n));
  };
  h.fx_ring_burst_in = [](WorldObject* o) { rec("fx_ring_burst_in", o); };
  h.fx_burst_origin = [](WorldObject* o) { rec("fx_burst_origin", o); };
  h.jump_arrive_player = [](int32_t n) { calls().push_back("jump_arrive_player " + std::to_string(n)); };
  h.group_update_leader = [](WorldObject* o) { rec("group_update_leader", o); };
  h.body_spin_jitter = [](WorldObject* o) { rec("body_spin_jitter", o); };
  h.steer_angular_toward = [](WorldObject* o, const Vec3*, const Vec3*, float s) {
    calls().push_back("steer_angular_toward " + tag(o) + " " + std::to_string((int)s));
  };
  h.repair_tick = [](WorldObject* o) { rec("repair_tick", o); };
  h.pilot_forget_leader = [](WorldObject* o, WorldObject* l) {
    calls().push_back("pilot_forget_leader " + tag(o) + " " + tag(l));
  };
  // The flight model's.
  h.blast_damage_tick = [](WorldObject* o, float) { rec("blast_damage_tick", o); };
  h.crippled_self_damage = [](WorldObject* o) { rec("crippled_self_damage", o); };
  h.fx_flash_burst = [](WorldObject* o) { rec("fx_flash_burst", o); };
  h.log_event = [](int16_t type, const char* a, const char* b) {
    // The log takes a missing name or second text ("-" here).
    calls().push_back("log_event " + std::to_string(type) + " " + (a ? a : "-") + " " + (b ? b : "-"));
  };
  // The ship systems'.
  h.ticker_post = [](const char* text, int32_t ticks) {
    calls().push_back("ticker_post " + std::string(text) + " " + std::to_string(ticks));
  };
  h.launcher_system_status = [](WorldObject* o, const ShipSystem*, uint32_t set, uint32_t clear) {
    calls().push_back("launcher_system_status " + tag(o) + " " + std::to_string(set) + " " + std::to_string(clear));
  };
  // Every object with a pilot gets the same class, whichever pilot it is; -1 stands for no pilot.
  h.pilot_class = [](const WorldObject* o) -> int16_t { return o && o->body && o->body->pilot ? g_pilot_class : -1; };
  h.pilot_damage_bits_clear = [](WorldObject* o, uint16_t bits) {
    calls().push_back("pilot_damage_bits_clear " + tag(o) + " " + std::to_string(bits));
  };
  // Stores the skill instead of logging it; slots outside 0 to 3 are ignored.
  h.pilot_turret_skill = [](WorldObject*, int32_t slot, int8_t skill) {
    if (slot >= 0 && slot < 4) g_turret_skills[slot] = skill;
  };
  h.vector_node_colour = [](VectorNode*, uint8_t colour) {
    calls().push_back("vector_node_colour " + std::to_string(colour));
  };
  h.event_log_reset = [] { rec("event_log_reset"); };
}

// Places the body before obj_link, so the object is already at its position when it enters a list.
// Returns null if the object or its body can't be had, so callers must check.
WorldObject* make_object(uint16_t flags, Vec3d position) {
  WorldObject* o = obj_create();
  if (!o) return nullptr;
  if (!obj_attach_body(o, nullptr)) return nullptr;
  o->body->position = position;
  // The position is kept twice, in doubles and as the matrix translation in floats, and both must
  // be set. Far out they differ by rounding: 16777217.0 becomes 16777216 here.
  o->body->matrix.m[12] = (float)position.x;
  o->body->matrix.m[13] = (float)position.y;
  o->body->matrix.m[14] = (float)position.z;
  return obj_link(o, flags);
}

namespace {

std::vector<WorldObject*> list_of(WorldObject* sentinel) {
  std::vector<WorldObject*> out;
  // Ends at the sentinel, at a null link, or once the result holds OBJ_POOL_SIZE + 1 entries. The
  // last limit stops a damaged list that loops without reaching the sentinel, and its count, one
  // more than the pool can hold, gives the damage away.
  for (WorldObject* o = sentinel->next; o && o != sentinel && out.size() <= (size_t)OBJ_POOL_SIZE; o = o->next)
    out.push_back(o);
  return out;
}

}  // namespace

// A snapshot of pointers: the list may be relinked while a caller walks the result, but an object
// in it may have ended by then.
std::vector<WorldObject*> active_list() { return list_of(&g_world_objects); }
std::vector<WorldObject*> parked_list() { return list_of(&g_parked_objects); }

// Returns an empty string when the invariants hold and otherwise the reason, so that a test
// comparing it with "" prints what broke.
std::string check_invariants(bool allow_unlinked) {
  char why[256];
  return world_check(why, sizeof why, allow_unlinked) ? std::string() : std::string(why);
}

void WorldTest::SetUp() {
  // On failure this leaves SetUp at once, and the test body does not run.
  ASSERT_TRUE(msg_init());
  g_time_ticks = 1000;
  g_frame_seconds = 0.07f;
  // A value that tests can differ from: the long run marks its parked objects with system 3.
  g_current_system = 2;
  g_leader_pilots = false;
  g_movies_start = true;
  g_pilot_class = 0;
  for (int8_t& k : g_turret_skills) k = -1;
  // The game's generator from its start state, as a test run in a process of its own has it.
  sw_srand(1);
  // Must precede world_reset, so that any hook called during the reset is a recording one.
  install_recording_hooks();
  world_reset();
  // Comes last, so lines logged by the reset don't count as the test's own.
  calls().clear();
}

void WorldTest::TearDown() {
  // Runs while the recording hooks are still in place; they are dropped only afterwards.
  world_reset();
  tracked_clear();
  g_world_hooks = WorldHooks{};
  calls().clear();
  // Pointers to objects of the ended world must not reach the next test.
  g_player_craft = g_remote_object = nullptr;
  g_current_system = 0;
  g_world_list_changed = 0;  // a gate that sent the player on leaves it set
}

}  // namespace world_test
