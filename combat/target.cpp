// Sides, cones and targeting: cones, sectors, identification noise, census, nearest
// queries, turret choice and the threat score.
#include "combat/target.h"

#include <cmath>

#include "ai/hooks.h"
#include "combat/contacts.h"
#include "combat/fire.h"
#include "combat/launcher.h"
#include "combat/target_tuning.h"
#include "gfx/random.h"
#include "scene/cam.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "world/handler.h"
#include "world/probe.h"
#include "world/weapons.h"
#include "world/hooks.h"

// Nibble k = 1..8 lies 45 (k - 1) degrees from +Z toward -X.
float g_dir_yaw[16] = {0, 0, 45, 90, 135, 180, 225, 270, 315, 0, 0, 0, 0, 0, 0, 0};
constexpr float K_DIAG = 0.707106781f;
const Vec3 g_dir_vectors[16] = {
    {0, 0, 1},
    {0, 0, 1},
    {-K_DIAG, 0, K_DIAG},
    {-1, 0, 0},
    {-K_DIAG, 0, -K_DIAG},
    {0, 0, -1},
    {K_DIAG, 0, -K_DIAG},
    {1, 0, 0},
    {K_DIAG, 0, K_DIAG},
    {0, 0, 1},
    {0, 0, 1},
    {0, 0, 1},
    {0, 0, 1},
    {0, 0, 1},
    {0, 0, 1},
    {0, 0, 1},
};
int16_t g_side_census[AI_SIDES];

const MaskFactor g_threat_role_factors[] = {
    {ROLE_ARMED, THREAT_ARMED},
    {ROLE_MISSILE, THREAT_MISSILE},
    {ROLE_OUTLAW, THREAT_OUTLAW},
    {0, 0.0f},
};

namespace {

bool is_horizontal_sector(int16_t nibble) { return nibble >= 2 && nibble <= 8; }

// (x, z) turned about the vertical by the nibble's yaw: from the sector's frame into the
// craft's (sign +1) or back (sign -1).
void turn_xz(int16_t nibble, float sign, float* x, float* z) {
  if (!is_horizontal_sector(nibble)) return;
  const double a = sign * g_dir_yaw[nibble] * MATH_DEG_TO_RAD;
  const double c = std::cos(a), s = std::sin(a);
  // Yaw turns +Z toward -X: the axis (0, 0, 1) goes to (-sin a, 0, cos a).
  const double nx = c * *x - s * *z, nz = s * *x + c * *z;
  *x = (float)nx;
  *z = (float)nz;
}

Vec3 translation(const WorldObject* o) {
  const float* m = o->body->matrix.m;
  return Vec3{m[12], m[13], m[14]};
}

uint32_t role_bits_of(const WorldObject* o) { return o->controller ? o->controller->role_bits : 0; }

bool live(const WorldObject* o) { return o && o->body; }

}  // namespace

// ---- Cones and geometry -----------------------------------------------------------------

uint8_t sensor_cone_contains(WorldObject* shooter, float x, float y, float z, int16_t direction, const Launcher* l) {
  if (l && (l->flags & LAUNCHER_GUN) && !g_forced_fire && shooter != g_controlled_object) {
    const Vec3 p{x, y, z};
    if (vec3_approx_length(&p) >= 2.0f * l->reload) return 0;
  }
  const int16_t nibble = direction & DIR_SECTOR_MASK;
  if (nibble == DIR_SECTOR_ALL) return 255;
  // The ratios |y| / h and |x / z| are compared as products, which agrees with the
  // quotients for every h and z above 0 and leaves the point straight above (h = 0) or
  // abeam (z = 0) outside rather than dividing by zero.
  const float h = std::sqrt(x * x + z * z);
  const float ay = std::fabs(y);
  switch (direction & DIR_V_MASK) {
    case DIR_V_ABOVE:
      if (y < 0.0f) return 0;
      break;
    case DIR_V_BELOW:
      if (y > 0.0f) return 0;
      break;
    case DIR_V_WIDE:
      if (ay > CONE_T_WIDE * h) return 0;
      break;
    case DIR_V_NARROW:
      if (ay > CONE_T_NARROW * h) return 0;
      break;
    default:
      if (ay > CONE_T_STD * h) return 0;
      break;
  }
  turn_xz(nibble, -1.0f, &x, &z);
  if (z < 0.0f) return 0;
  const float ax = std::fabs(x), az = std::fabs(z);
  switch (direction & DIR_H_MASK) {
    case DIR_H_HALF: return 255;
    case DIR_H_PIN:
      if (ay >= CONE_T_PIN * h) return 0;
      return ax < CONE_T_PIN * az ? 255 : 0;
    case DIR_H_NARROW: return ax < CONE_T_NARROW * az ? 255 : 0;
    default: return ax < CONE_T_STD * az ? 255 : 0;
  }
}

int16_t sector_of_vector(float x, float, float z) {
  // r = |z / x| compared as products: x = 0 counts as the axis sector.
  const float ax = std::fabs(x), az = std::fabs(z);
  const bool axis = az > SECTOR_K_HI * ax, diagonal = az > SECTOR_K_LO * ax;
  if (z >= 0.0f) {
    if (axis) return 1;
    if (x < 0.0f) return diagonal ? 2 : 3;
    return diagonal ? 8 : 7;
  }
  if (axis) return 5;
  if (x < 0.0f) return diagonal ? 4 : 3;
  return diagonal ? 6 : 7;
}

int16_t sector_distance(int16_t direction, int16_t sector) {
  // C's remainder takes the sign of the dividend: a nibble far below the sector would give
  // a negative d, which the fold below does not turn into a distance.
  int32_t d = ((direction & DIR_SECTOR_MASK) - sector + 8) % 8;
  if (d < 0) d += 8;
  if (d > 4) d = 8 - d;
  return (int16_t)d;
}

Vec3* mount_dir_vector(Vec3* out, int16_t direction) {
  *out = g_dir_vectors[direction & DIR_SECTOR_MASK];
  return out;
}

void mount_dir_rotate(int16_t direction, float x, float y, float z, Vec3* out) {
  turn_xz(direction & DIR_SECTOR_MASK, 1.0f, &x, &z);
  *out = Vec3{x, y, z};
}

Mat4* mount_aim_matrix(int16_t direction, Mat4* out, float x, float y, float z) {
  Vec3 f{x, y, z};
  vec3_normalize(&f);
  const Vec3 right{1.0f, 0.0f, 0.0f};
  Vec3 s, u;
  vec3_cross(&right, &f, &s);
  vec3_normalize(&s);
  vec3_cross(&f, &s, &u);
  vec3_normalize(&u);
  mat4_identity(out);
  float* m = out->m;
  m[0] = u.x, m[1] = u.y, m[2] = u.z;
  m[4] = s.x, m[5] = s.y, m[6] = s.z;
  m[8] = f.x, m[9] = f.y, m[10] = f.z;
  mat4_rotate_y(g_dir_yaw[direction & DIR_SECTOR_MASK], out);
  return out;
}

void dir_to_heading_pitch(float x, float y, float z, int16_t* heading, int16_t* pitch) {
  const double h = std::sqrt((double)x * x + (double)z * z);
  *heading = (int16_t)std::lround(std::atan2((double)x, (double)z) / MATH_DEG_TO_RAD);
  *pitch = (int16_t)std::lround(std::atan2((double)y, h) / MATH_DEG_TO_RAD);
}

void sensor_cone_limits(int16_t direction, float* pitch_max, float* pitch_min, float* yaw_max, float* yaw_min,
                        float* h_lo, float* h_hi, float* v_hi, float* v_lo) {
  switch (direction & DIR_V_MASK) {
    case DIR_V_ABOVE: *pitch_max = 69, *pitch_min = 0, *v_hi = 0.98f, *v_lo = 0.0f; break;
    case DIR_V_BELOW: *pitch_max = 0, *pitch_min = -69, *v_hi = 0.0f, *v_lo = -0.98f; break;
    case DIR_V_WIDE: *pitch_max = 69, *pitch_min = -69, *v_hi = 0.98f, *v_lo = -0.98f; break;
    case DIR_V_NARROW: *pitch_max = 14, *pitch_min = -14, *v_hi = 0.259f, *v_lo = -0.259f; break;
    default: *pitch_max = 29, *pitch_min = -29, *v_hi = 0.5f, *v_lo = -0.5f; break;
  }
  switch (direction & DIR_H_MASK) {
    case DIR_H_HALF: *yaw_max = 69, *yaw_min = -69, *h_hi = 0.95f, *h_lo = -0.95f; break;
    case DIR_H_PIN: *yaw_max = 3, *yaw_min = -3, *h_hi = 0.052f, *h_lo = -0.052f; break;
    case DIR_H_NARROW: *yaw_max = 14, *yaw_min = -14, *h_hi = 0.259f, *h_lo = -0.259f; break;
    default: *yaw_max = 29, *yaw_min = -29, *h_hi = 0.5f, *h_lo = -0.5f; break;
  }
}

void sensor_cone_corner_vectors(int16_t direction, Vec3 corners[4], Vec3* axis) {
  float pmax, pmin, ymax, ymin, h_lo, h_hi, v_hi, v_lo;
  sensor_cone_limits(direction, &pmax, &pmin, &ymax, &ymin, &h_lo, &h_hi, &v_hi, &v_lo);
  const float xy[4][2] = {{h_lo, v_hi}, {h_hi, v_hi}, {h_hi, v_lo}, {h_lo, v_lo}};
  const int16_t nibble = direction & DIR_SECTOR_MASK;
  for (int i = 0; i < 4; i++) {
    float x = xy[i][0], y = xy[i][1];
    float zz = 1.0f - x * x - y * y;
    if (zz < 0.0f) {
      // The half-space class with a wide or one-sided vertical class has corner sines whose
      // squares add up to more than 1: such a corner lies at the edge (z = 0), scaled back
      // to a unit vector rather than a square root of a negative number (NaN).
      const float len = std::sqrt(x * x + y * y);
      x /= len, y /= len, zz = 0.0f;
    }
    float z = std::sqrt(zz);
    turn_xz(nibble, 1.0f, &x, &z);
    corners[i] = Vec3{x, y, z};
  }
  mount_dir_vector(axis, direction);
}

void sensor_cone_corners(SensorCone* cone, int16_t direction) {
  if (!cone) return;
  float h_lo, h_hi, v_hi, v_lo;
  sensor_cone_limits(direction, &cone->pitch_max, &cone->pitch_min, &cone->yaw_max, &cone->yaw_min, &h_lo, &h_hi, &v_hi,
                     &v_lo);
  sensor_cone_corner_vectors(direction, cone->corners, &cone->axis);
}

bool weapon_view_mount(WorldObject* craft, WeaponViewMount* mount, SensorCone* cone) {
  Launcher* l = craft && craft->body ? craft->body->launchers : nullptr;
  if (!l) return false;
  if (mount) *mount = WeaponViewMount{l, l->direction, g_dir_yaw[l->direction & DIR_SECTOR_MASK], l->mount_offset};
  sensor_cone_corners(cone, l->direction);
  return true;
}

// ---- Identification, census and queries -------------------------------------------------

uint32_t faction_bits_with_jamming(const SensorNoise* noise, const WorldObject* obj, float d) {
  if (d > noise->max_range) return 0;
  uint32_t bits = role_bits_of(obj);
  // A step not above 0 has no distance per pass: the sensors see true bits.
  if (d < noise->step || !(noise->step > 0.0f)) return bits;
  const float passes = d / noise->step;
  int32_t done = 0;
  do {
    if (sw_rand() & 1) bits ^= 1u << (sw_rand() % 32);
    done++;
  } while (passes > (float)done && done < TARGET_MAX_NOISE_PASSES);
  return bits;
}

void census_by_side() {
  for (int16_t& n : g_side_census) n = 0;
  for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next) {
    const AiPilot* p = obj_pilot(o);
    if (p && p->side >= 0 && p->side < AI_SIDES) g_side_census[p->side]++;
  }
}

WorldObject* find_nearest_by_faction(const SensorNoise* noise, uint32_t want, uint32_t reject, WorldObject* from,
                                     float range) {
  if (!live(from)) return nullptr;
  if (range == 0.0f) range = 1e30f;
  const Vec3 at = translation(from);
  WorldObject* found = nullptr;
  for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next) {
    if (o == from || o == g_ai_ignored_object || !o->body) continue;
    const Vec3 p = translation(o);
    const float d = vec3_distance(&p, &at);
    if (!(d < range)) continue;
    const uint32_t bits = noise ? faction_bits_with_jamming(noise, o, d) : role_bits_of(o);
    if ((bits & want) != want || (bits & reject)) continue;
    found = o;
    range = d;
  }
  return found;
}

WorldObject* find_nearest_visible_enemy(const SensorNoise* noise, uint32_t want, uint32_t reject, WorldObject* from,
                                        float range, int16_t direction) {
  if (!live(from)) return nullptr;
  const Vec3 at = translation(from);
  const WorldObject* attacker = from->controller ? from->controller->target : nullptr;
  WorldObject* found = nullptr;
  for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next) {
    if (o == from || o == g_ai_ignored_object || !o->body || !(o->flags & OBJ_NOTICED)) continue;
    const Vec3 p = translation(o);
    const Vec3 off{p.x - at.x, p.y - at.y, p.z - at.z};
    const float d = vec3_length(&off);
    if (!(d < range)) continue;
    const uint32_t bits = noise ? faction_bits_with_jamming(noise, o, d) : role_bits_of(o);
    const bool hostile = (bits & want) && !(bits & reject);
    if (!hostile && !(o == attacker && o->body->target == from)) continue;
    Vec3 local;
    mat4_unrotate_dir(&local, &off, &from->body->matrix);
    if (!sensor_cone_contains(from, local.x, local.y, local.z, direction, nullptr)) continue;
    found = o;
    range = d;
  }
  return found;
}

uint8_t pilot_claim_turret_slot(WorldObject* obj, int8_t skill) {
  AiPilot* p = obj_pilot(obj);
  if (!p) return 0;
  for (int i = 0; i < AI_TURRETS; i++) {
    if (p->turrets[i].skill != 0) continue;
    p->turrets[i].skill = skill;
    if (p->turret_count < i + 1) p->turret_count = (int8_t)(i + 1);
    return 255;
  }
  return 0;
}

void turret_select_target(WorldObject* obj, int32_t slot, uint32_t want, uint32_t reject) {
  AiPilot* p = obj_pilot(obj);
  if (!p || slot < 0 || slot >= p->turret_count || slot >= AI_TURRETS) return;
  const WorldObject* attacker = obj->controller ? obj->controller->target : nullptr;
  // The enemy masks callers pass hold the craft bit, which every craft carries, friend or
  // not: craft of obj's own side are no targets, unless one is its last attacker. Side 0
  // holds no one together, so neutrals stay targets (weighted below). The two camps
  // override the sides, as in the AI's own target choice: a craft carrying obj's camp bit
  // is a friend whatever its side and whatever other camp bit it carries, and a craft of
  // the rival camp is no friend though of obj's side.
  const uint32_t role = obj->controller ? obj->controller->role_bits : 0;
  const uint32_t side = role & ROLE_SIDES & ~ROLE_SIDE_0, camp = role_camp(role), rival = role_rival_camp(role);
  const Vec3 at = translation(obj);
  float best = TURRET_START_BEST;
  WorldObject* chosen = nullptr;
  for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next) {
    if (o == obj || !o->controller) continue;
    const uint32_t bits = o->controller->role_bits;
    const bool is_attacker = o == attacker;
    const bool friend_of_obj = (bits & camp) || ((bits & side) && !(bits & rival));
    if (!is_attacker && (!(bits & want) || (bits & reject) || friend_of_obj)) continue;
    const Vec3 off{(float)(o->controller->position.x - at.x), (float)(o->controller->position.y - at.y),
                   (float)(o->controller->position.z - at.z)};
    float d = vec3_approx_length(&off);
    if (d >= best) continue;
    Vec3 local;
    mat4_unrotate_dir(&local, &off, &obj->body->matrix);
    // Even slots cover the lower half, odd slots the upper.
    if ((slot & 1) ? local.y < 0.0f : local.y > 0.0f) d *= TURRET_W_SIDE;
    if (is_attacker) d /= TURRET_W_SIDE;
    if (bits & ROLE_SIDE_0) d *= TURRET_W_SIDE0;
    for (int32_t s = 0; s < slot; s++)
      if (p->turrets[s].target == o) d *= TURRET_W_SIDE;
    if (d < best) {
      best = d;
      chosen = o;
    }
  }
  p->turrets[slot].target = chosen;
}

float threat_score(WorldObject* me, WorldObject* cand, uint32_t extra) {
  const AiPilot* cp = obj_pilot(cand);
  const AiPilot* mp = obj_pilot(me);
  if (!cp || !me->body) return 0.0f;
  const float cf = pilot_condition_factor(pilot_hull(cp));
  const float s = mp && mp->side == 2 ? -1.0f : 1.0f;
  float g = (1.0f - cf) * s - THREAT_K_BASE;
  if (g < THREAT_K_MIN) g = THREAT_FLOOR;
  const uint32_t bits = role_bits_of(cand);
  for (const MaskFactor* f = g_threat_role_factors; f->mask; f++)
    if (bits & f->mask) g *= f->factor;
  if (bits & extra) g *= THREAT_EXTRA;
  if (bits & ROLE_OUTMATCHED) g *= THREAT_K_OUTMATCHED;
  const ObjectController* mc = me->controller;
  if (mc && mc->target == cand && mc->target_aux > 0)
    g *= THREAT_K_ATTACKER;
  else if (cand == g_player_craft)
    g *= THREAT_K_PLAYER;
  if (me->body->flags & 0x1400) {
    // Size ratio: a radius of 0 on my side gives the largest ratio, not a division by 0.
    const float mine = me->body->radius, theirs = cand->body->radius;
    float r = mine > 0.0f ? theirs / mine : (theirs > 0.0f ? THREAT_K_BIG : 1.0f);
    if (r < 1.0f) r = 1.0f;
    if (r > THREAT_K_BIG) r = 5.0f;
    g *= r;
  }
  const Vec3d off{me->body->position.x - cand->body->position.x, me->body->position.y - cand->body->position.y,
                  me->body->position.z - cand->body->position.z};
  const double d = vec3d_approx_length(&off);
  const double l = std::log10(d) - THREAT_K_LOG;
  return l > 1.0 ? (float)(g / l) : g;
}

// ---- Registration -----------------------------------------------------------------------

namespace {

int32_t launchers_enabled(const Launcher* list) {
  int32_t n = 0;
  for (const Launcher* l = list; l; l = l->next)
    if (!(l->flags & LAUNCHER_DISABLED)) n++;
  return n;
}

}  // namespace

WorldObject* target_pick(const SensorCone*, int8_t wide, WorldObject* excluded) {
  WorldObject* obj = g_controlled_object;
  Body* b = obj ? obj->body : nullptr;
  if (!b) return nullptr;
  // The kinds of object the contact mode lists, and the sides the pick passes over: in a
  // narrow pick the controlled craft's own side and the kinds that are never targets.
  uint32_t kinds = g_contact_mode == 0 ? 14u : 2u;
  if (g_contact_mode == 1) kinds |= 0x10;
  if (g_contact_mode == 2) kinds |= 0x1;
  uint32_t reject = 0x400000;
  if (!wide) {
    const uint32_t own = obj->controller ? obj->controller->role_bits : 0;
    reject = (own & 0x1F80u) | 0x400040u;
    if (g_contact_mode == 0) kinds &= ~0x10u;
    if (g_contact_mode == 1) kinds &= ~0xCu;
  }
  // The pick follows the launcher the weapon view shows (its cone), else the craft's nose.
  const Launcher* l = g_weapon_view_launcher;
  const Mat4* mount = l ? l->aim_ref : nullptr;
  const Vec3* offset = mount ? &l->mount_offset : nullptr;
  WorldObject* before = g_picked_target;
  WorldObject* picked = probe_pick_target(obj, mount, offset, kinds, reject, nullptr, excluded);
  if (!picked && wide) picked = probe_pick_target(obj, mount, offset, kinds, 0, nullptr, excluded);
  if (!picked) return nullptr;
  g_picked_target = picked;
  if (b->target != picked) {
    b->flags &= ~0x10000u;
    b->target = picked;
  }
  contacts_select_target(picked);
  // A current contact that holds another object keeps the target it had.
  if (g_current_contact && g_current_contact->object != picked) g_picked_target = b->target = before;
  WorldObject* result = g_picked_target;
  g_key_target = result;
  b->second_target = result;
  if (result != before) g_subsys_aim = 0;
  return result;
}

void targeting_register_hooks() {
  g_ai_hooks.threat_score = [](WorldObject* obj, WorldObject* c, int32_t extra) {
    return threat_score(obj, c, (uint32_t)extra);
  };
  g_ai_hooks.find_nearest_by_faction = find_nearest_by_faction;
  g_ai_hooks.launchers_enabled = launchers_enabled;
  g_world_hooks.census_by_side = census_by_side;
  g_world_hooks.find_nearest_by_faction = [](uint32_t want, uint32_t reject, WorldObject* from, float range) {
    return find_nearest_by_faction(nullptr, want, reject, from, range);
  };
  g_scene_hooks.weapon_view_mount = weapon_view_mount;
  // The weapon view's turret sight: the viewed launcher fires along the sight when it has
  // no target to lead.
  g_scene_hooks.weapon_view_aim = [](Launcher* l, const Mat4* aim) {
    if (l) l->aim_ref = aim;
  };
  // The weapon view tracking a target: the launcher of the selected one's group (or the
  // first's) that covers the target becomes the selected one.
  g_scene_hooks.weapon_view_pick = [](WorldObject* craft, const Vec3* local) {
    if (!craft || !craft->body || !craft->body->launchers || !local) return;
    const Launcher* sel = craft->body->selected_launcher ? craft->body->selected_launcher : craft->body->launchers;
    if (Launcher* l = launcher_pick_in_group(local->x, local->y, local->z, craft->body->launchers, sel->group))
      craft->body->selected_launcher = l;
  };
  // The controlled craft's target is gone: a new one in the weapon view's cone. The lost
  // object is still in the world as it dies, and is passed over.
  g_world_hooks.target_pick_after_loss = [](WorldObject* lost) { target_pick(&g_weapon_view_cone, 0, lost); };
}
