// The world fills the entries of the lower modules' hook tables that it provides.
#include "world/register.h"

#include "audio/sound.h"
#include "script/hooks.h"
#include "ui/widget.h"
#include "world/galaxy.h"
#include "world/hooks.h"
#include "world/obj.h"
#include "world/shipsys.h"
#include "world/tracked.h"

namespace {

WorldObject* world_next(WorldObject* after) {
  WorldObject* o = after ? after->next : g_world_objects.next;
  return o && o != &g_world_objects ? o : nullptr;
}

WorldObject* parked_head() { return g_parked_objects.next != &g_parked_objects ? g_parked_objects.next : nullptr; }

// What the script conditions read of an object; the pilot's fields stay 0 until the AI
// fills its part.
bool object_view(WorldObject* obj, ScrObjectView* out) {
  if (!obj || !(obj->flags & OBJ_IN_USE) || !obj->body || !obj->controller) return false;
  const Body* b = obj->body;
  const ObjectController* c = obj->controller;
  *out = ScrObjectView{};
  out->flags = obj->flags;
  out->star_system = obj->system;
  out->side_role = c->role_bits;
  out->controller_flags = c->flags;
  out->controller_target = c->target;
  out->shooter = ctrl_slot_object(c, SLOT_SHOOTER);
  out->position = b->position;
  out->forward = Vec3{c->render_matrix.m[8], c->render_matrix.m[9], c->render_matrix.m[10]};
  out->velocity = b->velocity;
  out->body_flags = b->flags;
  out->radius = b->radius;
  out->altitude = b->altitude;
  out->main_thrust = b->thrust[2];
  out->health_percent = b->health;
  out->launcher_count = b->launcher_count;
  out->body_target = b->target;
  out->has_pilot = b->pilot != nullptr;
  // The pilot's fields come from the AI, which owns the pilot records.
  if (out->has_pilot) {
    if (g_world_hooks.pilot_class) out->pilot_class = g_world_hooks.pilot_class(obj);
    if (g_world_hooks.pilot_side) out->pilot_side = g_world_hooks.pilot_side(obj);
    if (g_world_hooks.pilot_group) out->pilot_group = (int16_t)g_world_hooks.pilot_group(obj);
    if (g_world_hooks.pilot_damage_bits) out->damage_bits = g_world_hooks.pilot_damage_bits(obj);
  }
  return true;
}

}  // namespace

void world_register_hooks() {
  g_scr_hooks.world_next = world_next;
  g_scr_hooks.parked_head = parked_head;
  g_scr_hooks.object_view = object_view;
  g_snd_world.player_craft = [] { return (const WorldObject*)g_player_craft; };
  g_snd_world.render_matrix = [](const WorldObject* o) -> const Mat4* {
    return o && o->controller ? &o->controller->render_matrix : nullptr;
  };
  g_snd_world.velocity = [](const WorldObject* o, Vec3* out) {
    if (!o || !o->controller) return false;
    *out = o->controller->velocity;
    return true;
  };
  g_snd_world.star_system = [](const WorldObject* o) { return o ? (int32_t)o->system : 0; };
  // The jump request's lookups in the galaxy: the body's number, the star's shown name.
  g_world_hooks.cbody_find_in_system = [](int16_t system, const char* name) -> int16_t {
    const CelestialBody* b = cbody_find_in_system(system, name);
    return b ? b->number : int16_t(0);
  };
  g_world_hooks.star_name_by_system = [](int16_t system) -> const char* {
    const int32_t k = system > 0 && system <= GALAXY_SYSTEMS ? g_system_stars[system] : -1;
    return k >= 0 ? g_star_catalogue[k].display_name : nullptr;
  };
  g_scr_hooks.tracked_clear = tracked_clear;
  g_scr_hooks.shipsys_find = [](const char* name) -> void* { return shipsys_find(g_player_craft, name); };
  g_scr_hooks.shipsys_on = [](const void* s) { return s ? static_cast<const ShipSystem*>(s)->on : (uint8_t)0; };
  // The scripts' event-flag condition takes the flag: it is cleared once read.
  g_scr_hooks.take_event_flag = [](WorldObject* o) {
    if (!o || !o->body || !(o->body->flags & SCR_BODY_EVENT)) return false;
    o->body->flags &= ~uint32_t(SCR_BODY_EVENT);
    return true;
  };
  // The widgets' shake holds while the player's craft brakes to a stop.
  g_ui_hooks.jitter_hold = [] {
    return g_player_craft && g_player_craft->body && (g_player_craft->body->flags & BODY_BRAKING) != 0;
  };
  // The cockpit's velocity gauge: the controlled craft's velocity along its own axes.
  g_ui_hooks.controlled_velocity = [](float out[3]) {
    const WorldObject* c = g_controlled_object;
    if (!c || !c->body) return false;
    out[0] = c->body->local_velocity.x, out[1] = c->body->local_velocity.y, out[2] = c->body->local_velocity.z;
    return true;
  };
}
