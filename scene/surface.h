// Animated mesh surfaces: meshes coloured per vertex instead of by a texture of their own.
// The library's shading maps each vertex's colour index through the face material's
// ramp, so writing the indices is all an animation does.
//
// - The random shading of the sky spheres: random shades, faded towards the poles when
//   asked, with the vertices of seams and poles (used by fewer than six faces) black.
// - The noise surface: an interference pattern of two sine waves over the texture
//   coordinates, moved every step. There is one pattern for the whole game: every set-up
//   replaces it, and every object animated with it moves its phases, so two animated
//   objects on screen make it advance twice a step.
// - The movie surface: a movie decoded frame by frame into the colour map of the movie
//   material, which the surface's faces show. A frame is copied clipped to the map.
#pragma once

#include <cstdint>

struct Material;
struct Model;
struct MovieHandle;
struct WorldObject;

// Models of more vertices than this are left as they are by the random shading and the
// noise pattern's vertex writes.
constexpr int32_t SURFACE_MAX_VERTICES = 2000;
// A vertex used by fewer faces than this lies on a seam or a pole: its random shade is 0.
constexpr int32_t SURFACE_MIN_USES = 6;
// The noise pattern's countdown fade: a countdown below this fades the pattern out.
constexpr int16_t SURFACE_FADE_TICKS = 250;

// The material name the movie surface shows and the movie it plays (the demo clip).
extern const char* const k_surface_movie_material;
extern char g_surface_movie_name[64];

// The noise pattern (one for all objects that animate it).
extern uint8_t g_noise_lo, g_noise_hi;  // shade range; hi is the unlit shade
extern Material* g_noise_material;      // the noise faces' material
extern float g_noise_height;            // half the mesh's height span
extern float g_noise_span;              // the u span of the mesh's map coordinates / 20
extern float g_noise_freq[2], g_noise_phase[2], g_noise_drift[2];

// The movie surface: the open movie (null while none is).
extern MovieHandle* g_surface_movie;

// Random vertex shades in lo..hi (by_height: lo..lo + (hi - lo) / 2 faded towards the top
// and bottom of the bounds; otherwise a cubed random value, mostly dark); faces lose their
// materials; seam and pole vertices black. Nothing for a model of more than 2000 vertices.
void surface_randomize_shades(Model* m, uint8_t lo, uint8_t hi, int32_t unused, uint8_t by_height);
// Prepares the model of obj's root render node for the noise pattern of shades lo..hi
// over faces of the named material.
void surface_noise_setup(WorldObject* obj, int16_t lo, int16_t hi, const char* material);
// One step of the pattern on obj's model (faded while a countdown below 250 runs out), and
// a turn of obj's body by the pattern's drift.
void surface_noise_animate(WorldObject* obj, int16_t countdown);
// Binds the movie material to obj's model and opens the movie.
void surface_movie_open(WorldObject* obj);
// The next frame of the movie into the material's colour map (the movie opened first when
// none is open; it loops at its end).
void surface_movie_update(WorldObject* obj);

// The library's end took the movie material, its map and the noise material with it:
// the movie is closed, and the next level's movie surface opens it again on its own
// material (tried again too when it could not be opened in this level).
void surface_forget();

// The entries of the world's and the scene's tables these serve.
void surface_register_hooks();
