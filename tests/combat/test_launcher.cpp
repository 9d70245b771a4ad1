// Launchers: the presets, the lists and the pool; the refusals of launcher_fire in their
// order; clips that cycle through reloads to empty; the ship systems' launcher status.
#include "tests/combat/combat_fixture.h"

#include "app/app.h"
#include "script/hooks.h"
#include "world/shipsys.h"

using namespace combat_test;

namespace {

// One expected row per launcher_add_* function. The rows of k_presets fill these fields by
// position, and many neighbours share a type, so swapping two columns still compiles and shows up
// only as failed comparisons.
struct PresetRow {
  const char* name;
  LauncherPresetFn fn;
  int16_t kind;
  uint32_t flags;
  int32_t damage, blast;
  float refire, speed, reload;
  int16_t shots, clip, spare, life;
  // Null for the gun rows and the torpedo. The test compares it like the other fields, so a preset
  // that sets a callback where its row has none fails.
  LaunchSpawnFn spawn;
};

const PresetRow k_presets[] = {
    {"gun", launcher_add_gun, LAUNCH_GUN, 0x31, 150, 55, 100, 600000, 200000, 0, 0, 0, 400, nullptr},
    {"heavy", launcher_add_gun_heavy, LAUNCH_GUN, 0x31, 270, 110, 125, 600000, 250000, 0, 0, 0, 400, nullptr},
    {"cannon", launcher_add_cannon, LAUNCH_GUN, 0x5031, 6470, 160, 125, 900000, 2750000, 0, 0, 0, 400, nullptr},
    {"slow", launcher_add_gun_slow, LAUNCH_GUN, 0x31, 315, 110, 1000, 900000, 250000, 0, 0, 0, 400, nullptr},
    {"light", launcher_add_light_gun, LAUNCH_GUN, 0x31, 30, 25, 250, 600000, 300000, 0, 0, 0, 400, nullptr},
    {"rapid", launcher_add_gun_rapid, LAUNCH_GUN, 0x31, 180, 55, 50, 450000, 500000, 0, 0, 0, 400, nullptr},
    {"long", launcher_add_gun_long, LAUNCH_GUN, 0x31, 180, 55, 50, 750000, 500000, 0, 0, 0, 800, nullptr},
    {"rack", launcher_add_missile_rack, LAUNCH_MISSILE, 0x8D1, 180, 65, 300, 20000, 400, 4, 4, 3, 2000,
     launch_cb_missile_trail},
    {"blast", launcher_add_blast_missile, LAUNCH_MISSILE, 0x8D1, 180, 65, 300, 20000, 400, 1, 2, 4, 2000,
     launch_cb_contact_blast},
    {"pod", launcher_add_rocket_pod, LAUNCH_MISSILE, 0xC8D1, 180, 65, 100, 25000, 900, 2, 2, 3, 2000, launch_cb_rocket},
    {"guided", launcher_add_guided_missile, LAUNCH_GUIDED, 0x1C8D1, 180, 65, 100, 4000, 600, 3, 3, 1, 6000,
     launch_cb_guided},
    {"bay", launcher_add_fighter_bay, LAUNCH_CRAFT, 0x8D1, 180, 65, 100, 15000, 600, 2, 2, 1, 0, launch_cb_fighter},
    {"remote", launcher_add_remote_missile, LAUNCH_CRAFT, 0x8D1, 180, 65, 100, 75000, 600, 2, 2, 1, 0,
     launch_cb_remote_missile},
    {"probe", launcher_add_remote_probe, LAUNCH_CRAFT, 0x8D1, 180, 65, 100, 75000, 600, 2, 2, 1, 0,
     launch_cb_remote_probe},
    {"tug", launcher_add_tug_bay, LAUNCH_CRAFT, 0x108D1, 180, 65, 100, 15000, 600, 3, 3, 1, 0, launch_cb_tug_drone},
    {"torpedo", launcher_add_torpedo, LAUNCH_TORPEDO, 0x851, 800000, 160, 100, 17000, 600, 1, 4, 4, 2000, nullptr},
};

class LauncherTest : public CombatTest {};

// All rows attach to the same craft and nothing is released in between: 16 rows and the two extra
// calls below hold 18 pool slots at once. A new row needs one more free slot.
TEST_F(LauncherTest, PresetsFillEveryFieldFromTheirRow) {
  WorldObject* craft = make_craft(1, {0, 0, 0});
  for (const PresetRow& r : k_presets) {
    SCOPED_TRACE(r.name);
    // Different numbers for each argument make a mix-up visible: 30 has to arrive in
    // mount_offset.z, 77 in payload and 2 in direction.
    Launcher* l = r.fn(craft, 10, 20, 30, 77, 2);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->kind, r.kind);
    // The whole word is compared, so one extra bit fails as surely as a missing one.
    EXPECT_EQ(l->flags, r.flags);
    EXPECT_EQ(l->damage, r.damage);
    EXPECT_EQ(l->blast_damage, r.blast);
    EXPECT_EQ(l->refire, r.refire);
    EXPECT_EQ(l->speed, r.speed);
    EXPECT_EQ(l->reload, r.reload);
    EXPECT_EQ(l->clip_shots, r.shots);
    EXPECT_EQ(l->clip_size, r.clip);
    EXPECT_EQ(l->spare_clips, r.spare);
    EXPECT_EQ(l->life, r.life);
    EXPECT_EQ(l->spawn_fn, r.spawn);
    EXPECT_EQ(l->payload, 77);
    EXPECT_EQ(l->direction, 2);
    EXPECT_EQ(l->mount_offset.z, 30.0f);
    EXPECT_EQ(l->param, 0);
    EXPECT_EQ(l->damage_class, 3);
    EXPECT_EQ(l->arc, 360.0f);
    EXPECT_EQ(l->system, &g_weapon_system);
    EXPECT_EQ(g_last_launcher, l);
  }
  // These two fields have no column in the table, so a fresh launcher is attached for each and
  // read directly, without a null check.
  EXPECT_EQ(launcher_add_cannon(craft, 0, 0, 0, 0, 0)->look, 5);
  EXPECT_EQ(launcher_add_guided_missile(craft, 0, 0, 0, 0, 0)->guided_pitch_rate, 800.0f);
  EXPECT_EQ(craft->body->launcher_count, 0) << "the script command counts launchers, not the presets";
  // Side effects on the craft rather than the launcher. They are read after all the presets ran,
  // so these checks show that a bit was set but not by which row.
  EXPECT_TRUE(craft->controller->role_bits & 0x8000) << "armed";
  EXPECT_TRUE(craft->body->pilot->flags & PILOT_ROCKET_POD) << "the decoy pod arms point defence";
}

TEST_F(LauncherTest, ListsKeepAttachOrderAndReleaseLeavesTheLinks) {
  WorldObject* craft = make_craft(1, {0, 0, 0});
  Launcher* a = launcher_add_gun(craft, 0, 0, 0, 0, 0);
  Launcher* b = launcher_add_missile_rack(craft, 0, 0, 0, 0, 0);
  Launcher* c = launcher_add_torpedo(craft, 0, 0, 0, 0, 0);
  EXPECT_EQ(craft->body->launchers, a);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(b->next, c);
  EXPECT_EQ(c->prev, b);
  EXPECT_EQ(launcher_pool_in_use(), 3);
  launchers_release(craft);
  EXPECT_EQ(launcher_pool_in_use(), 0);
  // The chain outlives the release: following an old pointer still leads into slots that the pool
  // counts as free.
  EXPECT_EQ(a->next, b) << "release frees the slots without unlinking";
  // A destroyed craft gives its launchers back through the world's hook.
  WorldObject* d = make_craft(2, {0, 0, 0});
  launcher_add_gun(d, 0, 0, 0, 0, 0);
  obj_destroy(d);
  EXPECT_EQ(launcher_pool_in_use(), 0);
}

TEST_F(LauncherTest, AFailingWeaponSystemDisablesTheLaunchersItFeeds) {
  WorldObject* craft = make_craft(1, {0, 0, 0});
  Launcher* fed = launcher_add_gun(craft, 0, 0, 0, 0, 0);
  Launcher* other = launcher_add_gun(craft, 0, 0, 0, 0, 0);
  shipsys_init();
  ShipSystem& gun = g_ship_systems[SHIPSYS_GUN_1];
  // A preset points its launcher at g_weapon_system. Redirecting only this one to a ship system
  // leaves the second gun as the control that must not change.
  fed->system = &gun;
  g_systems_craft = craft;
  shipsys_restore();
  g_repair_enabled = 0;
  // Taken after shipsys_restore, so the comparison covers only what the update does to the
  // launcher.
  const uint32_t other_flags = other->flags;
  gun.health = 0.1f;  // below the second damage limit
  shipsys_update(craft);
  // Masking both bits checks them together: disabled must be set and ready must be clear. After
  // recovery the same mask expects the reverse.
  EXPECT_EQ(fed->flags & (LAUNCHER_DISABLED | LAUNCHER_READY), (uint32_t)LAUNCHER_DISABLED);
  EXPECT_EQ(other->flags, other_flags);
  gun.health = 1.0f;
  shipsys_update(craft);
  EXPECT_EQ(fed->flags & (LAUNCHER_DISABLED | LAUNCHER_READY), (uint32_t)LAUNCHER_READY);
  // These globals outlive the craft, so they are put back by hand. EXPECT failures do not leave
  // the test early, which means these lines still run after one.
  g_repair_enabled = 255;
  g_systems_craft = nullptr;
}

TEST_F(LauncherTest, AFullPoolAttachesNothing) {
  WorldObject* craft = make_craft(1, {0, 0, 0});
  for (int i = 0; i < LAUNCHER_POOL_SIZE; i++) ASSERT_NE(launcher_add_gun(craft, 0, 0, 0, 0, 0), nullptr);
  // Remembered before the refused attach, to show that the tail is the same launcher and that
  // nothing was linked behind it.
  Launcher* last = launcher_last(craft->body->launchers);
  EXPECT_EQ(launcher_add_missile_rack(craft, 0, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(launcher_last(craft->body->launchers), last);
  EXPECT_EQ(last->next, nullptr);
}

// The refusals in their order: each row sets up one reason and the ones after it.
TEST_F(LauncherTest, RefusalsComeInTheirOrderAndLeaveTheWorldAlone) {
  struct Row {
    const char* name;
    bool frozen, disabled, empty;
    float cooldown;
    bool needs_target, drive;
    int16_t result;
  };
  // Frozen and empty share a result, so the rows work in pairs. With frozen, disabled and empty
  // all set the answer is FIRE_NOT_NOW; dropping only frozen gives FIRE_DISABLED. The first answer
  // therefore came from the freeze, and the freeze is tested before the disabled flag. Likewise
  // 0.01 shows that even a tiny cooldown refuses, ahead of the target and the drive.
  const Row rows[] = {
      {"frozen", true, true, true, 3, true, true, FIRE_NOT_NOW},
      {"disabled", false, true, true, 3, true, true, FIRE_DISABLED},
      {"empty before the cooldown", false, false, true, 3, true, true, FIRE_NOT_NOW},
      {"cooling", false, false, false, 0.01f, true, true, FIRE_COOLING},
      {"needs a target", false, false, false, 0, true, true, FIRE_NO_TARGET},
      {"drive", false, false, false, 0, false, true, FIRE_DRIVE},
      {"fires at cooldown 0", false, false, false, 0, false, false, FIRE_OK},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A new world for each row keeps the flags, the cooldown and the shot of one row out of the
    // next.
    world_reset();
    WorldObject* craft = make_craft(1, {0, 0, 0});
    Launcher* l = launcher_add_gun(craft, 0, 0, 0, 0, 0);
    g_freeze_world = r.frozen ? 255 : 0;
    if (r.disabled) l->flags |= LAUNCHER_DISABLED;
    if (r.empty) l->flags |= LAUNCHER_EMPTY;
    l->cooldown = r.cooldown;
    if (r.needs_target) l->flags |= LAUNCHER_NEEDS_TARGET;
    if (r.drive) craft->body->flags |= BODY_DRIVE;
    // Counted once the craft exists, so a successful shot is the only object that can be added.
    const size_t before = world_test::active_list().size();
    EXPECT_EQ(launcher_fire(nullptr, 0, 0, 0, craft, l), r.result);
    EXPECT_EQ(world_test::active_list().size(), before + (r.result == FIRE_OK ? 1 : 0));
    EXPECT_EQ((craft->body->flags & 0x10000) != 0, r.result == FIRE_OK);
    g_freeze_world = 0;
  }
}

TEST_F(LauncherTest, ATargetArgumentSticksEvenWhenRefused) {
  WorldObject* craft = make_craft(1, {0, 0, 0});
  WorldObject* enemy = make_craft(2, {0, 0, 50000});
  Launcher* l = launcher_add_gun(craft, 0, 0, 0, 0, 0);
  l->cooldown = 5;
  EXPECT_EQ(launcher_fire(enemy, 0, 0, 0, craft, l), FIRE_COOLING);
  EXPECT_EQ(l->target, nullptr) << "the cooldown refuses before the target is taken";
  l->cooldown = 0;
  // The drive is tested after the target has been stored, so this refusal still changes the
  // launcher, unlike the one for the cooldown.
  craft->body->flags |= BODY_DRIVE;
  EXPECT_EQ(launcher_fire(enemy, 0, 0, 0, craft, l), FIRE_DRIVE);
  EXPECT_EQ(l->target, enemy);
  craft->body->flags &= ~(uint32_t)BODY_DRIVE;
  EXPECT_EQ(launcher_fire(nullptr, 0, 0, 0, craft, l), FIRE_OK) << "fires at the kept target";
}

// Fires whenever the launcher allows, counting the cooldowns down as the think pass does.
int32_t fire_until_empty(WorldObject* craft, Launcher* l, std::vector<float>* cooldowns) {
  int32_t shots = 0;
  // The bound ends the loop for a launcher that never reaches LAUNCHER_EMPTY; the shot count then
  // fails the test instead of hanging it.
  for (int i = 0; i < 100000 && !(l->flags & LAUNCHER_EMPTY); i++) {
    if (launcher_fire(nullptr, 0, 0, 0, craft, l) == FIRE_OK) {
      shots++;
      // Read straight after the shot, before the pass below counts it down, so the list holds the
      // full delay set by each shot.
      cooldowns->push_back(l->cooldown);
    }
    // launchers_cool_down takes no time argument, so the step goes in through this global.
    g_frame_ticks = 10;
    launchers_cool_down(craft->body->launchers);
  }
  return shots;
}

TEST_F(LauncherTest, ClipsCycleThroughReloadsToEmpty) {
  WorldObject* craft = make_craft(1, {0, 0, 0});
  Launcher* once = launcher_add_torpedo(craft, 0, 0, 0, 0, 0);
  // The preset gives 1 shot with 4 spare clips and would reload. Taking the spares away makes the
  // first shot the last.
  once->clip_shots = 1;
  once->spare_clips = 0;
  std::vector<float> cd;
  EXPECT_EQ(fire_until_empty(craft, once, &cd), 1) << "one shot and no spare clip: fires once";
  EXPECT_EQ(launcher_fire(nullptr, 0, 0, 0, craft, once), FIRE_NOT_NOW);

  Launcher* rack = launcher_add_missile_rack(craft, 0, 0, 0, 0, 0);  // 4 shots, clips of 4, 3 spare
  cd.clear();
  // 4 shots loaded plus 3 spare clips of 4 make 16. The delay is 400 after shots 4, 8 and 12, and
  // 0 after shot 16.
  EXPECT_EQ(fire_until_empty(craft, rack, &cd), 16);
  const std::vector<float> want = {300, 300, 300, 400, 300, 300, 300, 400, 300, 300, 300, 400, 300, 300, 300, 0};
  EXPECT_EQ(cd, want) << "refire within a clip, reload between clips, nothing after the last";
  // Three reloads bring the count from 3 to 0, and running dry takes it one lower. The field has
  // to stay signed.
  EXPECT_EQ(rack->spare_clips, -1);
  EXPECT_FALSE(rack->flags & LAUNCHER_READY) << "an empty launcher never becomes ready again";

  // A weapon system at half output doubles the times; one without output still gives a
  // finite cooldown.
  Launcher* gun = launcher_add_gun(craft, 0, 0, 0, 0, 0);
  // The gun has a clip size of 0 and its delay comes from refire, not from the reload of 200000:
  // 100 / 0.5 = 200.
  g_weapon_system.output = 0.5f;
  ASSERT_EQ(launcher_fire(nullptr, 0, 0, 0, craft, gun), FIRE_OK);
  EXPECT_EQ(gun->cooldown, 200.0f);
  // Without this the second shot would be refused as FIRE_COOLING.
  gun->cooldown = 0;
  g_weapon_system.output = 0.0f;
  ASSERT_EQ(launcher_fire(nullptr, 0, 0, 0, craft, gun), FIRE_OK);
  // A plain division by an output of 0 would give infinity, which never counts down. The expected
  // delay is 100 times the refire of 100.
  EXPECT_EQ(gun->cooldown, 10000.0f);
}

}  // namespace
