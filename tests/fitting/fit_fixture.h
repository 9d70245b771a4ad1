// The mission-command tests' world: the combat fixture's headless world (real pilots,
// launchers and particles behind recording world hooks) with the script system and the
// game's mission commands installed, script text run at once, names bound to objects,
// and fatal script reports thrown.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/combat/combat_fixture.h"

struct ScriptCell;

namespace fit_test {

struct Fatal : std::runtime_error {
  explicit Fatal(const std::string& report) : std::runtime_error(report) {}
};

class FitTest : public combat_test::CombatTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Compiles the text as a script file of its own and runs it at once; compile problems
  // fail the test.
  void run(const std::string& text);
  // The report of the fatal error the text stops with (a failure when it runs through).
  std::string fatal_of(const std::string& text);
  // Declares the object name and lets it hold obj (null: no object).
  void bind(const char* name, WorldObject* obj);
  // The integer variable's value.
  int32_t var(const char* name);
  // Whether the script condition holds now.
  bool holds(const std::string& condition);
  // What the game's log received while the text ran.
  std::string log_of(const std::string& text);

  std::vector<std::string> problems;
};

}  // namespace fit_test
