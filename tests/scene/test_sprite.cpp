// Sprites: a sprite drifts with its owner's motion at its offset, plays its frames one a
// drawing and asks for its end after the last; a sequence without its material leaves the
// shared square as it was.
#include "r3d/scene/r3d_material.h"
#include "r3d/scene/r3d_model.h"
#include "r3d/scene/r3d_module.h"
#include "scene/fx_mesh.h"
#include "scene/fx_sprite.h"
#include "tests/scene/scene_fixture.h"
#include "world/msg.h"

namespace scene_test {
namespace {

using Sprite = SceneTest;

TEST_F(Sprite, ItDriftsWithItsOwnerAndPlaysItsFramesOnce) {
  ASSERT_NE(g_billboard_quad, nullptr);
  WorldObject* owner = thing(demo_model("box"), {0, 0, 5000});
  owner->body->velocity = Vec3{10, 0, 0};
  owner->body->angular_rates[1] = 90.0f;  // a quarter turn a second about y
  const Vec3 offset{0, 0, 100};
  WorldObject* s = vfx_spawn_sprite(owner, &offset, 0, 300.0f);
  ASSERT_NE(s, nullptr);
  // The point 100 ahead swings round y: a quarter turn takes (0, 0, 100) to (100, 0, 0).
  EXPECT_NEAR(s->body->velocity.x, 10.0f + 100.0f, 1e-3f);
  EXPECT_NEAR(s->body->velocity.z, -100.0f, 1e-3f);
  EXPECT_FLOAT_EQ(s->body->matrix.m[14], 5100.0f);
  EXPECT_FLOAT_EQ(s->controller->root->radius, 300.0f);
  ASSERT_NE(g_billboard_quad->faces[0].material, nullptr) << "the demo sequence's material";
  EXPECT_EQ(g_billboard_quad->faces[0].material, g_sprite_sequences[0].bound);

  Widget* v = view(&camera);
  const int16_t frames = g_sprite_sequences[0].frames;
  for (int16_t f = 0; f < frames; f++) render(v);
  const int32_t posts = g_msg_post_count;
  render(v);
  EXPECT_EQ(s->controller->slot[SPRITE_SLOT_FRAME], frames + 1) << "one frame a drawing";
  EXPECT_NE(s->controller->root->node->model, g_billboard_quad) << "hidden after its last frame";
  EXPECT_EQ(g_msg_post_count, posts + 1) << "its destroy message, posted by the drawing after the last frame";
}

TEST_F(Sprite, ASequenceWithoutItsMaterialKeepsTheSquare) {
  WorldObject* owner = thing(demo_model("box"), {0, 0, 5000});
  const Vec3 offset{0, 0, 0};
  WorldObject* s = vfx_spawn_sprite(owner, &offset, 0, 10.0f);
  ASSERT_NE(s, nullptr);
  Material* before = g_billboard_quad->faces[0].material;
  const char* name = g_sprite_sequences[0].material;
  g_sprite_sequences[0].material = "no_such_sprite_material";
  s->controller->slot[SPRITE_SLOT_FRAME] = 3;
  vfx_sprite_anim_start(s, 0);
  g_sprite_sequences[0].material = name;
  EXPECT_EQ(s->controller->slot[SPRITE_SLOT_FRAME], 0);
  EXPECT_EQ(g_billboard_quad->faces[0].material, before);
  EXPECT_TRUE(g_billboard_quad->flags & R3D_MODEL_CUSTOM_RENDER);
}

}  // namespace
}  // namespace scene_test
