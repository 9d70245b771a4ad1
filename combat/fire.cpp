// Firing and projectiles (see fire.h).
#include "combat/fire.h"

#include <cmath>

#include "ai/behave.h"
#include "ai/pilot.h"
#include "app/app.h"
#include "audio/sound.h"
#include "combat/contacts.h"
#include "combat/hooks.h"
#include "combat/stats.h"
#include "combat/launcher.h"
#include "combat/target.h"
#include "combat/tuning.h"
#include "gfx/random.h"
#include "math/mat4.h"
#include "scene/fx_mesh.h"
#include "scene/lwo.h"
#include "scene/particle.h"
#include "scene/scene.h"
#include "script/commands.h"
#include "script/hooks.h"
#include "world/coll.h"
#include "world/flight.h"
#include "world/handler.h"
#include "world/movers.h"
#include "world/part.h"
#include "world/tuning.h"
#include "world/weapons.h"

// launcher_fire_forced holds this at 255 for the length of its call and then puts it back to 0.
uint8_t g_forced_fire;
uint8_t g_boresight_fire;
uint8_t g_auto_next_target;
// Shortest flight time lead_aim accepts. A closer target gets a slower shot rather than a shorter
// flight.
float g_min_flight_time = FIRE_MIN_FLIGHT_TIME;
// Both view cosines below must exceed this before a gun shot that the player did not fire gets
// smoke.
float g_smoke_cos = FIRE_SMOKE_COS;
float g_smoke_view_a, g_smoke_view_b;
// The two shot counters rise in launcher_fire, for the controlled object only. The hit counters
// are not touched by projectile_on_hit, which reports through stats_record_hit instead.
int32_t g_gun_shots, g_missile_shots, g_gun_hits, g_missile_hits;

namespace {

// The side bits a shot inherits from its shooter. The bit six places above ROLE_SIDE_0 is masked
// out, so a shooter on that side passes no side bit on.
constexpr uint32_t SIDE_BITS_0_TO_5 = ROLE_SIDES & ~(ROLE_SIDE_0 << 6);  // 0xFC0
constexpr uint16_t OBJ_NEVER_ABSORBS = OBJ_MARK_C;
constexpr int16_t SHIP_SYSTEM_LOWER = 30, SHIP_SYSTEM_UPPER = 31;
constexpr int16_t DIRECTOR_GUN = 3, DIRECTOR_MISSILE = 4;
constexpr int16_t SMOKE_VIEW_SCREEN = 3;

// One flight model for each object pool slot, so a launched object needs no allocation. An entry
// belongs to whatever object holds the slot and is initialised again when the slot is next used
// for a launch.
FlightModel s_launch_models[OBJ_POOL_SIZE];

// The look of a side: the shade of the projectile's parts, the muzzle emitter, the smoke.
struct SideLook {
  uint8_t shade[3];
  int16_t muzzle, smoke;
};
// The eight looks, by the order the side table names them.
constexpr uint8_t k_looks[8][3] = {{255, 230, 120}, {120, 200, 255}, {255, 120, 90}, {140, 255, 140},
                                   {255, 255, 255}, {255, 150, 255}, {255, 90, 40},  {180, 180, 255}};
// A shooter without a pilot arrives here as side -1 and takes the default, which is the same look
// as side 1.
SideLook side_look(int16_t side) {
  switch (side) {
    case 0: return {{k_looks[6][0], k_looks[6][1], k_looks[6][2]}, 10, 2};
    case 1: return {{k_looks[7][0], k_looks[7][1], k_looks[7][2]}, 14, 6};
    case 2: return {{k_looks[0][0], k_looks[0][1], k_looks[0][2]}, 8, 4};
    case 3: return {{k_looks[1][0], k_looks[1][1], k_looks[1][2]}, 10, 2};
    case 4: return {{k_looks[2][0], k_looks[2][1], k_looks[2][2]}, 10, 2};
    case 5: return {{k_looks[3][0], k_looks[3][1], k_looks[3][2]}, 13, 6};
    case 6: return {{k_looks[4][0], k_looks[4][1], k_looks[4][2]}, 9, 1};
    default: return {{k_looks[7][0], k_looks[7][1], k_looks[7][2]}, 14, 6};
  }
}
constexpr uint8_t k_eject_look[3] = {200, 200, 200};

// Test this before reading the body or controller of a remembered object: an object that has ended
// loses its place as target, shooter or carrier here instead of being dereferenced.
bool live(const WorldObject* o) { return o && (o->flags & OBJ_IN_USE) && o->body && o->controller; }

// Reads the position from the matrix, in floats. The body's own position is in doubles, so code
// that sets the position of a new object must write matrix elements 12 to 14 as well.
Vec3 translation(const WorldObject* o) {
  const float* m = o->body->matrix.m;
  return Vec3{m[12], m[13], m[14]};
}

Vec3 sub(Vec3 a, Vec3 b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 add(Vec3 a, Vec3 b) { return Vec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 scale(Vec3 a, float s) { return Vec3{a.x * s, a.y * s, a.z * s}; }

// The mask keeps the table index within 0 to 15 whatever the launcher's direction holds. The
// result is in the shooter's own axes, not the world's.
Vec3 default_direction(int16_t direction) {
  const Vec3 ahead{0.0f, 0.0f, 1.0f};
  Vec3 out;
  vec3_rotate_y_deg(&out, -g_dir_yaw[direction & 0xF], &ahead);
  return out;
}

// An object without a pilot counts as skill 100, which switches off both aiming errors in
// lead_aim. Pilot skills are clamped to 0..100 so that the error formula cannot change sign.
int16_t skill_of(const WorldObject* shooter) {
  const AiPilot* p = obj_pilot(shooter);
  if (!p) return 100;
  return p->skill < 0 ? 0 : p->skill > 100 ? 100 : p->skill;
}

// The integer rate of the launcher's ship system; a system without output still gives
// 1, so no cooldown divides by 0 (it is then a hundred times the preset's).
int16_t rate_of(const Launcher* l) {
  const ShipSystem* s = l->system ? l->system : &g_weapon_system;
  const float r = s->output * FIRE_K_RATE;
  // Written as a negated comparison so that a NaN output also ends up at 1.
  if (!(r >= 1.0f)) return 1;
  // Clamped before the cast, because converting a float outside the int16 range is undefined.
  return r > 32767.0f ? (int16_t)32767 : (int16_t)r;
}

Model* shot_model() {
  launcher_load_shot_model();
  return g_shot_model;
}

void play(WorldObject* at, int16_t id, int32_t spread) {
  int32_t volume = 0, pan = 0;
  snd_position(at, &volume, &pan);
  snd_play_id_varied(id, volume, 0, pan, 0, spread);
}

// Lead aim against the launcher's target: the aim point in world space relative to the
// shooter, and the launch speed of an unguided shot.
Vec3 lead_aim(const Launcher* l, const WorldObject* shooter, Vec3 rel, const WorldObject* target, float* speed_out) {
  const float dist = vec3_length(&rel);
  const float speed = l->speed > 0.0f ? l->speed : 1.0f;
  float t = dist / speed;
  if (t < g_min_flight_time) t = g_min_flight_time;
  const int16_t skill = skill_of(shooter);
  if (skill < 100) {
    const int32_t r = sw_rand() % 100 - 50;
    // An unskilled shooter misjudges the flight time. With skill 50 and r = 40 the time shrinks by
    // 40 x 50 / FIRE_K_SKILL of itself; a negative r lengthens it. Skill 100 skips this and also
    // draws no random number.
    t = t * (1.0f - (float)r * (float)(100 - skill) / FIRE_K_SKILL);
  }
  // The shot's speed is fitted to the flight time, so that it arrives when the lead expects. At
  // distance 100 and speed 1000 the time is 0.1; were the minimum 0.5, the shot would leave at
  // 200.
  float v = dist / t;
  // Keeps a stretched flight time from producing a crawling shot. The time is worked out again
  // from the new speed, so aim and speed still agree.
  if (v < speed / FIRE_K_VMIN) {
    v = speed / FIRE_K_VMIN;
    t = dist / v;
  }
  *speed_out = v;
  // The relative velocity is what counts, because launcher_fire adds the shooter's velocity to the
  // shot.
  const Vec3 dv = sub(target->body->velocity, shooter->body->velocity);
  Vec3 aim = add(rel, scale(dv, t));
  // The second, coarser error comes on about one shot in three, and then only if a roll of 0..99
  // exceeds the skill. Skill 40 lets 59 of the 100 rolls through, about a fifth of all shots;
  // skill 100 lets none through. The scatter grows with distance, so it stays about the same
  // angle.
  if (sw_rand() % 3 == 0 && sw_rand() % 100 > skill) {
    const float d = dist / FIRE_K_SPREAD;
    aim.x += (float)(sw_rand() % 100 - 50) * d;
    aim.y += (float)(sw_rand() % 100 - 50) * d;
    aim.z += (float)(sw_rand() % 100 - 50) * d;
  }
  return aim;
}

void destroy_self(WorldObject* obj) { msg_post(obj->mailbox, obj->mailbox, 0, MSG_DESTROY, 0, nullptr); }

// A shot that has landed: it ends at the next message pass and collides no more until then.
void spend(WorldObject* proj) {
  destroy_self(proj);
  // projectile_on_hit reads this cleared bit as the sign that the shot has already landed, so it
  // must go in the same call and not wait for the destroy message.
  if (proj->controller->root) proj->controller->root->flags &= ~(uint32_t)PART_COLLIDABLE;
}

// The point is relative to the receiving object, while the velocity is the sender's own in world
// axes.
void post_spin(WorldObject* from, WorldObject* to, Vec3 point, float strength) {
  SpinRecord s{};
  s.point = point;
  s.velocity = from->body->velocity;
  s.strength = strength;
  msg_post(from->mailbox, to->mailbox, 0, MSG_SPIN, (int32_t)sizeof s, &s);
}

void count_ship_system(int16_t n) {
  // The player craft's ship systems (world/shipsys.h): 30 and 31 count absorbed hits.
  if (n >= 0 && n < SHIPSYS_COUNT) g_ship_systems[n].shots++;
}

// The turret crews of a piloted target absorb a hit from the attacker: bit 1 the upper
// side, bit 2 the lower side.
int32_t crews_absorb(WorldObject* target, WorldObject* attacker, bool marked) {
  // Returns 0 when nothing is absorbed: no pilot, an attacker that has ended, or a target that is
  // braking.
  AiPilot* p = obj_pilot(target);
  if (!p || !live(attacker) || (target->body->flags & BODY_BRAKING)) return 0;
  const Vec3d& ap = attacker->controller->position;
  const float* tm = target->body->matrix.m;
  const Vec3 world{(float)(ap.x - tm[12]), (float)(ap.y - tm[13]), (float)(ap.z - tm[14])};
  Vec3 local;
  // From here the attacker's place is in the target's own axes, so y tells above from below and z
  // is along its length.
  mat4_unrotate_dir(&local, &world, &target->body->matrix);
  const Vec3 dv = sub(attacker->body->velocity, target->body->velocity);
  // A faster relative speed raises each crew's chance to absorb the hit, and a speed above 0 also
  // switches on the arc test below.
  const float s = vec3_approx_length(&dv) * FIRE_K_SF1 / FIRE_K_SF2;
  const float z = std::fabs(local.z);
  // Straight above or beside (z = 0) is as steep as a ratio gets.
  const float r = z > 0.0f ? std::fabs(local.y) / z : 1.0e30f;
  const float rx = z > 0.0f ? std::fabs(local.x) / z : 1.0e30f;
  int32_t sides = 0;
  const int32_t count = p->turret_count < 0 ? 0 : p->turret_count > AI_TURRETS ? AI_TURRETS : p->turret_count;
  for (int32_t i = 0; i < count; i++) {
    const TurretSlot& slot = p->turrets[i];
    // With skill 40 and s = 10 the chance is 50, and a roll of 0..99 passes on 0 to 50, so 51
    // times in 100. Above FIRE_K_CAP it becomes 100, which no roll exceeds.
    float chance = (float)slot.skill + s;
    if (chance > (float)FIRE_K_CAP) chance = 100.0f;
    // An unmarked hit needs a crew already aiming at this very attacker and a lucky roll. A marked
    // one skips both tests but must still pass the arc test that follows.
    if (!marked && (slot.target != attacker || !((float)(sw_rand() % 100) <= chance))) continue;
    if (s > 0.0f && r > FIRE_K_R && rx > FIRE_K_R) continue;  // steep from the side: out of the crew's arc
    // An attacker near the level of the target counts for both sides whichever crew reacts.
    // Otherwise odd-numbered crews cover above and even-numbered ones cover below, with y = 0
    // belonging to below.
    if (r < FIRE_K_R)
      sides |= 3;
    else if (local.y > 0.0f && (i & 1))
      sides |= 1;
    else if (local.y <= 0.0f && !(i & 1))
      sides |= 2;
  }
  return sides;
}

}  // namespace

// The slot number comes from the object's distance from the start of the pool, so obj must be a
// pool object.
FlightModel* launch_flight_model(const WorldObject* obj) {
  const int32_t i = (int32_t)(obj - obj_pool_slot(0));
  return i >= 0 && i < OBJ_POOL_SIZE ? &s_launch_models[i] : nullptr;
}

// Returns the divisor that fire_hit_damage applies, not a multiplier. Up to an age of reload /
// FIRE_K_AGE it is 1; past that it follows the square of the age. For guns, reload serves as this
// range scale, while their cooldown comes from refire.
float fire_gun_falloff(float age, float reload) {
  const float a = reload / FIRE_K_AGE;
  if (!(a > 0.0f) || !(age > a)) return 1.0f;
  const float k = age / a - FIRE_K_FALL;
  const float f = k * k;
  return f < FIRE_MIN_DIVISOR ? FIRE_MIN_DIVISOR : f;
}

// The divisor is doubled, so f = 0.5 gives full damage and f = 1 gives half. A launcher damage of
// 60 is 60 for a missile (f = 0.5), 30 for a fresh gun shot (f = 1) and 15 at f = 2. The negated
// test also catches NaN.
int32_t fire_hit_damage(int32_t damage, float f) {
  if (!(f >= FIRE_MIN_DIVISOR)) f = FIRE_MIN_DIVISOR;
  return (int32_t)((float)damage / (2.0f * f));
}

int32_t fire_hit_impact(int32_t blast, float f) {
  float d = f - FIRE_K_BLAST;
  // Near the pole at FIRE_K_BLAST the divisor is pushed away from 0 with its sign kept. An f below
  // FIRE_K_BLAST therefore gives a negative impact for a positive blast.
  if (std::fabs(d) < FIRE_MIN_DIVISOR) d = d < 0.0f ? -FIRE_MIN_DIVISOR : FIRE_MIN_DIVISOR;
  const float v = 5.0f * (float)blast / d;
  // The limits lie just inside the int32 range, since casting a larger float would be undefined.
  return v > 2.0e9f ? 2000000000 : v < -2.0e9f ? -2000000000 : (int32_t)v;
}

// The three direction floats are ignored; the aim comes from the launcher's target, its aim_ref or
// its mounting direction. The refusals up to the build leave the launcher as it was, except that
// its target may be replaced or dropped.
int16_t launcher_fire(WorldObject* target, float, float, float, WorldObject* shooter, Launcher* l) {
  if (!l || !live(shooter)) return FIRE_NOT_NOW;
  if (g_freeze_world) return FIRE_NOT_NOW;
  if (l->flags & LAUNCHER_DISABLED) return FIRE_DISABLED;
  if (l->flags & LAUNCHER_EMPTY) return FIRE_NOT_NOW;
  if (l->cooldown > 0.0f) return FIRE_COOLING;
  const bool controlled = shooter == g_controlled_object;
  const bool boresight = controlled && g_boresight_fire;
  const int16_t rate = rate_of(l);
  // A null target keeps the one the launcher already holds. launcher_fire_rocket relies on this.
  if (target) l->target = target;
  if (!live(l->target)) l->target = nullptr;  // a target that has ended is none
  if ((l->flags & LAUNCHER_NEEDS_TARGET) && !l->target) return FIRE_NO_TARGET;

  Body* sb = shooter->body;
  const bool guided = (l->flags & LAUNCHER_GUIDED) != 0;
  float launch_speed = l->speed;
  Vec3 aim;
  // Each branch leaves aim in the shooter's axes, which sensor_cone_contains and the later
  // rotation to world axes both expect.
  if (boresight) {
    aim = default_direction(l->direction);
  } else if (!(l->flags & LAUNCHER_NO_LEAD) && l->target) {
    WorldObject* t = l->target;
    Vec3d point = t->body->position;
    if (controlled && g_subsys_aim && g_subsys_box && !g_subsys_out_of_range) {
      Vec3 off;
      // The offset is kept in the target's axes, so it must turn with the target before it is
      // added to the world position.
      mat4_rotate_dir(&off, &g_subsys_offset, &t->body->matrix);
      point.x += off.x;
      point.y += off.y;
      point.z += off.z;
    }
    // Subtracted in doubles and narrowed afterwards, so precision holds far from the world's
    // origin.
    Vec3 rel{(float)(point.x - sb->position.x), (float)(point.y - sb->position.y), (float)(point.z - sb->position.z)};
    // A guided shot steers itself, so it is sent straight at the target and keeps the launcher's
    // own speed.
    if (!guided) rel = lead_aim(l, shooter, rel, t, &launch_speed);
    mat4_unrotate_dir(&aim, &rel, &sb->matrix);
    // The shot starts at the mount and not at the craft's centre, so the line must be drawn from
    // there.
    aim = sub(aim, l->mount_offset);
  } else if (l->aim_ref) {
    const Vec3 z{l->aim_ref->m[8], l->aim_ref->m[9], l->aim_ref->m[10]};
    mat4_unrotate_dir(&aim, &z, &sb->matrix);
  } else {
    aim = default_direction(l->direction);
  }
  // A target outside the cone stops an unguided AI launcher. The player's launchers and guided
  // shots still fire, but along the mounting direction.
  if (!sensor_cone_contains(shooter, aim.x, aim.y, aim.z, l->direction, nullptr)) {
    if (!guided && !controlled) return FIRE_NO_TARGET;
    aim = default_direction(l->direction);
  }
  // While the shooter is under drive, only launchers of GROUP_DRIVE may fire.
  if (l->group != GROUP_DRIVE && (sb->flags & BODY_DRIVE)) return FIRE_DRIVE;

  // Build. The object is made first, so that a full pool refuses without a change.
  PartNode* root = nullptr;
  WorldObject* obj = obj_create_with_body(beh_turn_by_rates, &root);
  if (!obj) return FIRE_NOT_NOW;
  obj_link(obj, 0);
  sb->flags |= BODY_FIRED_AT_TARGET;
  Body* b = obj->body;
  ObjectController* c = obj->controller;
  b->target = l->target;
  obj->pitch = obj->yaw = obj->roll = 0.0f;
  c->role_bits = (shooter->controller->role_bits & SIDE_BITS_0_TO_5) | ROLE_PROJECTILE;
  const bool is_gun = (l->flags & LAUNCHER_GUN) != 0;
  if (is_gun) {
    obj_set_controller_fns(obj, obj_sync_node, vfx_streak_update);
    // A gun shot's body radius is its speed, not its size; the mesh size goes into the root part's
    // radius further down.
    b->radius = l->speed;
  } else {
    obj_set_controller_fns(obj, obj_sync_node, obj_update_parts);
  }
  c->contact_fn = projectile_on_hit;
  c->priority = 50;
  if (guided) {
    // Missile and projectile bits exclude each other. decoy_lure_missiles finds its receivers by
    // the missile bit, and projectile_on_hit uses it to trigger the target's answering fire.
    c->role_bits = (c->role_bits & ~ROLE_PROJECTILE) | ROLE_MISSILE;
    b->health = FIRE_GUIDED_HEALTH;
    c->priority = 40;
    obj->think_fn = weapon_fire;
    obj->move_fn = obj_motion_update;
    FlightModel* fm = launch_flight_model(obj);
    // The general figures come first because the launcher's own thrusts and turn rates then
    // overwrite some of them; calling this later would lose those.
    flight_model_init(fm, 24000.0f, 10.0f, 0.0f, 0.0f, 800.0f, 120.0f, 0.0f, 196000.0f);
    fm->main_thrust = l->guided_main_thrust;
    fm->manoeuvre_thrust = l->guided_side_thrust;
    fm->roll_rate = fm->roll_rate2 = l->guided_roll_rate;
    fm->pitch_rate = fm->pitch_rate2 = l->guided_pitch_rate;
    fm->yaw_rate = fm->yaw_rate2 = l->guided_yaw_rate;
    b->flight_model = fm;
    b->burn_time = FIRE_GUIDED_BURN;
    b->speed_mode = 1;
    // The shooter's target; a shooter with none sends it at the launcher's.
    b->target = live(sb->target) ? sb->target : l->target;
    if (controlled && g_subsys_aim && g_subsys_box && !g_subsys_out_of_range) b->flags |= BODY_AIMS_SUBSYSTEM;
    if (b->target && b->target == g_player_craft && g_combat_hooks.ticker_post) {
      static_assert(FIRE_WARNING_TEXT >= 0 && FIRE_WARNING_TEXT < SCR_TEXT_SLOTS);
      const char* text = g_scr_text_table[FIRE_WARNING_TEXT];
      if (text) g_combat_hooks.ticker_post(text, FIRE_WARNING_TICKS);
    }
  }
  const AiPilot* sp = obj_pilot(shooter);
  const SideLook look = side_look(sp ? sp->side : -1);

  // Orientation along the aim, up as the shooter's.
  Vec3 dir;
  mat4_rotate_dir(&dir, &aim, &sb->matrix);
  // An aim of zero length has no direction to look along, so the shooter's forward axis stands in.
  if (!(vec3_length(&dir) > 0.0f)) dir = Vec3{sb->matrix.m[8], sb->matrix.m[9], sb->matrix.m[10]};
  const Vec3 up{sb->matrix.m[4], sb->matrix.m[5], sb->matrix.m[6]};
  mat4_look_along(&dir, &up, &b->matrix);
  Vec3 muzzle;
  mat4_rotate_dir(&muzzle, &l->mount_offset, &sb->matrix);
  fx_emitter_set_source(shooter, look.muzzle, 0, muzzle);
  fx_flash_at_surface(shooter, muzzle, 20);
  b->position = Vec3d{sb->position.x + muzzle.x, sb->position.y + muzzle.y, sb->position.z + muzzle.z};
  // The matrix must carry the position from here on: the smoke test below reads it through
  // translation().
  b->matrix.m[12] = (float)b->position.x;
  b->matrix.m[13] = (float)b->position.y;
  b->matrix.m[14] = (float)b->position.z;

  Vec3 local_v{0.0f, 0.0f, launch_speed};
  // Pushes a guided shot sideways, away from the craft on the side where it is mounted. A mount on
  // the centre line goes to the negative side.
  if (guided) local_v.x = l->mount_offset.x > 0.0f ? FIRE_GUIDED_KICK : -FIRE_GUIDED_KICK;
  Vec3 v;
  mat4_rotate_dir(&v, &local_v, &b->matrix);
  v = add(v, sb->velocity);
  WorldObject* carrier = sb->orbit_body;
  // A shooter riding on a carrier passes the carrier's motion on too. Under drive that motion is
  // taken as thrust[2] along the carrier's forward axis instead of its velocity.
  if ((sb->flags & BODY_RIDES) && live(carrier)) {
    const Body* cb = carrier->body;
    if (cb->flags & BODY_DRIVE)
      v = add(v, scale(Vec3{cb->matrix.m[8], cb->matrix.m[9], cb->matrix.m[10]}, cb->thrust[2]));
    else
      v = add(v, cb->velocity);
  }
  b->velocity = v;
  b->prev_matrix = b->matrix;
  b->mass = FIRE_PROJECTILE_MASS;
  ctrl_set_slot_object(c, SLOT_SHOOTER, shooter);
  // A plain pointer into the launcher pool. The launcher can be released while the shot flies, so
  // readers must check LAUNCHER_IN_USE first, as projectile_on_hit does.
  c->slot[SLOT_LAUNCHER] = reinterpret_cast<intptr_t>(l);
  c->owner = shooter;
  root->flags |= PART_VISIBLE | PART_COLLIDABLE;
  if (l->flags & LAUNCHER_TRAIL) {
    // On a shot this flag means that it outlives its hits: projectile_on_hit reads it as lasting
    // and does not spend the shot.
    b->flags |= BODY_NO_DAMAGE;
    fx_emitter_create(obj, &b->matrix, EMIT_KIND_STREAK, EMIT_SIMULATED | EMIT_NO_INHERIT, 450, 250, 105, 32000.0f, 200,
                      180.0f);
  }
  for (int i = 0; i < 3; i++) root->shade[i] = look.shade[i];
  if (is_gun) {
    b->mass = 0.0f;
    root->flags |= PART_RAY_TESTED;
    const int32_t variant = sw_rand() % VFX_GUN_VARIANTS;
    // For a gun, look is an index into the model table, checked against its bounds. For any other
    // launcher the same field holds a Model pointer, so the two branches must not be merged.
    Model* m = l->look >= 0 && l->look < VFX_GUN_LOOKS ? g_gun_models[l->look][variant] : nullptr;
    if (!m) m = shot_model();
    root->model = m;
    if (m) part_attach_render(root, m, 0);
    WorldObject* view = g_view_object;
    if (view && live(view) && !(l->flags & LAUNCHER_TRAIL)) {
      Vec3 to = sub(translation(obj), translation(view));
      vec3_normalize(&to);
      const Vec3 vf{view->body->matrix.m[8], view->body->matrix.m[9], view->body->matrix.m[10]};
      const Vec3 pf{b->matrix.m[8], b->matrix.m[9], b->matrix.m[10]};
      // The absolute values treat shots coming towards the view and going away from it alike. The
      // first cosine says how central the shot is in the view, the second how closely it flies
      // along the view line.
      g_smoke_view_a = std::fabs(vec3_dot(&to, &vf));
      g_smoke_view_b = std::fabs(vec3_dot(&pf, &vf));
      const int16_t screen = g_scene_hooks.flight_screen_state ? g_scene_hooks.flight_screen_state() : 0;
      const bool wanted =
          (controlled && screen != SMOKE_VIEW_SCREEN) || (g_smoke_view_a > g_smoke_cos && g_smoke_view_b > g_smoke_cos);
      const bool shaking = g_scene_hooks.view_is_external_camera && g_scene_hooks.view_is_external_camera(view);
      // From inside the craft smoke is left out, unless view_is_external_camera answers true for
      // the view object. The side's smoke number lies below 8, so the added bit does not disturb
      // it: 6 becomes 14.
      if (wanted && !(g_inside_view && !shaking)) fx_smoke(obj, (int16_t)(look.smoke | 8));
    }
  } else {
    Model* m = reinterpret_cast<Model*>(l->look);
    root->model = m;
    if (m) part_attach_render(root, m, 0);
  }
  obj_enable_messages(obj, obj_message_handler);
  // The end of the projectile's life is a message to itself: when the queue has no room
  // for it the shot would never end, so it is not fired and the launcher tries again.
  if (l->life > 0 && !msg_post(obj->mailbox, obj->mailbox, l->life, MSG_DESTROY, 0, nullptr)) {
    obj_destroy(obj);
    return FIRE_NOT_NOW;
  }
  obj_sync_node(obj);
  // The parts get their world centres now: until its first controller pass a new object's
  // parts would sit at the origin, where the next collision pass would find them.
  coll_update_tree(obj);
  if (is_gun) {
    if (controlled) {
      g_gun_shots++;
      play(obj, FIRE_SOUND_PLAYER_GUN, FIRE_SOUND_SPREAD);
    } else {
      play(obj, FIRE_SOUND_GUN, FIRE_SOUND_SPREAD);
    }
  } else {
    if (controlled) g_missile_shots++;
    play(obj, FIRE_SOUND_MISSILE, FIRE_SOUND_SPREAD);
  }
  root->radius = coll_radius_from_mesh(root);
  // The order settles both radii. A gun keeps its speed as the body radius and a missile takes its
  // mesh size. Without a usable mesh the root gets FIRE_NO_MODEL_RADIUS, and the last line copies
  // that to a body radius still at the floor.
  if (b->radius <= FIRE_K_FLOOR) b->radius = root->radius;
  if (root->radius <= FIRE_K_FLOOR) root->radius = FIRE_NO_MODEL_RADIUS;
  if (b->radius <= FIRE_K_FLOOR) b->radius = root->radius;
  // This points into the launcher itself, so it holds good only as long as the launcher does.
  c->slot[SLOT_HOME] = reinterpret_cast<intptr_t>(&l->mount_offset);
  // Called once the shot is complete, so the callback can override anything set above. The same
  // pointer also identifies the launcher's kind in last_ready_with.
  if (l->spawn_fn) l->spawn_fn(l, obj);

  // Cooldown and clip.
  const float f = (float)rate;
  if (is_gun) {
    // A higher rate shortens the wait. With a refire of 20 and FIRE_K_RATE at 100, a rate of 100
    // gives 20 ticks and a rate of 50 gives 40.
    l->cooldown = l->refire * FIRE_K_RATE / f;
    if (controlled) {
      if (boresight) l->cooldown *= FIRE_K_BORESIGHT;
      if (l->system) l->system->shots++;
    }
    if (l->flags & LAUNCHER_CHARGE) {
      l->charge -= 1.0f;
      if (l->charge <= 0.0f) l->flags |= LAUNCHER_EMPTY;
    }
  } else {
    l->clip_shots--;
    if (l->clip_shots >= 1) {
      l->cooldown = l->refire * FIRE_K_RATE / f;
    } else {
      // The test comes before the decrement. With one spare clip left, the count drops to 0 and
      // the clip is refilled; with none left, the launcher is marked empty, the count goes to -1
      // and no new cooldown starts.
      if (l->spare_clips <= 0) l->flags |= LAUNCHER_EMPTY;
      l->spare_clips--;
      if (!(l->flags & LAUNCHER_EMPTY)) {
        l->clip_shots = l->clip_size;
        l->cooldown = l->reload * FIRE_K_RATE / f;
      }
    }
    if (controlled) l->cooldown /= FIRE_K_PLAYER;
  }
  // launchers_autofire gives this bit back when the cooldown runs out. An emptied launcher does
  // not get it back there.
  l->flags &= ~(uint32_t)LAUNCHER_READY;
  if (g_auto_next_target && controlled) contacts_target_next_enemy();
  contacts_flash_contact(shooter);
  if (g_world_hooks.director_trigger)
    g_world_hooks.director_trigger(shooter, l->target, is_gun ? DIRECTOR_GUN : DIRECTOR_MISSILE);
  return FIRE_OK;
}

int16_t launcher_fire_forced(WorldObject* target, float dx, float dy, float dz, WorldObject* shooter, Launcher* l) {
  g_forced_fire = 255;
  const int16_t r = launcher_fire(target, dx, dy, dz, shooter, l);
  g_forced_fire = 0;
  return r;
}

namespace {

Launcher* last_ready_with(WorldObject* shooter, LaunchSpawnFn spawn) {
  if (!live(shooter)) return nullptr;
  Launcher* found = nullptr;
  int32_t guard = LAUNCHER_POOL_SIZE;
  // The last match in the list wins. The guard bounds the walk by the pool size, so a list linked
  // into a ring cannot hang the game.
  for (Launcher* l = shooter->body->launchers; l && guard-- > 0; l = l->next)
    if ((l->flags & LAUNCHER_READY) && l->spawn_fn == spawn) found = l;
  return found;
}

Vec3 offset_between(const WorldObject* from, const WorldObject* to) {
  return Vec3{(float)(to->body->position.x - from->body->position.x),
              (float)(to->body->position.y - from->body->position.y),
              (float)(to->body->position.z - from->body->position.z)};
}

}  // namespace

Launcher* launcher_fire_guided(WorldObject* shooter, WorldObject* target) {
  Launcher* l = last_ready_with(shooter, launch_cb_guided);
  if (!l) return nullptr;
  const Vec3 d = live(target) ? offset_between(shooter, target) : Vec3{};
  // The result is not looked at: a returned launcher means that a ready one was found, not that a
  // shot left.
  launcher_fire(target, d.x, d.y, d.z, shooter, l);
  if (g_world_hooks.log_event) {
    const AiPilot* p = obj_pilot(shooter);
    g_world_hooks.log_event(LOG_EVENT_GUIDED, p && p->name ? p->name : "", nullptr);
  }
  return l;
}

Launcher* launcher_fire_rocket(WorldObject* shooter) {
  Launcher* l = last_ready_with(shooter, launch_cb_rocket);
  if (!l) return nullptr;
  launcher_fire(nullptr, 0.0f, 0.0f, 0.0f, shooter, l);
  return l;
}

// Runs the cooldowns of the whole list and lets at most one gun try to fire per call. Without an
// owner, for the controlled object, or with no live nearest object marked ROLE_AUTO_TARGET, only
// the cooldowns run. A launcher whose cooldown ends in this call can fire at the next one at the
// earliest.
void launchers_autofire(Launcher* list, WorldObject* owner) {
  bool armed = false;
  WorldObject* target = nullptr;
  Vec3 world{}, local{};
  if (owner && live(owner) && owner != g_controlled_object && live(owner->controller->nearest)) {
    target = owner->controller->nearest;
    armed = (target->controller->role_bits & ROLE_AUTO_TARGET) != 0;
    if (armed) {
      world = offset_between(owner, target);
      mat4_unrotate_dir(&local, &world, &owner->body->matrix);
    }
  }
  int32_t guard = LAUNCHER_POOL_SIZE;
  for (Launcher* l = list; l && guard-- > 0; l = l->next) {
    if (l->cooldown > 0.0f) {
      l->cooldown -= (float)g_frame_ticks;
      // A remainder under one tick counts as finished: 3.5 less 3 ticks leaves 0.5, which becomes
      // 0 and makes the launcher ready.
      if (l->cooldown < 1.0f) {
        l->cooldown = 0.0f;
        if (!(l->flags & (LAUNCHER_DISABLED | LAUNCHER_EMPTY))) l->flags |= LAUNCHER_READY;
      }
    } else if ((l->flags & LAUNCHER_GUN) && armed) {
      if (sensor_cone_contains(owner, local.x, local.y, local.z, l->direction, l)) {
        launcher_fire(target, world.x, world.y, world.z, owner, l);
        // Cleared whether or not the shot was accepted, so no second gun tries in this call.
        armed = false;
      }
    }
  }
}

void launchers_cool_down(Launcher* list) { launchers_autofire(list, nullptr); }

void launcher_noop() {}

void launcher_fire_retaliation(WorldObject* obj, WorldObject* attacker) {
  if (!live(obj) || !live(attacker)) return;
  Launcher* found = nullptr;
  int32_t guard = LAUNCHER_POOL_SIZE;
  for (Launcher* l = obj->body->launchers; l && guard-- > 0; l = l->next)
    if (l->group == GROUP_POINT_DEFENCE && (l->flags & LAUNCHER_READY)) found = l;
  if (!found) {
    // With nothing ready the pilot loses the bit that projectile_on_hit tests, so later missiles
    // draw no answer while it stays clear.
    if (AiPilot* p = obj_pilot(obj)) p->flags &= ~(uint32_t)PILOT_ROCKET_POD;
    return;
  }
  const Vec3 d = offset_between(obj, attacker);
  launcher_fire(attacker, d.x, d.y, d.z, obj, found);
}

void projectile_on_hit(WorldObject* proj, PartNode*, WorldObject* target, PartNode* target_part, int16_t* handled,
                       Vec3* point) {
  // Another handler may have dealt with this contact already. Once claimed it stays claimed, even
  // if one of the tests below gives up.
  if (!handled || *handled == 1) return;
  *handled = 1;
  if (!live(proj) || !live(target)) return;
  ObjectController* pc = proj->controller;
  // A shot lands once. The narrow phase reports every part of the target that the shot
  // reaches in one pass; the first report spends the shot (its part stops colliding), and
  // later ones would hit, damage and count again before its end is delivered.
  if (pc->root && !(pc->root->flags & PART_COLLIDABLE)) return;
  WorldObject* shooter = ctrl_slot_object(pc, SLOT_SHOOTER);
  // The shooter may have ended during the flight. The shot still does damage then, but without a
  // shooter to name.
  if (!live(shooter)) shooter = nullptr;
  Launcher* l = reinterpret_cast<Launcher*>(pc->slot[SLOT_LAUNCHER]);
  if (l && !(l->flags & LAUNCHER_IN_USE)) l = nullptr;  // its craft has ended since
  const Vec3 contact = point ? *point : translation(proj);
  const Vec3 rel = sub(contact, translation(target));
  HitInfo hit{};
  hit.part = target_part;
  hit.offset = rel;
  hit.hitter_velocity = proj->body->velocity;
  hit.hitter_mass = proj->body->mass;
  hit.hitter = shooter;

  AiPilot* tp = obj_pilot(target);
  // The answering rocket is aimed at the missile, not at the craft that fired it.
  if ((pc->role_bits & ROLE_MISSILE) && tp && (tp->flags & PILOT_ROCKET_POD)) launcher_fire_retaliation(target, proj);

  WorldObject* attacker = shooter;
  bool marked = false;
  const bool was_gun = l && (l->flags & LAUNCHER_GUN);
  if (l) {
    // The player's hit counters are raised there, once per shot that lands (absorbed or
    // not); counting again here made the debriefing's hit ratios pass 100%.
    if (shooter && shooter == g_player_craft)
      stats_record_hit((int32_t)target->controller->slot[SLOT_STATS_SERIAL], was_gun ? 0 : 1);
    float f;
    if (was_gun) {
      // Slot 0 supplies the shot's age, so a gun hit weakens with its time in flight.
      f = fire_gun_falloff((float)pc->slot[0], l->reload);
    } else {
      f = 0.5f;
      // For a shot that is not from a gun, the shot itself counts as the attacker: crews must be
      // aiming at it to absorb it, and it becomes the target's recorded attacker. Against the
      // player's craft, marked spares the crews that test and the roll.
      attacker = proj;
      marked = target == g_player_craft;
    }
    hit.damage = fire_hit_damage(l->damage, f);
    hit.impact_value = fire_hit_impact(l->blast_damage, f);
  } else if (AiPilot* pp = obj_pilot(proj)) {
    hit.damage = pp->max_hull;
    hit.impact_value = (int32_t)((float)pp->armour * FIRE_K_EJECT);
  } else {
    hit.damage = 40;
    hit.impact_value = 60;
  }
  if (tp) {
    const uint32_t mask = ai_enemy_mask(target);
    const uint32_t reject =
        target == g_player_craft ? ROLE_PROJECTILE : (target->controller->role_bits & ROLE_SIDES) | ROLE_PROJECTILE;
    // Must come before crews_absorb, which counts an unmarked hit only for turrets whose chosen
    // target is the attacker.
    for (int16_t s = 0; s < AI_TURRETS; s++) turret_select_target(target, s, mask, reject);
  }
  int32_t sides = crews_absorb(target, attacker, marked);
  bool absorbed = sides != 0;
  // The order decides: BODY_NO_DAMAGE is tested afterwards, so it absorbs even for an object
  // marked as one that does not absorb. On the player's craft it ends the shot with no flash,
  // sound or spin.
  if (target->flags & OBJ_NEVER_ABSORBS) absorbed = false;
  if (target->body->flags & BODY_NO_DAMAGE) {
    absorbed = true;
    if (target == g_player_craft) {
      spend(proj);
      return;
    }
  }
  if (!absorbed && attacker) {
    ObjectController* tc = target->controller;
    // Damage adds up while the attacker stays the same and starts afresh with a new one: 30 and 20
    // from one attacker make 50, then 10 from another leaves 10.
    if (tc->target == attacker)
      tc->target_aux += hit.damage;
    else
      tc->target_aux = hit.damage;
    tc->target = attacker;
  }
  fx_flash_at_surface(target, rel, 80);
  const bool lasting = (proj->body->flags & BODY_NO_DAMAGE) != 0;
  if (absorbed) {
    int32_t volume = 0, pan = 0;
    Vec3 direction{};
    snd_volume_pan(target, &volume, &pan, &direction);
    snd_play_id(FIRE_SOUND_ABSORB, volume, 0, pan, 0);
    if (target == g_controlled_object && g_world_hooks.set_clear_colour) g_world_hooks.set_clear_colour(0x7F);
    if (target == g_player_craft) {
      if (target == g_controlled_object || (sides & 1)) count_ship_system(SHIP_SYSTEM_UPPER);
      if (sides & 2) count_ship_system(SHIP_SYSTEM_LOWER);
    }
    fx_emitter_set_source(target, 9, (int32_t)((float)hit.damage * FIRE_K_SPARK), rel);
    // A lasting shot that is absorbed keeps its collisions, whereas one that lands loses them
    // below.
    if (!lasting) spend(proj);
    post_spin(proj, target, rel, FIRE_ABSORB_SPIN);
    return;
  }
  if (!lasting)
    spend(proj);
  else if (proj->controller->root)
    proj->controller->root->flags &= ~(uint32_t)PART_COLLIDABLE;
  post_spin(proj, target, rel, FIRE_HIT_SPIN);
  // No hull is lost here. The target takes the damage when this message reaches it after the
  // delay, so it may have changed or ended by then.
  msg_post(proj->mailbox, target->mailbox, FIRE_HIT_DELAY, MSG_COLLISION, (int32_t)sizeof hit, &hit);
}

// Places the object ahead of src and off to one side, by side times a share of the radius. It
// posts no MSG_DESTROY to itself and fills no shooter or launcher slot, unlike launcher_fire.
WorldObject* spawn_ejected_object(WorldObject* src, int16_t side, intptr_t home_value) {
  if (!live(src)) return nullptr;
  PartNode* root = nullptr;
  WorldObject* obj = obj_create_with_body(obj_motion_update, &root);
  if (!obj) return nullptr;
  obj_link(obj, 0);
  Body* b = obj->body;
  ObjectController* c = obj->controller;
  const Body* sb = src->body;
  obj_set_controller_fns(obj, obj_sync_node, vfx_streak_update);
  c->contact_fn = projectile_on_hit;
  const Vec3 fwd{sb->matrix.m[8], sb->matrix.m[9], sb->matrix.m[10]};
  const Vec3 xaxis{sb->matrix.m[0], sb->matrix.m[1], sb->matrix.m[2]};
  // The source's own velocity is not added, so the object's speed is the same however fast the
  // craft flies.
  b->velocity = scale(fwd, FIRE_K_EJECT_SPEED);
  b->matrix = sb->matrix;
  const float across = sb->radius * (float)side * FIRE_K_SIDE, along = sb->radius - FIRE_K_FWD;
  b->position =
      Vec3d{sb->position.x + xaxis.x * across + fwd.x * along, sb->position.y + xaxis.y * across + fwd.y * along,
            sb->position.z + xaxis.z * across + fwd.z * along};
  b->matrix.m[12] = (float)b->position.x;
  b->matrix.m[13] = (float)b->position.y;
  b->matrix.m[14] = (float)b->position.z;
  b->mass = 0.5f;
  b->prev_matrix = b->matrix;
  root->flags |= PART_VISIBLE | PART_COLLIDABLE;
  for (int i = 0; i < 3; i++) root->shade[i] = k_eject_look[i];
  Model* m = g_gun_models[0][0] ? g_gun_models[0][0] : shot_model();
  root->model = m;
  if (m) part_attach_render(root, m, 0);
  obj_enable_messages(obj, obj_message_handler);
  c->slot[SLOT_HOME] = home_value;
  FlightModel* fm = launch_flight_model(obj);
  flight_model_init(fm, 24000.0f, 0.0f, 0.0f, 0.0f, 800.0f, 120.0f, 0.0f, 196000.0f);
  fm->counter = 0;
  b->flight_model = fm;
  root->radius = coll_radius_from_mesh(root);
  b->radius = root->radius / WEAPON_K_IMPACT;
  coll_update_tree(obj);
  fx_emitter_create(obj, nullptr, EMIT_KIND_PLAIN, 0, 250, 0, 200, 2000.0f, 50, 45.0f);
  return obj;
}

void decoy_lure_missiles(WorldObject* decoy, WorldObject* guarded) {
  if (!live(decoy) || !live(guarded)) return;
  const Vec3 d = offset_between(decoy, guarded);
  float radii = guarded->body->radius - FIRE_K_LURE;
  if (!(radii >= 1.0f)) radii = 1.0f;  // a guarded craft without a radius counts in units
  const float x = vec3_length(&d) / radii;
  // Within FIRE_K_NEAR radii the lure works every time. Beyond that it must beat one roll of 0..6:
  // an excess of 2.5 fails on 0, 1 and 2, and an excess above 6 fails on every roll. The one roll
  // decides for all missiles together.
  if (x > FIRE_K_NEAR && x - FIRE_K_NEAR > (float)(sw_rand() % 7)) return;
  RetargetRecord r{decoy, guarded};
  // The list is a ring closed by g_world_objects itself, so the walk ends on returning there. What
  // each missile is chasing is not tested here; the record names both the decoy and the guarded
  // craft.
  for (WorldObject* o = g_world_objects.next; o != &g_world_objects; o = o->next)
    if (o->controller && (o->controller->role_bits & ROLE_MISSILE) && o->mailbox)
      msg_post(decoy->mailbox, o->mailbox, 0, MSG_RETARGET, (int32_t)sizeof r, &r);
}
