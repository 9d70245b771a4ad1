// The headless world of the world's tests (and of later suites that build on it): the
// queue and pools reset around each test, recording stand-ins in every entry of the
// world's hook table, a few builders for objects and part trees, and the list
// invariants checked after every step.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/hooks.h"
#include "world/obj.h"
#include "world/part.h"

namespace world_test {

// The calls the stand-ins recorded, one line each: "name" or "name #index" of the
// object's pool slot (or "name -" for none).
std::vector<std::string>& calls();
// Lines of calls() that start with the prefix.
std::vector<std::string> calls_of(const std::string& prefix);
// "#index" of an object's pool slot, "-" for null.
std::string tag(const WorldObject* obj);
// Every entry of g_world_hooks set to a recording stand-in (the function values too).
void install_recording_hooks();
// What the stand-ins answer.
extern bool g_leader_pilots;       // pilot_release: every pilot led a group
extern bool g_movies_start;        // movie_play and movie_play_muted: the movie started
extern int16_t g_pilot_class;      // pilot_class: the class of every piloted object (-1 without a pilot)
extern int8_t g_turret_skills[4];  // pilot_turret_skill: the last skill set per turret slot (-1 none)
// pilot_name: the name of fake_pilot(n) is g_pilot_names[n % 4] (0 and 3 share one).
extern const char* g_pilot_names[4];
// A model for tests: only its address is handed on.
Model* fake_model(int n);

// A pilot record for tests: the world only hands pilots on, so any distinct address will do.
AiPilot* fake_pilot(int n);

// An object with a body, linked with the flags, at the position.
WorldObject* make_object(uint16_t flags = 0, Vec3d position = {0, 0, 0});
// The objects of the active list (or the parked list) in order.
std::vector<WorldObject*> active_list();
std::vector<WorldObject*> parked_list();
// Empty when the world's own check (world_check) finds the lists and pools whole, else
// what it found broken.
std::string check_invariants(bool allow_unlinked = false);

class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace world_test
