// Star-system entry and jumps: the system view, populating, going to a system, moving
// within one, leaving, and the pending jump.
#include "world/system.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/dbg.h"
#include "res/res.h"
#include "script/hooks.h"
#include "script/triggers.h"
#include "world/hooks.h"
#include "world/movers.h"
#include "world/obj.h"
#include "world/part.h"
#include "world/readouts.h"
#include "world/shipsys.h"
#include "world/shipsys_tuning.h"
#include "world/flight.h"

// Entering a system takes two stages that share this table: starmap_build_system fills it with the
// system's bodies and their positions, and system_populate turns its entries into world objects
// placed around g_system_origin. system_leave then parks or destroys what belongs to other systems
// and brings back the objects parked here earlier.
SystemViewEntry g_system_view[SYSTEM_VIEW_MAX];
int16_t g_system_view_count;
// -1 matches no system, so the first starmap_build_system call fills the table.
int16_t g_system_view_number = -1;
MapRing g_map_rings[MAP_RINGS];
// The view position that lies at world zero, held by address and not copied: it normally points
// into an entry of g_system_view.
const Vec3d* g_system_origin;
WorldObject* g_light_source_object;
WorldObject* g_light_follow_object;
// One flag per system. Jump points are parked on leaving and not destroyed, so they must be made
// only once; space_init clears the flags.
uint8_t g_jump_points_made[SYSTEM_JUMP_TABLE];
uint8_t g_system_entered;
uint8_t g_space_ready;
uint8_t g_ring_export_request;

const char* const k_planet_texture_sets[SYSTEM_TEXTURE_SETS] = {
    "planet00", "planet01", "planet02", "planet03", "planet04", "planet05", "planet06",
    "planet07", "planet08", "planet09", "planet10", "planet11", "planet12", "planet13",
    "planet14", "planet15", "planet16", "planet17", "planet18", "planet19", "planet20"};
const char* const k_planet_default_material = "planet";
const char* const k_system_arrival_body = "Gate";

namespace {

template <typename F, typename... A>
void call(F* fn, A... args) {
  if (fn) fn(args...);
}

bool jump_table_has(int32_t system) { return system >= 0 && system < SYSTEM_JUMP_TABLE; }

// Writes the double position and the matrix's float translation together, as the two must agree.
// The object must have a body.
void set_position(WorldObject* obj, const Vec3d& p) {
  Body* b = obj->body;
  b->position = p;
  b->matrix.m[12] = float(p.x);
  b->matrix.m[13] = float(p.y);
  b->matrix.m[14] = float(p.z);
}

// The third axis of the matrix is the nose direction.
Vec3 forward_of(const WorldObject* obj) {
  const Mat4& m = obj->body->matrix;
  return Vec3{m.m[8], m.m[9], m.m[10]};
}

// Makes what one view entry needs, with d as its offset from the origin in view units. A belt
// becomes only a sphere entry around its parent, a Lagrange point a jump point without a model,
// and the rest a body with a child part that carries the look. Objects are linked into the active
// list last, when they are fully set up.
void make_body_object(const SystemViewEntry& e, const Vec3d& d, bool* first_belt) {
  CelestialBody* b = e.body;
  const bool lagrange = (b->flags & CBODY_LAGRANGE) != 0;

  if (b->flags & CBODY_BELT) {
    // The parent's object must exist already, so a belt has to stand after its parent in the view
    // table.
    WorldObject* p = b->parent ? cbody_object(b->parent) : nullptr;
    if (!p || !p->body) {
      dbg_printf("the belt %s has no parent object; it is left out", b->name);
      return;
    }
    const bool root = b->parent->parent == nullptr;
    const float g = g_radius_scale;
    // Fits the belt to the scaled size of its parent. With a scale of 2 and a parent radius of 50,
    // a belt around a body that has no parent moves out by 50, and one around any other body moves
    // in by 25. A scale of 0 leaves the second kind unchanged.
    float r = b->orbit_radius * SYSTEM_Q;
    if (root)
      r += (g - 1.0f) * p->body->radius;
    else if (g != 0.0f)
      r -= p->body->radius / g;
    call(g_world_hooks.body_sphere_add, r, p, root);
    if (*first_belt) {
      *first_belt = false;
      // A mission that makes its player craft after entering the system still gets both:
      // an empty watch entry stands for the player craft, and roamers follow it once it
      // exists.
      call(g_world_hooks.fx_spawn_roamers, g_player_craft, SYSTEM_ROAMERS);
      call(g_world_hooks.body_watch_set, g_player_craft);
    }
    return;
  }

  WorldObject* obj = obj_create_with_body(nullptr);
  if (!obj) {
    dbg_printf("no room for the object of %s", b->name);
    return;
  }
  // This link can outlive the object, which is why readers go through cbody_object and its checks.
  b->object = obj;
  ObjectController* c = obj->controller;
  Body* body = obj->body;
  // The default for planets and moons; jump points and stars replace the transform function with
  // the plain part update further down.
  obj_set_controller_fns(
      obj, obj_sync_node,
      g_world_hooks.scaled_transform ? g_world_hooks.scaled_transform : g_world_hooks.obj_update_parts);
  body->mass = b->mass;

  // Scaled in double; only the matrix copy of the position is narrowed to float.
  const Vec3d world{d.x * SYSTEM_K, d.y * SYSTEM_K, d.z * SYSTEM_K};
  if (lagrange) {
    // Makes system_leave park the object instead of destroying it, on which g_jump_points_made
    // relies.
    obj->flags |= OBJ_PARKED;
    c->role_bits |= ROLE_JUMP_POINT;
    // The point looks toward its parent's object (the star after completion).
    if (const WorldObject* star = b->parent ? cbody_object(b->parent) : nullptr) {
      Vec3 dir{float(star->body->position.x - world.x), float(star->body->position.y - world.y),
               float(star->body->position.z - world.z)};
      const Vec3 up{0, 1, 0};
      // A zero direction has no orientation to give, so the matrix is left as created.
      if (dir.x != 0.0f || dir.y != 0.0f || dir.z != 0.0f) mat4_look_along(&dir, &up, &body->matrix);
    }
  }
  set_position(obj, world);
  c->render_matrix = body->matrix;

  const float size = b->radius * CBODY_F2;
  // Kept between 1 and 2000000000: 0.4 is stored as 1, and a huge size is capped before the
  // conversion to a whole number.
  c->slot[CTRL_SLOT_BODY_SIZE] = size >= 1.0f ? intptr_t(size < 2.0e9f ? size : 2.0e9f) : 1;
  c->flags |= CTRL_RESPAWN;

  PartNode* root = part_new_root(obj);
  // The root only groups the parts; the child part added later is what shows. A jump point has no
  // child and turns collision back on for the root itself.
  if (root) root->flags &= ~uint32_t(PART_VISIBLE | PART_COLLIDABLE);
  obj->flags |= OBJ_SCRIPTED;
  c->role_bits |= ROLE_NAMED_BODY;
  if (b->flags & (CBODY_PLANET | CBODY_MOON | CBODY_GAS_GIANT)) c->role_bits |= ROLE_PLANET;
  // Stores the address of the name, not a copy. cbody_object compares that address, while
  // system_find_body_object compares the text, so the body's name must stay in place as long as
  // the object lives.
  c->slot[CTRL_SLOT_BODY_NAME] = reinterpret_cast<intptr_t>(b->name);
  if (!lagrange) {
    const Vec3 offset{float(d.x * SYSTEM_M), float(d.y * SYSTEM_M), float(d.z * SYSTEM_M)};
    call(g_world_hooks.hud_add_object_marker, obj, static_cast<const char*>(b->name), &offset);
  }
  if (root) root->flags |= PART_FIXED | PART_KEEP_RADIUS;

  if (lagrange) {
    body->radius = SYSTEM_JUMP_POINT_RADIUS;
    if (root) {
      root->radius = SYSTEM_JUMP_POINT_RADIUS;
      root->flags |= PART_COLLIDABLE | PART_SPHERE_HIT;
    }
    c->transform_fn = g_world_hooks.obj_update_parts;
    c->contact_fn = g_world_hooks.contact_jump_point;
    c->priority = SYSTEM_BODY_PRIORITY;
    obj_link(obj, OBJ_TAIL);
    return;
  }

  PartNode* part = root ? part_add_child(root, nullptr, 0, 0, 0) : nullptr;
  char line[96];
  snprintf(line, sizeof line, "Body %s", b->name);
  dbg_status_print(line);
  c->contact_fn = g_world_hooks.contact_planet;
  c->priority = SYSTEM_BODY_PRIORITY;
  if (part) {
    if (b->texture_set > 0) {
      // Sets 1 to 20 pick the entry of the same index and 21 wraps round to 1; entry 0 is not
      // reached from here.
      part->material_name = const_cast<char*>(k_planet_texture_sets[(b->texture_set - 1) % 20 + 1]);
    } else {
      c->slot[CTRL_SLOT_NAME_SEED] = system_name_seed(b->name);
      // The order of the tests matters: a gas giant gives 0 whatever its style, a style other than
      // CBODY_E gives 1, and only then does the planet flag choose between 3 and 2.
      c->slot[CTRL_SLOT_PLANET_STYLE] = (b->flags & CBODY_GAS_GIANT) ? 0
                                        : b->style != CBODY_E        ? 1
                                        : (b->flags & CBODY_PLANET)  ? 3
                                                                     : 2;
      part->material_name = const_cast<char*>(k_planet_default_material);
    }
    part->model = nullptr;
    part->flags |= PART_VISIBLE | PART_SPHERE_HIT;
  }

  if (b->flags & CBODY_STAR) {
    Model* flare = g_world_hooks.flare_model_a ? g_world_hooks.flare_model_a() : nullptr;
    // The first star in the view becomes the light source and later stars leave it alone.
    // system_populate clears the pointer beforehand.
    if (!g_light_source_object) g_light_source_object = g_light_follow_object = obj;
    // Unlike the planets below, a star does not grow or shrink with g_radius_scale.
    body->radius = float(b->radius / CBODY_F2 * SYSTEM_S1 * SYSTEM_K);
    if (part) {
      part->model = flare;
      part->radius = body->radius;
      // The flare colour has a field of its own: in the emitter field the part's release
      // would take it for an emitter and free it.
      part->flare_colour = uint16_t(((b->texture_set % 7 + 7) % 7) | 8);
    }
    c->transform_fn = g_world_hooks.obj_update_parts;
  } else {
    body->radius = b->radius / CBODY_F2 * SYSTEM_S1 * g_radius_scale * SYSTEM_S2;
    if (part) {
      part->radius = body->radius;
      if (b->radius < CBODY_E) part->flags &= ~uint32_t(PART_COLLIDABLE);
    }
    // Works only for bodies that follow the star in the view. The direction runs from the star to
    // the body, the reverse of a jump point, which looks toward its parent.
    if (g_light_source_object && g_light_source_object != obj) {
      const Vec3d& s = g_light_source_object->body->position;
      Vec3 dir{float(world.x - s.x), float(world.y - s.y), float(world.z - s.z)};
      const Vec3 up{0, 1, 0};
      if (dir.x != 0.0f || dir.y != 0.0f || dir.z != 0.0f) {
        mat4_look_along(&dir, &up, &body->matrix);
        mat4_rotate_y(SYSTEM_BODY_TURN, &body->matrix);
        // Written again because the matrix has been rebuilt and turned since, so the translation
        // is right whatever those calls left in it.
        set_position(obj, world);
        c->render_matrix = body->matrix;
      }
    }
  }
  if (part && b->radius < CBODY_E) part->flags &= ~(uint32_t(PART_COLLIDABLE) | 0x1000u);
  obj_link(obj, OBJ_TAIL);
}

}  // namespace

// A plain sum of weights, so the order of the letters does not matter: "ab" and "ba" give the same
// seed. Null and empty names give 0, and the cast keeps characters above 127 from indexing below
// the table.
int32_t system_name_seed(const char* name) {
  int32_t sum = 0;
  for (const char* p = name ? name : ""; *p; p++) sum += g_res_weights[uint8_t(*p)];
  return sum;
}

// Returns the body's object only if the link is still good: the object must be in use and still
// carry this body's name pointer. A slot that was freed and reused for something else therefore
// gives null.
WorldObject* cbody_object(const CelestialBody* body) {
  WorldObject* o = body ? body->object : nullptr;
  if (!o || !(o->flags & OBJ_IN_USE) || !o->controller || !o->body) return nullptr;
  if (o->controller->slot[CTRL_SLOT_BODY_NAME] != reinterpret_cast<intptr_t>(body->name)) return nullptr;
  return o;
}

WorldObject* system_find_body_object(const char* name) {
  if (!name) return nullptr;
  const char* wanted = name;
  // A leading digit marks an id, which is translated to a name first; an unknown id that yields
  // null finds nothing.
  if (name[0] >= '0' && name[0] <= '9') wanted = cbody_name_by_id(name);
  if (!wanted) return nullptr;
  for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next) {
    const ObjectController* c = o->controller;
    // Searches the active list only, so a jump point that is still parked is not found;
    // system_goto falls back to cbody_object for that case.
    if (!c || o->system != g_current_system || !(c->role_bits & ROLE_NAMED_BODY)) continue;
    const char* n = reinterpret_cast<const char*>(c->slot[CTRL_SLOT_BODY_NAME]);
    if (n && strcmp(n, wanted) == 0) return o;
  }
  return nullptr;
}

void space_init_tables() {
  route_links_build();
  cbody_split_alt_names();
  // Entry 0 is taken only when the catalogue holds at least one star.
  g_current_star = g_star_count > 0 ? &g_star_catalogue[0] : nullptr;
  route_links_update();
  g_jump_target_body = 0;
  call(g_world_hooks.starmap_tables_init);
}

void space_init() {
  memset(g_jump_points_made, 0, sizeof g_jump_points_made);
  call(g_world_hooks.body_watch_clear);
  call(g_world_hooks.planet_slots_reset);
  call(g_world_hooks.starmap_load_pictures);
  // The resets above run on every call, while the tables below are loaded only once.
  if (g_space_ready) return;
  dbg_status_print("Loading the celestial bodies");
  cbody_table_load(k_cbody_table_file);
  cbody_complete_physics();
  dbg_status_print("Loading the star catalogue");
  star_catalogue_load(k_star_catalogue_file);
  space_init_tables();
  dbg_status_print("The galaxy is ready");
  g_space_ready = 255;
}

// The list of bodies is rebuilt only for a different system, but the positions and rings are
// computed on every call. Entry j uses ring first_ring + j.
void starmap_build_system(int32_t system, int32_t first_ring) {
  if (system != g_system_view_number) {
    // A set view_position means that the body is in the current view, and the jump functions rely
    // on this. Every body is cleared because the entries are about to be given to others.
    for (int32_t i = 0; i < g_body_count; i++) g_bodies[i].view_position = nullptr;
    g_system_view_count = 0;
    // Bodies are numbered in blocks: with N for CBODY_PER_SYSTEM, system 1 owns 0 to N - 1 and
    // system 2 owns N to 2N - 1.
    const int32_t first = (system - 1) * CBODY_PER_SYSTEM, last = system * CBODY_PER_SYSTEM - 1;
    for (int32_t i = 0; i < g_body_count && g_system_view_count < SYSTEM_VIEW_MAX; i++) {
      CelestialBody* b = &g_bodies[i];
      if (b->number < first || b->number > last) continue;
      SystemViewEntry& e = g_system_view[g_system_view_count++];
      e = SystemViewEntry{};
      e.body = b;
      // Points into the fixed table, so the address holds until another system is built.
      b->view_position = &e.view_position;
    }
    g_system_view_number = int16_t(system);
  }
  for (int32_t j = 0; j < g_system_view_count; j++) {
    SystemViewEntry& e = g_system_view[j];
    const int32_t r = first_ring + j;
    // An entry whose ring falls outside the table still gets its position below: with first_ring
    // at -3, the first three bodies merely have no ring.
    if (r >= 0 && r < MAP_RINGS) {
      MapRing& ring = g_map_rings[r];
      for (int32_t k = 0; k < MAP_RING_POINTS; k++) {
        Vec3d p;
        cbody_orbit_position(&p, e.body, float(k) * e.body->period / SYSTEM_P, SYSTEM_VIEW_SCALE);
        ring.points[k] = Vec3{float(p.x), float(p.y), float(p.z)};
      }
      ring.anchor = &e.view_position;
      ring.colour = MAP_RING_COLOUR;
      ring.visible = (e.body->flags & CBODY_LAGRANGE) ? 0 : 255;
    }
    // Taken at time 0 and not from a running clock, as is the first ring point.
    cbody_orbit_position(&e.view_position, e.body, 0.0f, SYSTEM_VIEW_SCALE);
  }
  call(g_world_hooks.starmap_orbit_colours);
  if (g_ring_export_request && g_system_view_count > 0) {
    // A fixed pattern with the system's number: no name of the catalogue reaches a path.
    char name[32];
    snprintf(name, sizeof name, "rings_%02d.txt", int(system));
    call(g_world_hooks.starmap_export_rings, first_ring, int32_t(g_system_view_count), static_cast<const char*>(name));
    g_ring_export_request = 0;
  }
}

void system_populate(const Vec3d* origin) {
  dbg_status_print("Populating the star system");
  call(g_world_hooks.planet_slots_init);
  g_light_source_object = nullptr;
  // Copied once, so every offset in the loop is taken from the same values.
  const Vec3d o = *origin;
  g_system_origin = origin;
  call(g_world_hooks.body_watch_clear);
  // Read before the loop and set after it, so all jump points of a system are made in the same
  // visit. On later visits system_leave brings them back from the parked list.
  const bool made = jump_table_has(g_current_system) && g_jump_points_made[g_current_system];
  bool first_belt = true;
  for (int32_t j = 0; j < g_system_view_count; j++) {
    const SystemViewEntry& e = g_system_view[j];
    if ((e.body->flags & CBODY_LAGRANGE) && made) continue;
    const Vec3d d{e.view_position.x - o.x, e.view_position.y - o.y, e.view_position.z - o.z};
    make_body_object(e, d, &first_belt);
  }
  if (jump_table_has(g_current_system)) g_jump_points_made[g_current_system] = 255;
}

// Does nothing when the target body is not in the view that is currently built, because its
// view_position is then null.
void system_populate_target() {
  const CelestialBody* b = nullptr;
  for (int32_t i = 0; i < g_body_count && !b; i++)
    if (g_bodies[i].number == g_jump_target_body) b = &g_bodies[i];
  if (b && b->view_position) system_populate(b->view_position);
}

// The current system, the current star and the craft are written only after the star, its view and
// the arrival body have all been found. The objects of the old system are still there on return;
// system_change removes them.
bool system_goto(const char* star_name, const char* body_name) {
  StarRecord* star = star_find(star_name, g_star_count);
  if (!star) {
    dbg_break();
    dbg_printf("no star is named %s", star_name ? star_name : "(none)");
    return false;
  }
  if (g_world_hooks.starmap_goto_star && !g_world_hooks.starmap_goto_star(star)) return false;
  const int32_t system = star->system;
  starmap_build_system(system, SYSTEM_RING_FIRST);
  if (g_system_view_count == 0) return false;
  CelestialBody* body = cbody_find_in_system(system, body_name);
  if (!body || !body->view_position) return false;

  g_current_system = int16_t(system);
  system_populate(body->view_position);
  g_current_star = star;

  if (WorldObject* craft = g_controlled_object ? g_controlled_object : g_player_craft) {
    // Must be set before system_leave runs, which would otherwise treat the craft as part of the
    // old system. The coupled partner is marked for the same reason.
    craft->system = g_current_system;
    if (g_world_hooks.dock_coupled_partner)
      if (WorldObject* partner = g_world_hooks.dock_coupled_partner(craft)) partner->system = g_current_system;
    // The arrival body: its active object, or (on a later visit of a jump point, still
    // parked here) the body's own object, whose orientation parking kept.
    WorldObject* target = system_find_body_object(body_name);
    if (!target) target = cbody_object(body);
    Body* cb = craft->body;
    if (cb) {
      if (target) {
        cb->speed = SYSTEM_ARRIVAL_SPEED;
        cb->matrix = target->body->matrix;
        const Vec3 f = forward_of(target);
        cb->velocity = Vec3{f.x * SYSTEM_ARRIVAL_SPEED, f.y * SYSTEM_ARRIVAL_SPEED, f.z * SYSTEM_ARRIVAL_SPEED};
      }
      // The arrival body lies at world zero, so using the velocity as a position puts the craft
      // SYSTEM_ARRIVAL_SPEED units in front of it, flying away along its nose. Without a target
      // object the craft's old velocity is used.
      set_position(craft, Vec3d{cb->velocity.x, cb->velocity.y, cb->velocity.z});
      obj_sync_node(craft);
    }
  }
  call(g_world_hooks.contacts_refresh);
  call(g_world_hooks.planet_slots_clear);
  route_links_update();
  g_system_entered = 255;
  g_system_arrival_pending = 255;  // the script's arrival routine of the system runs
  call(g_world_hooks.zone_enter_system, system);
  call(g_world_hooks.camera_leave_free_view);
  return true;
}

void system_shift_origin(WorldObject* obj, CelestialBody* body) {
  if (!obj || !obj->body || !body || !body->view_position || !g_system_origin) return;
  const Vec3d* p = body->view_position;
  Vec3d delta{(p->x - g_system_origin->x) * SYSTEM_K, (p->y - g_system_origin->y) * SYSTEM_K,
              (p->z - g_system_origin->z) * SYSTEM_K};
  delta.x -= g_origin_shift.x;
  delta.y -= g_origin_shift.y;
  delta.z -= g_origin_shift.z;
  // The craft takes over the body's orientation but keeps its own speed, redirected along the new
  // nose. Without an object for the body, both stay as they were.
  if (const WorldObject* t = cbody_object(body)) {
    obj->body->matrix = t->body->matrix;
    const Vec3 f = forward_of(t);
    const float s = obj->body->speed;
    obj->body->velocity = Vec3{f.x * s, f.y * s, f.z * s};
  }
  set_position(obj, Vec3d{0, 0, 0});
  obj_sync_node(obj);
  // Only the player craft has its group looked up. Its group mates keep their coordinates and so
  // come along; for any other craft the group is -1 and everything else is shifted.
  const int32_t group = (obj == g_player_craft && g_world_hooks.pilot_group) ? g_world_hooks.pilot_group(obj) : -1;
  for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next) {
    if (o == obj || !o->body) continue;
    if (group >= 0 && g_world_hooks.pilot_group && g_world_hooks.pilot_group(o) == group) continue;
    set_position(o, Vec3d{o->body->position.x - delta.x, o->body->position.y - delta.y, o->body->position.z - delta.z});
    obj_sync_node(o);
  }
  g_system_origin = p;
  call(g_world_hooks.contacts_refresh);
}

// The system passed in is the one being kept, not the one being left. Active objects of other
// systems are parked or destroyed unless flagged OBJ_KEEP, then the parked objects of this system
// return. The order is harmless to the newly parked ones, as they belong elsewhere and fail the
// second test.
void system_leave(int32_t system, Vec3d park_offset, Vec3d unpark_offset) {
  for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects;) {
    WorldObject* next = o->next;
    if (o->system != system && !(o->flags & OBJ_KEEP)) {
      if (o->flags & OBJ_PARKED) {
        obj_park(o, park_offset.x, park_offset.y, park_offset.z);
        // A parked object still exists, so its contacts have to be dropped explicitly.
        call(g_world_hooks.contacts_forget_object, o);
      } else {
        obj_destroy(o);
      }
    }
    o = next;
  }
  for (WorldObject* o = g_parked_objects.next; o && o != &g_parked_objects;) {
    WorldObject* next = o->next;
    if (o->system == system) obj_unpark(o, unpark_offset.x, unpark_offset.y, unpark_offset.z);
    o = next;
  }
  call(g_world_hooks.hud_symbols_drop_dead_markers);
  g_origin_shift = Vec3{0, 0, 0};
}

bool system_change(const char* star_name, const char* body_name) {
  // A system without a star (or none entered yet) has its sun at the origin.
  const Vec3d old_sun =
      g_light_source_object && g_light_source_object->body ? g_light_source_object->body->position : Vec3d{0, 0, 0};
  // The old sun's position had to be read before this call, because populating clears the light
  // source and sets a new one.
  const bool changed = system_goto(star_name, body_name);
  const Vec3d new_sun =
      g_light_source_object && g_light_source_object->body ? g_light_source_object->body->position : Vec3d{0, 0, 0};
  // Parking gets the old sun's position and unparking the new one's, each matching the system the
  // objects belong to.
  system_leave(g_current_system, old_sun, new_sun);
  return changed;
}

// Carries out the pending jump. Every refusal returns before the request is cleared, so a jump
// that is not possible yet stays pending for a later call.
void jump_execute() {
  if (g_jump_target_system == 0 || g_jump_target_body == 0 || !g_player_craft || !g_player_craft->body) return;
  CelestialBody* target = nullptr;
  for (int32_t i = 0; i < g_body_count && !target; i++)
    if (g_bodies[i].number == g_jump_target_body) target = &g_bodies[i];
  if (!target) return;
  const FlightModel* fm = g_player_craft->body->flight_model;
  // The same constant serves two tests: a flight model whose jump_level equals it refuses the
  // jump, and the drive's output must lie strictly above it.
  if (fm && fm->jump_level == SHIPSYS_JUMP_READY) return;
  if (g_world_hooks.pilot_damage_bits && (g_world_hooks.pilot_damage_bits(g_player_craft) & PILOT_DAMAGE_JUMP_DRIVE))
    return;
  if (!(g_ship_systems[SHIPSYS_JUMP_DRIVE].output > SHIPSYS_JUMP_READY)) return;
  // Within the same system the objects are only shifted around the new body; another system goes
  // through the full change, with parking and destroying.
  if (g_jump_target_system == g_player_craft->system) {
    system_shift_origin(g_player_craft, target);
  } else {
    system_change(star_by_system(g_jump_target_system), target->name);
  }
  call(g_world_hooks.scaled_lod_all);
  // Reached after either kind of jump and whatever system_change returned, so a failed change is
  // not tried again on the next call.
  g_jump_target_body = 0;
  g_jump_armed = 0;
}
