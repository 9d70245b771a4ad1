// The sun effect model and the debug dot drawings of a model's vertices.
//
// The sun model is the glowing sphere of the fast object that an event hook sends out;
// it is loaded on first use each mission. The dot drawings (reached only through data)
// show an object's model as its projected vertices: single pixels, or short lines from
// where each vertex was on the screen the time before.
#pragma once

#include <cstdint>

struct Model;
struct WorldObject;

extern const char* const k_sun_model_name;
constexpr float SUN_KS = 1.0f, SUN_KS2 = 10.0f;  // map scale sqrt(s / Ks); offsets move by it / Ks2 a second
constexpr uint8_t DOT_DEFAULT_COLOUR = 191;
constexpr int32_t DOT_VERTICES = 2000;  // the vertices a dot drawing remembers

// Loads the sun model when it is not loaded (g_sun_model).
void sun_load();
// The sun model's material shows its map at scale sqrt(s / Ks), drifting with the time.
void sun_scale(float s);
// The sun model and its three levels (full, far, null), loading it first.
void sun_models(Model* out[4]);

// The object's model vertices as lines of the colour from their last screen positions
// (points for vertices not seen the time before), or as single pixels of colour 191.
void gfx_dot_model(WorldObject* obj, uint8_t colour);
void gfx_dot_model_default(WorldObject* obj);
void gfx_dot_points(WorldObject* obj);
