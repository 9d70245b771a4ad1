// The mission commands that place objects and set them moving: coordinate modes,
// positions (absolute, relative to an object, beside one, at random, from a list),
// velocities, headings and orientations, and the jump-out effect (see flow/cmd_world.h).
#include <cstdio>

#include "ai/pilot.h"
#include "ai/placement.h"
#include "app/dbg.h"
#include "cockpit/vector.h"
#include "flow/cmd_world.h"
#include "flow/director.h"
#include "flow/settings.h"
#include "flow/spawn.h"
#include "gfx/random.h"
#include "math/mat4.h"
#include "scene/cam.h"
#include "scene/particle.h"
#include "scene/scene.h"
#include "script/commands.h"
#include "script/cond.h"
#include "script/hooks.h"
#include "script/keywords.h"
#include "script/readers.h"
#include "ui/widget.h"
#include "world/movers.h"
#include "world/msg.h"
#include "world/part.h"
#include "world/step.h"

// Places mission objects in the world and sets their velocity, heading and spin, along with a few
// screen and cockpit effects. A handler takes its operands from the ScrExec cursor in script order
// and, in general, reads them before it tests whether the objects exist. cmd_absolute_coords and
// cmd_relative_to leave a mode and a reference object behind in globals, which cmd_set_velocity
// reads later. Positions given as script coordinates go through place_converted; those worked out
// from other objects go straight to obj_set_position, followed by a node sync or an orbit binding.
// place_register_commands must run before a script can reach these handlers.
uint8_t g_cockpit_option_enabled;
uint8_t g_cockpit_option_on;

namespace {
constexpr uint32_t JUMP_EMIT_FLAGS = EMIT_SIMULATED | EMIT_MESH_BAND;
constexpr int16_t JUMP_EMIT_LIFE = 100;
constexpr int32_t PLACE_RANDOM_SPREAD = 1000, PLACE_RANDOM_SHIFT = 500;  // rand() % 1000 - 500 per axis

float arg_number(ScrExec* x) { return scr_arg_number(&x->cursor); }

// Reads the translation out of the body's matrix, elements 12 to 14, so the object must have a
// body.
Vec3 position_of(const WorldObject* o) {
  return Vec3{o->body->matrix.m[12], o->body->matrix.m[13], o->body->matrix.m[14]};
}

// The conversion rewrites the three coordinates in place, so it has to come before
// obj_set_position; scr_settle then works on the object at its new position.
void place_converted(WorldObject* o, float px, float py, float pz) {
  px = scr_hold(px), py = scr_hold(py), pz = scr_hold(pz);
  scr_to_world_coords(&px, &py, &pz);
  obj_set_position(o, scr_hold(px), scr_hold(py), scr_hold(pz));
  scr_settle(o);
}

// 122 camera_shot object mode keyword ticks: the director shows the object with the
// keyword's camera routine for that many ticks, accepting nothing else meanwhile. The
// mode number is read and kept out of the shot (the event's other object is none).
void cmd_camera_shot(ScrExec* x) {
  WorldObject* o = scr_arg_object_named(x).obj;
  scr_hold(arg_number(x));
  const int32_t kind = scr_arg_keyword(&x->cursor, KW_FOLLOW_FIRST, KW_FOLLOW_LAST);
  const float ticks = arg_number(x);
  if (!o || !o->body) return;
  g_camera_shot_routine = k_follower_routines[kind];
  g_camera_shot_ticks = (int32_t)ticks;
  camera_inside_view();
  g_director_shot = 255;
  director_trigger(o, nullptr, DIRECTOR_EVENT_SHOT);
  g_director_locked = 255;
}

void cmd_absolute_coords(ScrExec*) { g_scr_absolute = 0xFF; }

// Relative mode is switched on even when the name holds no object; the reference object chosen
// earlier then stays in force.
void cmd_relative_to(ScrExec* x) {
  WorldObject* o = scr_arg_object_named(x).obj;
  g_scr_absolute = 0;
  if (o) g_scr_reference_object = o;
}

void cmd_set_detail_ranges(ScrExec* x) {
  g_lod_null_size = arg_number(x);
  g_lod_full_size = arg_number(x);
  // Without c the hysteresis stays as it is.
  ScriptCell* const before = x->cursor;
  // An unmoved cursor is what tells an omitted c from a written 0, since the returned number alone
  // could not.
  const float c = scr_arg_opt_number(&x->cursor);
  if (x->cursor != before) g_lod_hysteresis = c;
}

void cmd_place(ScrExec* x) {
  ScriptSymbol* s = scr_arg_opt_data(&x->cursor);
  // s is dereferenced right below, so this relies on scr_arg_expected not returning.
  if (!s) scr_arg_expected(x->cursor, SCR_STOP_NO_OPERAND, "an object or shape name");
  // A symbol that is both an object and a shape is treated as an object; this branch takes pure
  // shapes only, with two coordinates instead of three.
  if (!(s->type & SCR_TYPE_OBJECT) && (s->type & SCR_TYPE_SHAPE)) {
    // A vector shape: its node's position in map units, y turned down the screen.
    const float sx = arg_number(x), sy = arg_number(x);
    if (VectorNode* n = vec_symbol_shape(s)) {
      n->x = sx;
      n->y = -sy;
    }
    return;
  }
  float px = arg_number(x), py = arg_number(x), pz = arg_number(x);
  WorldObject* o = scr_symbol_object(s);
  if (o && (o->flags & OBJ_IN_USE) && o->body) place_converted(o, px, py, pz);
}

void cmd_pose_in_frame_of(ScrExec* x) {
  WorldObject* a = scr_arg_object_named(x).obj;
  WorldObject* b = scr_arg_object_named(x).obj;
  if (!a || !b) return;
  const Mat4& frame = b->body->matrix;
  // Position and velocity are copied before the multiply, because position_of reads the same
  // matrix that the multiply changes.
  Vec3 p = position_of(a), v = a->body->velocity, out;
  mat4_postmultiply(&a->body->matrix, &frame);
  mat4_rotate_dir(&out, &p, &frame);
  obj_set_position(a, out.x, out.y, out.z);
  mat4_rotate_dir(&a->body->velocity, &v, &frame);
  obj_sync_node(a);
}

// Puts a to the side of b as seen along the line from b to c. The cross product with the up axis
// gives a horizontal direction at right angles to that line, and a goes along it from b's centre.
void cmd_place_beside(ScrExec* x) {
  ScrObjectArg a = scr_arg_object_named(x);
  WorldObject* b = scr_arg_object_named(x).obj;
  WorldObject* c = scr_arg_object_named(x).obj;
  float h = scr_hold(arg_number(x));
  if (!scr_need_object(a) || !b || !c) return;
  Vec3 d = position_of(c), pb = position_of(b);
  d.x -= pb.x, d.y -= pb.y, d.z -= pb.z;
  const Vec3 up{0.0f, 1.0f, 0.0f};
  Vec3 n;
  vec3_cross(&d, &up, &n);
  if (!(vec3_normalize(&n) > 0.0f)) n = Vec3{1.0f, 0.0f, 0.0f};  // c straight above or below b
  float r = b->body->radius;
  // A planet's radius is divided by g_radius_scale to get back the unscaled size; the test above
  // zero also keeps the division valid.
  if ((b->controller->role_bits & ROLE_PLANET) && g_radius_scale > 0.0f) r /= g_radius_scale;
  // h is subtracted from the radius: with h = 0 the object lies exactly at b's radius, and the
  // product with the unit shifts it along n from there.
  const float k = r - h * PLACE_BESIDE_UNIT;
  obj_set_position(a.obj, pb.x + n.x * k, pb.y + n.y * k, pb.z + n.z * k);
  obj_sync_node(a.obj);
}

void cmd_place_intercept(ScrExec* x) {
  WorldObject* a = scr_arg_object_named(x).obj;
  WorldObject* b = scr_arg_object_named(x).obj;
  WorldObject* c = scr_arg_object_named(x).obj;
  float d = scr_hold(arg_number(x) * SCR_UNIT);
  int32_t sw = scr_arg_opt_keyword(&x->cursor, KW_SWITCH_FIRST, KW_SWITCH_LAST);
  if (!a || !b || !c) return;
  float r = b->body->radius;
  if ((b->controller->role_bits & ROLE_PLANET) && g_radius_scale > 0.0f) r /= g_radius_scale;
  // Distances beyond these limits count from b's radius, not its centre. With r = 500, d = 200
  // becomes 700 and d = -200 becomes -700, while a d from 0 to 1 is passed on unchanged.
  if (d > 1.0f)
    d = r + d;
  else if (d < 0.0f)
    d = d - r;
  Vec3d p;
  if (sw == 1)
    intercept_point_b(&p, &a->body->matrix, b, c, d);
  else
    intercept_point(&p, &a->body->matrix, b, c, d);
  obj_set_position(a, p.x, p.y, p.z);
  scr_bind_orbit(a);
}

void cmd_formation(ScrExec* x) {
  ScrObjectArg a = scr_arg_object_named(x);
  WorldObject* leader = scr_arg_object_named(x).obj;
  float spacing = scr_hold(arg_number(x) * SCR_UNIT);
  int32_t slot = scr_trunc(scr_arg_counter(&x->cursor));
  if (!scr_need_object(a) || !leader) return;
  // The slot is limited before the narrowing cast: -3 gives 0 and 40000 gives 32767, where a bare
  // cast would turn 40000 into -25536.
  formation_place(a.obj, leader, spacing, (int16_t)(slot < 0 ? 0 : slot > INT16_MAX ? INT16_MAX : slot));
  obj_sync_node(a.obj);
}

// Only the direction of the random vector counts: it is normalised and then stretched to d, so the
// object lands at that distance in a random direction. Three zeros have no direction and fall back
// to the z axis.
void cmd_place_random(ScrExec* x) {
  WorldObject* o = scr_arg_object_named(x).obj;
  float d = scr_hold(arg_number(x) * SCR_UNIT);
  if (!o) return;
  Vec3 dir;
  dir.x = (float)(sw_rand() % PLACE_RANDOM_SPREAD - PLACE_RANDOM_SHIFT);
  dir.y = (float)(sw_rand() % PLACE_RANDOM_SPREAD - PLACE_RANDOM_SHIFT);
  dir.z = (float)(sw_rand() % PLACE_RANDOM_SPREAD - PLACE_RANDOM_SHIFT);
  if (!(vec3_normalize(&dir) > 0.0f)) dir = Vec3{0.0f, 0.0f, 1.0f};
  place_converted(o, dir.x * d, dir.y * d, dir.z * d);
}

void cmd_place_from_list(ScrExec* x) {
  int32_t k = scr_trunc(scr_arg_counter(&x->cursor));
  WorldObject* o = scr_arg_object_named(x).obj;
  float t[3] = {0.0f, 0.0f, 0.0f};
  // The (k+1)-th triple; a list used up places at (0, 0, 0). The rest of the line is
  // stepped over by the interpreter.
  for (int32_t i = 0; i <= k; i++) {
    bool whole = true;
    for (float& v : t) {
      ScriptCell* before = x->cursor;
      v = scr_arg_opt_number(&x->cursor) * SCR_UNIT;
      // A missing number leaves the cursor where it was, so a triple cut short counts as the end
      // of the list too.
      if (x->cursor == before) whole = false;
    }
    if (!whole) {
      t[0] = t[1] = t[2] = 0.0f;
      break;
    }
  }
  if (o) place_converted(o, t[0], t[1], t[2]);
}

void cmd_place_relative(ScrExec* x) {
  ScrObjectArg a = scr_arg_object_named(x);
  WorldObject* ref = scr_arg_object_named(x).obj;
  if (!ref) {
    // The object has nothing to be placed by: it goes, and the rest of the line is skipped.
    if (a.obj) msg_post(a.obj->mailbox, a.obj->mailbox, 0, MSG_DESTROY, 0, nullptr);
    return;
  }
  // Braced initialisers are evaluated left to right, so the operands are read in the order x, y,
  // z; as plain function arguments their order would not be fixed.
  Vec3 off = scr_hold(Vec3{arg_number(x) * SCR_UNIT, arg_number(x) * SCR_UNIT, arg_number(x) * SCR_UNIT});
  Vec3 vel = scr_hold(Vec3{scr_arg_opt_number(&x->cursor) * SCR_UNIT, scr_arg_opt_number(&x->cursor) * SCR_UNIT,
                           scr_arg_opt_number(&x->cursor) * SCR_UNIT});
  int32_t sw = scr_arg_opt_keyword(&x->cursor, KW_SWITCH_FIRST, KW_SWITCH_LAST);
  if (!scr_need_object(a)) return;
  WorldObject* o = a.obj;
  const Mat4& m = ref->body->matrix;
  Vec3 w;
  // The offset is given along ref's axes, so it is turned into world directions before ref's
  // position is added. The velocity operands get the same treatment below and are added to ref's
  // own velocity.
  mat4_rotate_dir(&w, &off, &m);
  const Vec3d& rp = ref->body->position;
  obj_set_position(o, rp.x + w.x, rp.y + w.y, rp.z + w.z);
  ctrl_set_slot_object(o->controller, SLOT_SHOOTER, ref);
  scr_bind_orbit(o);
  mat4_rotate_dir(&w, &vel, &m);
  o->body->velocity = Vec3{ref->body->velocity.x + w.x, ref->body->velocity.y + w.y, ref->body->velocity.z + w.z};
  // Unless the switch is off, ref becomes the owner for a limited time: the object posts itself a
  // delayed MSG_UNLINKED that names ref.
  if (sw != 1) {
    o->controller->owner = ref;
    msg_post(o->mailbox, o->mailbox, PLACE_RELATIVE_UNPAIR_TICKS, MSG_UNLINKED, (int32_t)sizeof ref, &ref);
  }
}

// In relative mode the reference object's velocity is added: operands (0, 0, 10) with a reference
// moving at (0, 0, 50) give (0, 0, 60). The speed field is set from the result so that both agree.
void cmd_set_velocity(ScrExec* x) {
  WorldObject* o = scr_arg_object_named(x).obj;
  Vec3 v = scr_hold(Vec3{arg_number(x), arg_number(x), arg_number(x)});
  if (!o) return;
  const WorldObject* ref = g_scr_reference_object;
  // The reference was stored by an earlier command and may have gone out of use since, so it is
  // tested again here; if it fails, the velocity is taken as absolute.
  if (!g_scr_absolute && ref && (ref->flags & OBJ_IN_USE) && ref->body) {
    v.x += ref->body->velocity.x, v.y += ref->body->velocity.y, v.z += ref->body->velocity.z;
  }
  o->body->velocity = v;
  o->body->speed = vec3_length(&v);
}

void cmd_head_for(ScrExec* x) {
  WorldObject* a = scr_arg_object_named(x).obj;
  WorldObject* b = scr_arg_object_named(x).obj;
  float speed = scr_hold(arg_number(x) * SCR_UNIT);
  int32_t sw = scr_arg_opt_keyword(&x->cursor, KW_SWITCH_FIRST, KW_SWITCH_LAST);
  if (!a || !b || a == b) return;
  Vec3 d = position_of(b), pa = position_of(a);
  d.x -= pa.x, d.y -= pa.y, d.z -= pa.z;
  // Two objects at the same point give no direction, so a keeps its heading and motion.
  if (!(vec3_normalize(&d) > 0.0f)) return;
  mat4_look_along(&d, nullptr, &a->body->matrix);
  Body* body = a->body;
  // With the switch on, the speed becomes a thrust and a set speed for the drive to work towards;
  // otherwise the velocity is set at once along the new heading.
  if (sw == 0) {
    body->thrust[2] = speed;
    body->set_speed = speed;
    body->flags |= BODY_DRIVE;
  } else {
    body->velocity = Vec3{d.x * speed, d.y * speed, d.z * speed};
  }
  // In the drive case the velocity has not changed yet, so this records the present speed, not the
  // requested one.
  body->speed = vec3_length(&body->velocity);
  obj_sync_node(a);
}

void cmd_set_orientation(ScrExec* x) {
  ScrObjectArg a = scr_arg_object_named(x);
  float yaw = arg_number(x), pitch = arg_number(x), roll = arg_number(x);
  // The optional rates come in a different order from the angles: p is yaw, q is roll and r is
  // pitch.
  float p = scr_arg_opt_number(&x->cursor), q = scr_arg_opt_number(&x->cursor), r = scr_arg_opt_number(&x->cursor);
  if (!scr_need_object(a)) return;
  WorldObject* o = a.obj;
  // Rotations about different axes do not commute, so the order roll, pitch, yaw is part of the
  // result and must be kept.
  mat4_rotate_z(roll, &o->body->matrix);
  mat4_rotate_x(pitch, &o->body->matrix);
  mat4_rotate_y(yaw, &o->body->matrix);
  o->roll = q, o->yaw = p, o->pitch = r;
  o->body->angular_rates[2] = q;
  o->body->angular_rates[1] = p;
  o->body->angular_rates[0] = r;
  obj_sync_node(o);
}

void cmd_jump_out_effect(ScrExec* x) {
  WorldObject* o = scr_arg_object_named(x).obj;
  int32_t t = scr_trunc(arg_number(x));
  if (!o || !obj_pilot(o)) return;
  o->body->flags |= BODY_BRAKING;
  uint32_t flags = JUMP_EMIT_FLAGS;
  int16_t life = JUMP_EMIT_LIFE;
  // A t of 1 or more sets both the emitter's life and the delay of the message; a smaller t keeps
  // the default life and posts none. Only the life is limited to 16 bits: for t = 40000 it is
  // 32767, while the message still waits 40000 ticks.
  if (t >= 1) {
    msg_post(o->mailbox, o->mailbox, t, MSG_ENABLE_ATTACH_POINT_CLEAR, 0, nullptr);
    flags |= EMIT_TIMED;
    life = (int16_t)(t > INT16_MAX ? INT16_MAX : t);
  }
  if (PartNode* part = fx_emitter_create(o, nullptr, EMIT_KIND_STREAK, flags, life, 220, 150, 10000.0f, 180, 5.0f))
    fx_ramp_two(part->emitter, 190, 200, 255, 190, 200, 255);
  // The player's own craft also gets the display jitter, and its thrust is cut on the three axes.
  if (o == g_player_craft) {
    g_ui_jitter_ticks = JUMP_OUT_JITTER_TICKS;
    o->body->thrust[0] = o->body->thrust[1] = o->body->thrust[2] = 0.0f;
  }
}

// The option is enabled whatever the switch says; only on also turns it on.
void cmd_enable_cockpit_option(ScrExec* x) {
  int32_t sw = scr_arg_opt_keyword(&x->cursor, KW_SWITCH_FIRST, KW_SWITCH_LAST);
  g_cockpit_option_enabled = 0xFF;
  if (sw == 0) g_cockpit_option_on = 0xFF;
}
}  // namespace

// The handlers are local to this unit, so a command can be run only through its entry here; a new
// handler needs its own line.
void place_register_commands() {
  scr_set_command(OP_ABSOLUTE_COORDS, cmd_absolute_coords);
  scr_set_command(OP_RELATIVE_TO, cmd_relative_to);
  scr_set_command(OP_SET_DETAIL_RANGES, cmd_set_detail_ranges);
  scr_set_command(OP_PLACE, cmd_place);
  scr_set_command(OP_POSE_IN_FRAME_OF, cmd_pose_in_frame_of);
  scr_set_command(OP_PLACE_BESIDE, cmd_place_beside);
  scr_set_command(OP_PLACE_RANDOM, cmd_place_random);
  scr_set_command(OP_PLACE_INTERCEPT, cmd_place_intercept);
  scr_set_command(OP_FORMATION, cmd_formation);
  scr_set_command(OP_PLACE_FROM_LIST, cmd_place_from_list);
  scr_set_command(OP_PLACE_RELATIVE, cmd_place_relative);
  scr_set_command(OP_SET_VELOCITY, cmd_set_velocity);
  scr_set_command(OP_HEAD_FOR, cmd_head_for);
  scr_set_command(OP_SET_ORIENTATION, cmd_set_orientation);
  scr_set_command(OP_JUMP_OUT_EFFECT, cmd_jump_out_effect);
  scr_set_command(OP_ENABLE_COCKPIT_OPTION, cmd_enable_cockpit_option);
  scr_set_command(OP_CAMERA_SHOT, cmd_camera_shot);
}
