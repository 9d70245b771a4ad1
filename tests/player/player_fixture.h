// The player's tests: the combat fixture's headless world (real pilots, launchers, the
// world step) with the player's controls registered, a clean key table and no joystick,
// and a player craft flown by the player's think.
#pragma once

#include "app/input.h"
#include "cockpit/player.h"
#include "tests/combat/combat_fixture.h"

namespace player_test {

class PlayerTest : public combat_test::CombatTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The player craft at the position (side 1), the controlled object, flown by beh_player.
  WorldObject* make_player(Vec3d at = {0, 0, 0});
  // A gun (group 1, the selected launcher) and a guided rack (group 2) on the craft; both
  // null when the launchers ran out.
  struct GunAndRack {
    Launcher* gun;
    Launcher* rack;
  };
  GunAndRack arm_gun_and_rack(WorldObject* craft);
  // One key event through the key commands (the key is down in the table meanwhile).
  void press(uint8_t scan, uint8_t modifier = 0);
  void hold(uint8_t scan, bool down) { g_key_table[scan] = down ? 255 : 0; }
  // One world step of the ticks with the key table of the previous frame kept.
  void frame(int32_t ticks = 7);
};

}  // namespace player_test
