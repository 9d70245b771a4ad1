/*
 * Builds the script system on top of the combat world for each test and takes it down again before
 * that world goes. Text reaches the interpreter through run(), which compiles it from memory and
 * executes it from its first cell; the other helpers add their own lines or read symbols
 * afterwards. Diagnostics gather in problems, and a fatal report leaves the interpreter as a Fatal
 * exception.
 */
#include "tests/fitting/fit_fixture.h"

#include <list>

#include "flow/game.h"
#include "flow/spawn.h"
#include "script/commands.h"
#include "script/hooks.h"
#include "script/interp.h"
#include "script/readers.h"
#include "script/scr.h"
#include "script/sym.h"
#include "world/register.h"

namespace fit_test {
namespace {

// A list never moves its elements, so data() of an earlier text stays valid as more are added.
std::list<std::string> s_texts;  // the scripts' texts stay alive for the reports
int s_file;

[[noreturn]] void throw_fatal(const char* report) { throw Fatal(report ? report : ""); }

void collect(void* context, const ScrDiag* d) {
  auto* out = static_cast<std::vector<std::string>*>(context);
  out->push_back(std::string(d->file ? d->file : "?") + ":" + std::to_string(d->line) + ": " +
                 (d->message ? d->message : ""));
}

}  // namespace

void FitTest::SetUp() {
  combat_test::CombatTest::SetUp();
  scr_init();
  world_register_hooks();
  g_scr_fatal_catch = throw_fatal;
  g_scr_diag_sink = collect;
  g_scr_diag_context = &problems;
  g_scr_warnings = true;
  game_register_commands();
  spawn_register_hooks();
}

void FitTest::TearDown() {
  scr_shutdown();
  g_scr_diag_sink = nullptr;
  g_scr_diag_context = nullptr;
  g_scr_hooks = ScrHooks{};
  g_scr_fatal_catch = nullptr;
  s_texts.clear();
  combat_test::CombatTest::TearDown();
}

void FitTest::run(const std::string& text) {
  s_texts.push_back(text + "\n");
  const std::string& kept = s_texts.back();
  std::string name = "fit" + std::to_string(++s_file) + ".scr";
  problems.clear();
  ScriptCell* cells = scr_load_memory(name.c_str(), kept.data(), (uint32_t)kept.size());
  // A failed assertion returns from run() only; the calling helper or test goes on.
  ASSERT_NE(cells, nullptr);
  for (const std::string& p : problems) ADD_FAILURE() << p;
  scr_run(&cells, 0);
}

std::string FitTest::fatal_of(const std::string& text) {
  try {
    run(text);
  } catch (const Fatal& f) {
    return f.what();
  }
  ADD_FAILURE() << "no fatal report for: " << text;
  return "";
}

void FitTest::bind(const char* name, WorldObject* obj) {
  run(std::string("declare_object ") + name);
  ScriptSymbol* s = scr_find_symbol(name);
  ASSERT_NE(s, nullptr);
  // The address goes straight into the symbol, and the object is linked back to it.
  s->value = obj ? reinterpret_cast<intptr_t>(obj) : 0;
  if (obj) obj->back_link = s;
}

int32_t FitTest::var(const char* name) {
  ScriptSymbol* s = scr_find_symbol(name);
  EXPECT_NE(s, nullptr) << name;
  return s ? scr_symbol_int(s) : 0;
}

bool FitTest::holds(const std::string& condition) {
  static int s_label;
  std::string label = "holds_" + std::to_string(++s_label);
  // A false condition jumps over "set held 1", so held stays 0. The counter gives each call its
  // own label, holds_1, then holds_2.
  run("declare_int held\nset held 0\ngoto_unless " + label + " " + condition + "\nset held 1\n" + label + ":");
  return var("held") != 0;
}

std::string FitTest::log_of(const std::string& text) {
  ::testing::internal::CaptureStderr();
  run(text);
  return ::testing::internal::GetCapturedStderr();
}

}  // namespace fit_test
