// Sprites: a camera-facing square that plays a frame sequence from one texture and ends
// itself after the last frame. It starts at an offset from an owner object and drifts
// with the owner's motion at that point (its velocity and its turn).
//
// The square (g_billboard_quad) is shared: starting a sequence gives its faces the
// sequence's material and makes vfx_sprite_anim_step its drawing, so all sprites on screen
// show the material of the sequence started last. The frames lie one above the other in
// the material's colour map; the map transform's v offset picks the frame, and every
// drawing of a sprite moves it on by one (two 3D views in a frame advance it twice).
#pragma once

#include <cstdint>

#include "math/vec.h"

struct Material;
struct Model;
struct WorldObject;

struct SpriteSequence {
  const char* material;   // the material's name
  int16_t width, height;  // of its colour map, filled when the sequence starts
  int16_t frames;
  float step;       // one frame's share of the map's height, filled when it starts
  Material* bound;  // the material the sequence was started with last
};

constexpr int32_t SPRITE_SEQUENCES = 1;
extern SpriteSequence g_sprite_sequences[SPRITE_SEQUENCES];
// The controller slots of a sprite: the next frame, the scale's whole part, the twist
// of the square about the line of sight in whole degrees.
constexpr int32_t SPRITE_SLOT_FRAME = 0, SPRITE_SLOT_SCALE = 1, SPRITE_SLOT_TWIST = 2;
// The line of sight's axis is scaled by the scale over this.
constexpr float SPRITE_DEPTH = 1.0f;

// The new sprite of the sequence at offset (world axes) from the owner; null when no
// object was free, the owner has no body, or the sequence number is out of the table.
WorldObject* vfx_spawn_sprite(WorldObject* owner, const Vec3* offset, int16_t sequence, float scale);
// Binds the sequence to the shared square and rewinds obj's frame counter. A sequence
// whose material does not exist leaves the square as it is.
void vfx_sprite_anim_start(WorldObject* obj, int16_t sequence);
// The square's drawing: picks the frame, or after the last one hides the sprite and has
// it end itself, then draws the square.
int32_t vfx_sprite_anim_step(void* node, Model* model, Material* material, void* buckets, uint8_t style, uint32_t code);
// The sprite's controller transform: the square faces the eye, twisted by its slot.
void vfx_face_camera_update(WorldObject* obj);
