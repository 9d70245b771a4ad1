// Particle emitters: every particle effect of the game (exhaust glows and position
// lights, smoke, sparks, debris streams, explosions, jump rings, beams, dust) is a
// ParticleEmitter hung on an object's part tree as an emitter part. The emitter part's
// render node shows the particle Model, whose render callback only projects the living
// particles during the library's z-buffered pass; after that pass the view render draws
// them in software into the 8-bit back buffer, each tested against the 16-bit depth
// buffer (glow sprites, streak lines, filled triangles, or a filled ring band).
//
// Each frame the emitter part's render callback (fx_emitter_update, run by
// part_update_world while a view is prepared) moves the emitter's source to the part,
// counts its life down, emits and moves its particles (or re-places its attached points)
// and detaches the part once every particle is dead. So emitters advance once per drawn
// 3D view, and not at all while no view is drawn.
//
// Emitters come from two fixed pools declared here beside their records: 20 large ones
// of 250 particles and 50 small ones of 30 (attached points). Each keeps its particle
// array for its whole life; `capacity` is that array's size, and every count is held to
// it and every loop bounded by it as well as by the count.
//
// Units: positions are world units (floats, near the floating origin), velocities world
// units per second, lives and lifetimes ticks (1/100 s). A particle's screen depth is kept
// on the depth buffer's scale (0 nearest .. 65535 farthest; 0 also means "not visible").
#pragma once

#include <cstdint>

#include "math/mat4.h"
#include "math/vec.h"

struct WorldObject;
struct PartNode;
struct SceneNode;
struct Model;
struct Material;
struct HitInfo;

// One particle. A simulated particle (emitter flag 0x10) flies with its velocity; an
// attached point (flag 8) is fixed in the part's frame at `offset` and blinks by its
// timing fields. Both uses have fields of their own here, so that writing one never
// changes the other.
struct Particle {
  Vec3 position;    // world position
  Vec3 offset;      // attached: position in the part's frame; streaks: previous screen x, y and has-previous (0 or 1)
  float screen[3];  // x, y, depth, written by the render callback; depth 0 = not visible
  Vec3 velocity;    // simulated particles
  int16_t phase;    // attached: blink phase, or the mode of a steady point (1 timed, 2 driven)
  int16_t on_time;  // attached: ticks lit per period; 0 = steady
  int16_t period;   // attached: period ticks, or the value index of a steady point
  int16_t life;     // ticks left, alive while > 0 (attached points: 1 lit, 0 dark)
  float size;
  int16_t colour;      // palette index or ramp selector
  int16_t ramp_index;  // 0..32: position in the emitter's ramp
};

// Emitter flags.
enum EmitterFlags : uint32_t {
  EMIT_IN_USE = 0x1,
  EMIT_TIMED = 0x2,            // life counts down; emission ends below 0
  EMIT_ATTACHED = 0x8,         // points fixed to the part, re-placed every frame
  EMIT_SIMULATED = 0x10,       // particles move every frame
  EMIT_DUST = 0x40,            // a dust cloud
  EMIT_HIDDEN = 0x80,          // not drawn this frame (the controlled craft's exhaust in the cockpit)
  EMIT_BURST = 0x100,          // one burst at creation, then inactive
  EMIT_SPHERE = 0x200,         // emit on a sphere of the emitter radius around the source
  EMIT_BEAM = 0x400,           // towards the owner's target
  EMIT_RATE_LIFE = 0x800,      // emission rate falls with remaining life
  EMIT_STEP_LIFE = 0x1000,     // time step shrinks with remaining life
  EMIT_JUMP_RING = 0x4000,     // the jump ring; its update detaches the part when done
  EMIT_MESH = 0x8000,          // emit from the owner's mesh vertices
  EMIT_NO_INHERIT = 0x10000,   // new particles do not take the owner's velocity
  EMIT_RING = 0x20000,         // a ring around the owner (large pool), drawn as a filled band
  EMIT_SIZE_CHANGE = 0x80000,  // particle size changes every frame
  EMIT_SEEDED = 0x100000,      // seeded fireball: seeds at creation, refills from them
  EMIT_ORBIT = 0x200000,       // orbiting sparks with tails
  EMIT_NO_GLOW = 0x400000,     // glow sprites without their rays
  EMIT_TRAIL = 0x800000,       // trail emission round the owner
  EMIT_MESH_BAND = 0x1000000,  // emit from mesh vertices within a sweeping band
};

// Emission kinds (the kind field).
enum EmitterKind : int16_t {
  EMIT_KIND_PLAIN = 0,  // glow points; the ramp index follows life
  EMIT_KIND_STREAK = 2,
  EMIT_KIND_FRAGMENT = 4,  // consecutive triples drawn as filled triangles
};

struct ParticleEmitter {
  Particle* particles;  // the pool's array for this emitter
  int16_t capacity;     // size of that array: 250 or 30
  int16_t count;        // particles in use
  int16_t kind;
  int16_t active;  // 1 while the emitter emits
  Vec3 source;     // world position of the emission source
  int16_t life;    // ticks left (flag 2); 0x7FFF endless for the simulation
  int16_t initial_life;
  // Particles per 100 ticks; for kind 0 and ring emitters the owner WorldObject instead.
  // "A number or a pointer": pointer-wide (see world/obj.h).
  intptr_t rate_or_owner;
  float speed;       // + outward
  int32_t lifetime;  // L: a new particle lives L/2 to L - 1 ticks
  float cone;        // degrees, 360 all directions
  int32_t counter;
  float radius;  // emission radius for flag 0x200
  uint32_t flags;
  uint8_t ramp[32];  // palette indices from dark to bright
  // The cursors of the mesh-vertex walks (emission from mesh vertices).
  int16_t vertex_cursor;
  int32_t band_cursor;
};

constexpr int32_t FX_LARGE_EMITTERS = 20, FX_LARGE_PARTICLES = 250;
constexpr int32_t FX_SMALL_EMITTERS = 50, FX_SMALL_PARTICLES = 30;
constexpr int16_t FX_ENDLESS = 0x7FFF;
constexpr int16_t FX_GLOW_POINTS_MAX = 29;  // a glow-point emitter holds at most this many points
// Offsets of attached points are given in preset units and scaled by this into world units.
constexpr float FX_KW = 40.0f;

extern ParticleEmitter g_fx_large[FX_LARGE_EMITTERS];
extern ParticleEmitter g_fx_small[FX_SMALL_EMITTERS];
extern int16_t g_glow_phase;    // random 0..89 shared by the points of one preset
extern int16_t g_object_phase;  // random 0..99 drawn by the script when it creates an object
extern float g_glow_scale;      // Kg: glow size in pixels = Kg / distance x size
extern float g_glow_scale_cap;  // the most that Kg / distance may be

// The owner held in the rate field, and the owner stored into it.
inline WorldObject* fx_emitter_owner(const ParticleEmitter* e) {
  return reinterpret_cast<WorldObject*>(e->rate_or_owner);
}
inline void fx_emitter_set_owner(ParticleEmitter* e, WorldObject* o) {
  e->rate_or_owner = reinterpret_cast<intptr_t>(o);
}

// ---- Pools and emitters ---------------------------------------------------------------------------

void fx_emitters_reset();  // every emitter of both pools free (mission end)
// A large emitter taken from its pool as it stands, every particle empty (life 0), used
// as plain storage: never attached to a part, so never simulated. Null when none is free;
// flags := 0 gives it back.
ParticleEmitter* fx_emitter_take_large();
// Takes an emitter (small pool for attached points that are not a ring, else large) and
// sets it up; null when that pool is empty. The count is held to the particle array.
ParticleEmitter* fx_emitter_new(int16_t kind, uint32_t flags, int16_t count, int16_t lifetime, float speed,
                                intptr_t rate_or_owner, float cone);
// The one entry point of other modules: an emitter part on the object (last sibling of
// the root's first child, or the first child, or the root). Null when no emitter or part
// was free.
PartNode* fx_emitter_create(WorldObject* object, const Mat4* local, int16_t kind, uint32_t flags, int16_t life,
                            int16_t count, int16_t lifetime, float speed, int32_t rate, float cone);
// The render callback of emitter parts.
void fx_emitter_update(PartNode* part, const Mat4* world);
// -1 when no particle is alive (the part is then detached), else 0.
int16_t fx_emitter_simulate(PartNode* part, ParticleEmitter* e, const Mat4* world);
void fx_emitter_positions(PartNode* part, ParticleEmitter* e, const Mat4* world);
void fx_particle_set(Particle* p, float x, float y, float z, float size, int16_t colour, int16_t on, int16_t off);
void fx_particle_remove(PartNode* part, int16_t index);
// A glow point on the object's glow-point emitter (made when the object has none). The
// emitter's count field, or null when the emitter is full or none could be made.
int16_t* fx_attach_glow_point(WorldObject* object, const Vec3* offset, float size, int16_t colour, int16_t on,
                              int16_t off, int16_t phase);
void fx_attach_flames(WorldObject* object, int16_t type);
void fx_attach_flames_small(WorldObject* object);
void fx_smoke(WorldObject* object, int16_t colour);
// The emitter part leaves the object as an object of its own that drifts on with the
// object's velocity and emits no more.
void fx_emitter_detach_object(WorldObject* object, PartNode* part);
void fx_emitter_set_source(WorldObject* object, int16_t colour, int32_t value, Vec3 point);
// Every particle of the emitter takes the colour and ramp index (the event hooks).
void fx_emitter_set_colour(ParticleEmitter* e, int16_t colour, int16_t ramp);
// The emitter's ramp from colour (r0, g0, b0) at entry 0 to (r1, g1, b1) at entry 31
// (nothing while no colour map is loaded).
void fx_ramp_two(ParticleEmitter* e, int16_t r0, int16_t g0, int16_t b0, int16_t r1, int16_t g1, int16_t b1);
// A gun streak's point mode: the emitter holds a line of points (attached points), and
// those points laid along z, point i of its count at (-0.5 + i x unit / count) x length.
bool fx_emitter_is_line(const ParticleEmitter* e);
void fx_emitter_lay_line(ParticleEmitter* e, float unit, float length);
// Counts of emitters in use, for the tests and the pool checks.
int32_t fx_emitters_in_use(bool large);
// Fills the entries of the scene's and the world's hook tables that the particles serve.
void fx_register_hooks();

// ---- Emission kinds ------------------------------------------------------------------------------
// All fill dead particles (life <= 0), from the last one down, and stop when the budget n
// or the array is used up.

void fx_emitter_stream(PartNode* part, ParticleEmitter* e, int32_t n, const Mat4* axes);
void fx_emitter_trail(PartNode* part, ParticleEmitter* e, int32_t n, const Mat4* axes);
void fx_emitter_kind4(PartNode* part, ParticleEmitter* e, int32_t n, const Mat4* axes);
void fx_emitter_kind_b(PartNode* part, ParticleEmitter* e, int32_t n, const Mat4* axes);
void fx_emitter_flag100000(PartNode* part, ParticleEmitter* e, int32_t n, const Mat4* axes);
void fx_emitter_ring(PartNode* part, ParticleEmitter* e, int32_t n, const Mat4* axes);
int16_t fx_emitter_beam(PartNode* part, ParticleEmitter* e, int32_t n);
void fx_emitter_seed_a(PartNode* part, ParticleEmitter* e, int16_t count, const Mat4* axes);
void fx_emitter_seed_burst(PartNode* part, ParticleEmitter* e, int16_t count, const Mat4* axes);
void fx_emitter_flag200000(PartNode* part, ParticleEmitter* e, const Mat4* world);
// 255 when the jump ring has finished, else 0.
uint8_t fx_ring_update(PartNode* part, ParticleEmitter* e, const Mat4* world);
// The owner's velocity plus, while its drive is engaged, its forward axis times its main thrust.
Vec3 fx_owner_velocity(const WorldObject* owner);
// The owner's body matrix (identity without a body) and body radius (0 without one).
Mat4 fx_owner_matrix(const WorldObject* owner);
float fx_owner_radius(const WorldObject* owner);

// Emission points on meshes: the next vertex of the part's model whose colour index is 0
// (cursor kept by the caller), and the next vertex whose z lies strictly inside (low,
// high) within 45 tries. (0, 0, 0) when there is none.
Vec3* mesh_next_free_vertex(Vec3* out, const PartNode* part, int16_t* cursor);
Vec3* mesh_next_vertex_in_band(Vec3* out, const PartNode* part, int32_t* cursor, float low, float high);

// ---- Drawing ---------------------------------------------------------------------------------------

// Thresholds of the drawing, on the depth buffer's scale: a particle is drawn when its
// depth + KD1 (glows: - KD2 more, so that lights on a hull's surface show) is below the
// depth-buffer value under it.
constexpr float FX_DRAW_CS = 0.0f;
constexpr float FX_DRAW_KD1 = 8.0f, FX_DRAW_KD2 = 40.0f;
constexpr int32_t FX_STREAK_KS = 1;                          // shade per level
constexpr float FX_STREAK_KB = 16.0f, FX_STREAK_KL = 12.0f;  // beam and other streak lengths that darken
extern const char* const k_fx_particle_model_name;

Model* fx_particle_model();
int32_t fx_particle_render(void* node, Model* model, Material* material, void* buckets, uint8_t style, uint32_t code);
void fx_draw_emitters(uint8_t all);
void fx_draw_emitter_tree(PartNode* part, uint32_t mask);
void fx_draw_emitter_part(PartNode* part);
void trail_draw(PartNode* part);

// ---- Impact, explosion and burst effects -----------------------------------------------------------

void fx_impact(WorldObject* object, uint32_t colour_a, uint32_t colour_b, const Vec3* point);
PartNode* fx_impact_emitter(WorldObject* object, const Vec3* point);
void fx_flash_at_surface(WorldObject* object, Vec3 direction, int32_t ticks);
void fx_hit_effect(WorldObject* object, uint8_t hot, int16_t ignored, const Vec3* point, int16_t ticks);
void fx_white_burst(WorldObject* object, int16_t ticks);
void fx_fireball(WorldObject* object, int16_t r0, int16_t g0, int16_t b0, int16_t r1, int16_t g1, int16_t b1);
void fx_flash_burst(WorldObject* object);
void fx_burst_origin(WorldObject* object);
void fx_ring_burst_out(WorldObject* object);
void fx_ring_burst_in(WorldObject* object);
ParticleEmitter* fx_dust_cloud(Vec3 centre, Vec3 half_size, float shape, int16_t count, ParticleEmitter* e);
void fx_debris_particle(Particle* p, intptr_t ignored, float size);
// The hit reaction's debris: the wreck smokes away part by part (its think function
// becomes fx_smoke_trail_cb), an impact spray at the hit point (the hit's offset from the
// object, world axes) and a seeded fireball sized by the hitter's distance from the view.
void fx_debris_fling(WorldObject* object, const HitInfo* hit, WorldObject* hitter);
void fx_smoke_trail_cb(WorldObject* object);
