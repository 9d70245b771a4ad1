// The AI's headless fixture: the world fixture with the AI's own hooks, real pilots, and
// a scripted behaviour registry whose routines answer from a table and log their calls.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ai/behave.h"
#include "ai/goals.h"
#include "ai/hooks.h"
#include "ai/pilot.h"
#include "tests/world/world_fixture.h"

namespace ai_test {

// What a scripted routine answers at one step of one behaviour id.
struct Answer {
  int16_t status = BEH_YIELD;
  float value = 1.0f;
  int16_t next_step = 1;
  int32_t child = 0;
  AiArg a = 0, b = 0, c = 0;
  int32_t limit = 0;
  int32_t alt_step = 0;
  int32_t result_slot = AI_NO_RESULT_SLOT;
};

// Scripted ids are 0..SCRIPTED_IDS-1. A step with no answer yields at the same step.
constexpr int SCRIPTED_IDS = 40;
void answer(int32_t id, int16_t step, Answer a);
// Calls of the scripted routines, "id:step" each (the value the frame held after "@" when
// not 0).
std::vector<std::string>& routine_calls();
// Builds the tables from the scripted routines: every id 0..SCRIPTED_IDS-1 gets its
// routine with the flags given here (0 for the others); ids in `missing` get no row.
void build_scripted(const std::map<int32_t, uint32_t>& flags = {}, const std::vector<int32_t>& missing = {});

// A craft with a body, a pilot (goals initialised, empty stack, a fighter's flight model
// that the body flies by), role bits, ai_think and the motion update.
WorldObject* make_craft(uint32_t role_bits = 0x4, Vec3d position = {0, 0, 0}, int16_t side = 1);

class AiTest : public world_test::WorldTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace ai_test
