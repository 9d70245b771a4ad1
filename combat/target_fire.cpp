// The launcher pickers and aimed fire.
#include "combat/fire.h"
#include "combat/hooks.h"
#include "combat/launcher.h"
#include "combat/target.h"

namespace {

constexpr int16_t SCREEN_WEAPONS = 3;  // the in-flight screen whose group pick goes by sector
// The limit is exclusive: distances 0 to 2 pass, so a mount may sit up to 90 degrees round from
// the wanted sector.
constexpr int16_t GROUP_PICK_SECTORS = 3;

// Both comparisons are strict, so a launcher better in one respect and equal in the other does not
// win: cooldown 8 and damage 5 does not displace cooldown 10 and damage 5. The earlier one in the
// list then stays.
bool stronger(const Launcher* l, const Launcher* best) {
  return l->cooldown < best->cooldown && l->damage > best->damage;
}

// A list walk never runs longer than the pool holds launchers, whatever the links.
constexpr int32_t WALK_LIMIT = LAUNCHER_POOL_SIZE;

}  // namespace

// The first three arguments are ignored. The head becomes the first best without a readiness test,
// so the result is null only for an empty list.
Launcher* launcher_pick_strongest_ready(int32_t, int32_t, int32_t, Launcher* list) {
  Launcher* best = list;
  if (!best) return nullptr;
  int32_t guard = WALK_LIMIT;
  for (Launcher* l = best->next; l && guard-- > 0; l = l->next)
    if ((l->flags & LAUNCHER_READY) && stronger(l, best)) best = l;
  return best;
}

Launcher* list_nth(Launcher* list, int16_t n) {
  Launcher* l = list;
  // Starting at 1, n = 3 follows two links; the test of next keeps the walk on the last launcher
  // when n is larger than the list.
  for (int16_t i = 1; l && i < n && l->next && i <= WALK_LIMIT; i++) l = l->next;
  return l;
}

Launcher* launcher_pick_for_point(float x, float y, float z, Launcher* list) {
  Launcher* best = list;
  if (!best) return nullptr;
  const int16_t s = sector_of_vector(x, y, z);
  int16_t best_d = sector_distance(best->direction, s);
  int32_t guard = WALK_LIMIT;
  for (Launcher* l = best->next; l && guard-- > 0; l = l->next) {
    // Only later launchers are filtered here; the head was accepted before the loop whatever its
    // state or kind.
    if (!(l->flags & LAUNCHER_READY) || l->spawn_fn == launch_cb_guided) continue;
    const int16_t d = sector_distance(l->direction, s);
    // A nearer sector wins outright, and cooldown and damage count only between equal distances.
    // best_d has to move together with best, or later launchers would be compared with the wrong
    // mount.
    if (d < best_d || (d == best_d && stronger(l, best))) best = l, best_d = d;
  }
  return best;
}

Launcher* launcher_pick_in_group(float x, float y, float z, Launcher* list, int16_t group) {
  const int16_t screen = g_combat_hooks.flight_screen_state ? g_combat_hooks.flight_screen_state() : 0;
  // Sector 1 is the nose. Without the screen hook the screen counts as 0, so the point is ignored
  // and the pick favours forward mounts.
  const int16_t s = screen == SCREEN_WEAPONS ? sector_of_vector(x, y, z) : (int16_t)1;
  Launcher* best = nullptr;
  // This start value is above every distance that passes the sector limit, so the first suitable
  // launcher is taken without a comparison.
  int16_t best_d = 0x7FFF;
  int32_t guard = WALK_LIMIT;
  for (Launcher* l = list; l && guard-- > 0; l = l->next) {
    if ((l->flags & LAUNCHER_DISABLED) || l->cooldown > 0.0f || l->group != group) continue;
    const int16_t d = sector_distance(l->direction, s);
    if (d >= GROUP_PICK_SECTORS) continue;
    if (d < best_d || (d == best_d && best && stronger(l, best))) best = l, best_d = d;
  }
  return best;
}

namespace {

// The local point chooses the launcher and is tested against its cone; fx, fy and fz are only
// handed on to launcher_fire.
void aim_fire_local(WorldObject* obj, const Vec3& local, float fx, float fy, float fz, WorldObject* target) {
  Body* b = obj->body;
  Launcher* l = launcher_pick_for_point(local.x, local.y, local.z, b->launchers);
  if (!l) return;
  // The selection changes before the cone test, so it stays changed even when the point lies
  // outside the cone and no shot follows.
  b->selected_launcher = l;
  if (sensor_cone_contains(obj, local.x, local.y, local.z, l->direction, l) == 255)
    launcher_fire(target, fx, fy, fz, obj, l);
}

}  // namespace

void launcher_aim_fire_world(WorldObject* obj, float x, float y, float z, WorldObject* target) {
  if (!obj || !obj->body || !obj->body->selected_launcher) return;
  const Vec3d& p = obj->body->position;
  // The subtraction comes before the narrowing to float, so the craft's large world coordinates
  // cancel out first and the offset keeps its precision.
  const Vec3 off{(float)(x - p.x), (float)(y - p.y), (float)(z - p.z)};
  Vec3 local;
  mat4_unrotate_dir(&local, &off, &obj->body->matrix);
  aim_fire_local(obj, local, x, y, z, target);
}

void launcher_aim_fire(WorldObject* obj, float x, float y, float z, WorldObject* target) {
  if (!obj || !obj->body || !obj->body->selected_launcher) return;
  aim_fire_local(obj, Vec3{x, y, z}, 0.0f, 0.0f, 0.0f, target);
}
