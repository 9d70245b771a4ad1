/*
 * Sets up and tears down the script system around each test and gives the script hooks a small
 * world to read. SetUp points the diagnostic context and g_fake_world at members of the running
 * test, and the fake hooks reach the test's data only through that global. Script text passes
 * through compile, which keeps it alive, and then through run_now or frame to the interpreter. A
 * test that needs world objects calls use_fake_world after SetUp, because TearDown puts empty hook
 * tables back.
 */
#include "tests/script/script_fixture.h"

#include <cstring>
#include <functional>

FakeWorld* g_fake_world;

namespace {
// The context is the test's diags vector, set in SetUp. Null strings become empty ones because a
// std::string must not be built from a null pointer.
void collect(void* context, const ScrDiag* d) {
  auto* diags = (std::vector<Diag>*)context;
  diags->push_back(
      Diag{d->file ? d->file : "", d->line, d->text ? d->text : "", d->message ? d->message : "", d->warning});
}

// The exception unwinds through the interpreter to fatal_of, so a fatal report ends the script
// call and not the test program.
[[noreturn]] void throw_fatal(const char* report) { throw ScriptFatal(report ? report : ""); }

// Compares addresses and never reads through o, so a null or foreign pointer gives false and
// leaves out untouched.
bool fake_view(WorldObject* o, ScrObjectView* out) {
  for (ScrObjectView& v : g_fake_world->objects) {
    if ((WorldObject*)&v == o) {
      *out = v;
      return true;
    }
  }
  return false;
}

// A null after starts the walk; the last object, or a pointer that is not in the list, ends it.
WorldObject* fake_next(WorldObject* after) {
  auto& objs = g_fake_world->objects;
  if (!after) return objs.empty() ? nullptr : (WorldObject*)&objs.front();
  for (auto it = objs.begin(); it != objs.end(); ++it) {
    if ((WorldObject*)&*it == after) {
      ++it;
      return it == objs.end() ? nullptr : (WorldObject*)&*it;
    }
  }
  return nullptr;
}

// A null b accepts whichever partner a has. The map is read one way only, so a pair that must be
// found from both sides needs two entries.
WorldObject* fake_partner(WorldObject* a, WorldObject* b) {
  auto it = g_fake_world->partners.find(a);
  if (it == g_fake_world->partners.end()) return nullptr;
  if (b && it->second != b) return nullptr;
  return it->second;
}

int32_t fake_census(int32_t side) {
  auto it = g_fake_world->side_counts.find(side);
  return it == g_fake_world->side_counts.end() ? 0 : it->second;
}

WorldObject* fake_respawn(uint32_t, int32_t, WorldObject*) {
  if (g_fake_world->respawns.empty()) return nullptr;
  WorldObject* o = g_fake_world->respawns.front();
  g_fake_world->respawns.erase(g_fake_world->respawns.begin());
  return o;
}

// An object seen for the first time gets a 0 entry, so it is due at once and reloads to 3. Nothing
// here counts down: the answer stays false until the entry is brought below 1.
bool fake_timer_due(WorldObject* o) {
  int& t = g_fake_world->timers[o];
  if (t >= 1) return false;
  t = 3;
  return true;
}

// Taking the event clears its flag, so a second call gives false until the flag is set again.
bool fake_take_event(WorldObject* o) {
  for (ScrObjectView& v : g_fake_world->objects) {
    if ((WorldObject*)&v == o && (v.body_flags & SCR_BODY_EVENT)) {
      v.body_flags &= ~SCR_BODY_EVENT;
      return true;
    }
  }
  return false;
}

void fake_ticker(const char* text, int32_t) { g_fake_world->ticker.push_back(text); }
bool fake_dialogue(const void*) { return g_fake_world->dialogue_running; }
int32_t fake_goal_find(int32_t id) { return id; }
// fake_goal_find returns the id as the index, so goal 1 is the only one that can have a state.
bool fake_goal_state(int32_t index, int32_t state) { return index == 1 && state == g_fake_world->goal_state; }
// Positions count from 1, since 0 means no contact.
int32_t fake_contact(WorldObject* o) {
  auto& c = g_fake_world->contacts;
  for (size_t i = 0; i < c.size(); i++) {
    if (c[i] == o) return (int32_t)i + 1;
  }
  return 0;
}
WorldObject* fake_parked_head() { return g_fake_world->parked_head; }
bool fake_launcher_empty(WorldObject* o, int32_t n) {
  ScrObjectView v;
  return !fake_view(o, &v) || n < 1 || n > v.launcher_count;
}
}  // namespace

std::string script_fixture_dir() { return std::string(SW_FIXTURES) + "/scripts"; }

void ScriptTest::SetUp() {
  scr_init();
  g_scr_diag_sink = collect;
  g_scr_diag_context = &diags;
  g_scr_warnings = true;
  g_scr_fatal_catch = throw_fatal;
  g_fake_world = &world;
  g_frame_ticks = 20;
  g_menu_quit = 0;
  g_movie_mode = 0;
}

void ScriptTest::TearDown() {
  scr_shutdown();
  g_scr_diag_sink = nullptr;
  g_scr_diag_context = nullptr;
  g_scr_warnings = false;
  g_scr_fatal_catch = nullptr;
  g_scr_hooks = ScrHooks{};
  g_scr_hooks.run = ScrRunHooks{};
  g_player_craft = g_remote_object = nullptr;
  g_current_system = 0;
  g_planet_contacts = 0;
  g_autopilot_mode = 0;
  g_freeze_world = g_msgbox_open = g_log_panel_open = g_objectives_panel_open = g_starmap_open = 0;
  g_presentation_state = 0;
  g_opt_skip_presentation = 0;
  // world is a member of the test, so the pointer would dangle once the test object is gone.
  g_fake_world = nullptr;
}

ScriptCell* ScriptTest::compile(const std::string& text, const std::string& name) {
  // A list never moves its elements, so the text of an earlier script stays in place when later
  // ones are added.
  texts.push_back(text);
  const std::string& kept = texts.back();
  return scr_load_memory(name.c_str(), kept.data(), (uint32_t)kept.size());
}

int32_t ScriptTest::frame(int32_t ticks) {
  g_frame_ticks = ticks;
  return scr_run(&g_scr_current, 0xFF);
}

// The interpreter gets the address of a local, so g_scr_current, which frame passes, is not the
// position handed over here.
int32_t ScriptTest::run_now(ScriptCell* first) {
  ScriptCell* c = first;
  return scr_run(&c, 0);
}

int32_t ScriptTest::var(const char* name) {
  ScriptSymbol* s = scr_find_symbol(name);
  EXPECT_NE(s, nullptr) << name;
  return s ? scr_symbol_int(s) : 0;
}

// Only ScriptFatal is caught. When fn returns normally the failure is recorded and the empty
// result makes the caller's text searches fail too.
std::string ScriptTest::fatal_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const ScriptFatal& f) {
    return f.what();
  }
  ADD_FAILURE() << "no fatal report";
  return "";
}

void ScriptTest::use_fake_world() {
  g_scr_hooks.object_view = fake_view;
  g_scr_hooks.world_next = fake_next;
  g_scr_hooks.dock_partner = fake_partner;
  g_scr_hooks.census_count_side = fake_census;
  g_scr_hooks.spawn_pool_respawn = fake_respawn;
  g_scr_hooks.timer_due = fake_timer_due;
  g_scr_hooks.take_event_flag = fake_take_event;
  g_scr_hooks.ticker_post = fake_ticker;
  g_scr_hooks.dialogue_is_running = fake_dialogue;
  g_scr_hooks.goal_find = fake_goal_find;
  g_scr_hooks.goal_has_state = fake_goal_state;
  g_scr_hooks.contacts_find_contact = fake_contact;
  g_scr_hooks.parked_head = fake_parked_head;
  g_scr_hooks.launcher_empty = fake_launcher_empty;
}

std::vector<std::string> ScriptTest::errors() const {
  std::vector<std::string> out;
  for (const Diag& d : diags) {
    if (!d.warning) out.push_back(d.file + ":" + std::to_string(d.line) + ": " + d.message);
  }
  return out;
}

std::string cells_of(const ScriptCell* first) {
  std::string out;
  char buf[256];
  // The loop ends at TOK_END; stepping never makes c null, so the cells must contain one.
  for (const ScriptCell* c = first; c; c++) {
    if (!out.empty()) out += ' ';
    switch (c->code) {
      case TOK_LINE:
        snprintf(buf, sizeof buf, "L%d@%d", (int)scr_marker_line(c), (int)scr_marker_offset(c));
        out += buf;
        // A marker takes two cells: this step and the loop's own pass over both.
        c++;
        continue;
      case TOK_END: out += "END"; return out;
      case TOK_NAME: out += ((ScriptSymbol*)c->value)->name; continue;
      case TOK_NEW_NAME: out += std::string("+") + ((ScriptSymbol*)c->value)->name; continue;
      case TOK_COMMENT: out += "//"; continue;
      case TOK_SPENT: out += "SPENT"; continue;
      case TOK_LITERAL:
        if (c->aux == SCR_LIT_STRING) {
          out += std::string("\"") + (const char*)c->value + "\"";
        } else {
          float f;
          // A number's value field holds the address of its float, whose bytes are copied out.
          memcpy(&f, (const void*)c->value, sizeof f);
          snprintf(buf, sizeof buf, "#%g", (double)f);
          out += buf;
        }
        continue;
      default: break;
    }
    const ScrKeyword* k = scr_keyword_by_code(c->code);
    out += k ? k->name : "?" + std::to_string(c->code);
  }
  return out;
}
