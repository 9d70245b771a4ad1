// The script tests' fixture: a fresh script system per test, compile problems collected
// instead of printed, fatal reports thrown as exceptions, frame-by-frame runs, and a
// small world of fake objects behind the hooks.
#pragma once

#include <functional>
#include <list>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "script/cond.h"
#include "script/hooks.h"
#include "script/interp.h"
#include "script/readers.h"
#include "script/scr.h"
#include "script/sym.h"

// A fatal report, thrown by the test's fatal hook.
struct ScriptFatal : std::runtime_error {
  explicit ScriptFatal(const std::string& report) : std::runtime_error(report) {}
};

struct Diag {
  std::string file;
  int line;
  std::string text;
  std::string message;
  bool warning;
};

// Fake world objects: each WorldObject* handed to scripts points at one of these views.
struct FakeWorld {
  std::list<ScrObjectView> objects;  // stable addresses
  std::map<const WorldObject*, WorldObject*> partners;
  std::map<int32_t, int32_t> side_counts;
  std::vector<WorldObject*> respawns;        // handed out in order by spawn_pool_respawn
  std::map<const WorldObject*, int> timers;  // countdown per object; reload 3
  std::vector<std::string> ticker;
  std::vector<WorldObject*> contacts;
  WorldObject* parked_head = nullptr;
  bool dialogue_running = false;
  int32_t goal_state = -1;

  WorldObject* add(const ScrObjectView& v) {
    objects.push_back(v);
    return (WorldObject*)&objects.back();
  }
  static ScrObjectView* view(WorldObject* o) { return (ScrObjectView*)o; }
};
extern FakeWorld* g_fake_world;

class ScriptTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  // Compiles text as a script file of that name; problems go to diags.
  ScriptCell* compile(const std::string& text, const std::string& name = "test.scr");
  // Runs one frame of the level script (mode -1) with the given frame delta.
  int32_t frame(int32_t ticks = 20);
  // Runs a script at once (mode 0) from its first cell; returns the stop code.
  int32_t run_now(ScriptCell* first);
  // The integer of a script name, or a failure when there is none.
  int32_t var(const char* name);
  // Expects a fatal report; returns it.
  std::string fatal_of(const std::function<void()>& fn);
  // Installs the fake world's hooks.
  void use_fake_world();
  std::vector<std::string> errors() const;

  std::vector<Diag> diags;
  std::list<std::string> texts;  // script texts kept alive for reports
  FakeWorld world;
};

// Where the fixture files of the script tests live.
std::string script_fixture_dir();
// The cells from first up to its TOK_END, one word each: markers as L<line>@<offset>,
// keywords by name, names as name (or +name when new), numbers as #n, texts in quotes.
std::string cells_of(const ScriptCell* first);
