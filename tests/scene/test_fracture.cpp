// Mesh fracture: the partitions' majority vote and boundary faces, seed debris with its
// spinning pieces, a piece without faces, the capped halves of a split (their caps, their
// pairing, one generation less), self-destruct timing, a model above the limits destroyed
// whole, and the broken object ending through its destroy message.
#include <cmath>

#include "app/app.h"
#include "gfx/random.h"
#include "r3d/scene/r3d_model.h"
#include "r3d/scene/r3d_module.h"
#include "scene/fracture.h"
#include "scene/lwo.h"
#include "tests/scene/scene_fixture.h"
#include "world/coll.h"
#include "world/handler.h"
#include "world/movers.h"
#include "world/msg.h"
#include "world/step.h"

namespace scene_test {
namespace {

class Fracture : public SceneTest {
 protected:
  void TearDown() override {
    world_reset();
    fracture_models_free();
    EXPECT_EQ(fracture_model_count(), 0) << "every piece model went with its part";
    SceneTest::TearDown();
  }
  // An object with messages showing the model, collidable, radius from the mesh.
  WorldObject* breakable(Model* m, Vec3 at) {
    WorldObject* o = thing(m, at);
    obj_enable_messages(o, obj_message_handler);
    PartNode* root = o->controller->root;
    root->flags |= PART_COLLIDABLE;
    root->radius = coll_radius_from_mesh(root);
    o->body->radius = root->radius;
    o->body->mass = 1000.0f;
    return o;
  }
};

int32_t queued(MailboxKey to, int16_t type, int32_t* due = nullptr) {
  int32_t n = 0;
  for (int32_t off = 0; off < g_msg_write;) {
    const MsgRecord* r = reinterpret_cast<const MsgRecord*>(g_msg_buffer + off);
    if (r->recipient == (int32_t)to && r->type == type) {
      n++;
      if (due) *due = r->due;
    }
    off += (r->size + MSG_RECORD_ALIGN - 1) / MSG_RECORD_ALIGN * MSG_RECORD_ALIGN;
  }
  return n;
}

size_t active_count() {
  size_t n = 0;
  for (WorldObject* w = g_world_objects.next; w != &g_world_objects; w = w->next) n++;
  return n;
}

// Four corners in a plane and two faces sharing the edge 0-1.
Model* quad_model() {
  Model* m = r3d_model_allocate("quad", 4, 2);
  const float p[4][3] = {{-100, 0, 0}, {100, 0, 0}, {0, 100, 0}, {0, -100, 0}};
  for (int i = 0; i < 4; i++)
    for (int a = 0; a < 3; a++) m->vertices[i].position[a] = p[i][a];
  m->faces[0].a = 0, m->faces[0].b = 1, m->faces[0].c = 2;
  m->faces[1].a = 0, m->faces[1].b = 3, m->faces[1].c = 1;
  m->flags |= R3D_MODEL_HOST_A | R3D_MODEL_HOST_B;  // keeps its source, as imported models do
  return r3d_model_add(m);
}

TEST_F(Fracture, FacesGoByMajorityAndMixedFacesAreBoundaries) {
  WorldObject* o = breakable(quad_model(), {0, 0, 5000});
  PartNode* part = o->controller->root;
  // Two seeds: vertex 2 and 3 lie as near one as the other, so the first wins.
  const Vec3 two[2] = {{-100, 0, 0}, {100, 0, 0}};
  const FacePartition* fp = mesh_partition_by_seeds(part, 2, two);
  ASSERT_NE(fp, nullptr);
  ASSERT_EQ(fp->face_count, 2);
  EXPECT_EQ(fp->faces[0].piece, 0) << "corners 0, 1, 0: corners 2 and 0 agree";
  EXPECT_EQ(fp->faces[0].boundary, 255);
  // Three seeds, one per corner of face 0: no majority, the random corner's piece.
  const Vec3 three[3] = {{-100, 0, 0}, {100, 0, 0}, {0, 100, 0}};
  for (uint32_t seed = 1; seed < 8; seed++) {
    sw_srand(seed);
    const int corner = sw_rand() % 3;
    sw_srand(seed);
    fp = mesh_partition_by_seeds(part, 3, three);
    EXPECT_EQ(fp->faces[0].piece, corner) << seed;
    EXPECT_EQ(fp->faces[0].boundary, 255);
  }
  // A plane: every corner on one side agrees.
  fp = mesh_partition_by_plane(part, 2, Vec3{0, 0, 1}, 0.0f);
  EXPECT_EQ(fp->faces[0].piece, 1);
  EXPECT_EQ(fp->faces[0].boundary, 0);
  // No model, or seeds out of range: no partition.
  EXPECT_EQ(mesh_partition_by_seeds(part, 0, three), nullptr);
  EXPECT_EQ(mesh_partition_by_seeds(part, FRACTURE_MAX_SEEDS + 1, three), nullptr);
}

// The random break: one holder object in the tail section, a spinning sub-part per piece
// that received faces (each with its inner copy and reversed faces), the broken object's
// collision off and its destroy message posted; it ends in the message pass.
TEST_F(Fracture, SeedDebrisIsOneHolderWithSpinningPieces) {
  Model* sphere = lwo_load_model("models\\enemy.lwo", nullptr, nullptr);
  ASSERT_NE(sphere, nullptr);
  ASSERT_LE(sphere->vertex_count, FRACTURE_MAX_VERTICES);
  WorldObject* o = breakable(sphere, {0, 0, 8000});
  o->body->velocity = Vec3{100, 0, 0};
  sw_srand(11);
  WorldObject* d = fracture_random(o, o->controller->root, 6, 0, 0, 0, 3.0f);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->flags & OBJ_TAIL);
  EXPECT_EQ(d->body->velocity.x, 100.0f);
  EXPECT_EQ(d->controller->slot[9], sphere->face_count);
  PartNode* root = d->controller->root;
  EXPECT_FALSE(root->flags & (PART_VISIBLE | PART_COLLIDABLE));
  EXPECT_TRUE(root->flags & PART_FIXED);
  int32_t pieces = 0, faces = 0;
  for (PartNode* p = root->sibling; p; p = p->sibling) {
    pieces++;
    ASSERT_NE(p->model, nullptr);
    faces += p->model->face_count / 2;
    EXPECT_EQ(p->model->vertex_count % 2, 0);
    EXPECT_TRUE(p->flags & PART_VISIBLE);
    EXPECT_FALSE(p->flags & PART_COLLIDABLE);
    ASSERT_NE(p->channels, nullptr);
    EXPECT_EQ(p->channels->kind, ANIM_KEEP);
    EXPECT_GT(vec3_length(&p->offset_velocity), 0.0f);
  }
  EXPECT_GE(pieces, 2);
  EXPECT_LE(pieces, 6);
  EXPECT_EQ(faces, sphere->face_count) << "every face went to exactly one piece";
  EXPECT_EQ(o->controller->contact_fn, nullptr);
  EXPECT_FALSE(o->controller->root->flags & PART_COLLIDABLE);
  EXPECT_EQ(queued(o->mailbox, MSG_DESTROY), 1);
  EXPECT_TRUE(obj_is_active(o));
  o->message_fn(o);  // the message pass
  EXPECT_FALSE(obj_is_active(o));
  EXPECT_TRUE(obj_is_active(d));
}

// The scene's end (the 3D library's end frees every model) leaves the fracture no piece
// model to give back: a break in the next level, which first gives back the models of
// ended parts, never frees one of the last level's again.
TEST_F(Fracture, ALevelsEndLeavesNoPieceModelForTheNextLevel) {
  auto break_one = [this] {
    Model* sphere = lwo_load_model("models\\enemy.lwo", nullptr, nullptr);
    if (!sphere) return false;
    WorldObject* o = breakable(sphere, {0, 0, 8000});
    sw_srand(11);
    return fracture_random(o, o->controller->root, 6, 0, 0, 0, 3.0f) != nullptr;
  };
  ASSERT_TRUE(break_one());
  ASSERT_GT(fracture_model_count(), 0);
  // The level ends as the game's does (the world, then the scene and the 3D library), and
  // the next one starts.
  SceneTest::TearDown();
  EXPECT_EQ(fracture_model_count(), 0);
  SceneTest::SetUp();
  EXPECT_TRUE(break_one());
}

// Seeds far from every vertex get no faces: such pieces make no part.
TEST_F(Fracture, APieceWithoutFacesMakesNoPart) {
  WorldObject* o = breakable(quad_model(), {0, 0, 5000});
  const Vec3 seeds[3] = {{-100, 0, 0}, {1e6f, 1e6f, 1e6f}, {100, 0, 0}};
  const FacePartition* fp = mesh_partition_by_seeds(o->controller->root, 3, seeds);
  ASSERT_NE(fp, nullptr);
  for (int i = 0; i < fp->face_count; i++) EXPECT_NE(fp->faces[i].piece, 1);
  // Through the entry: the quad's two faces give at most two pieces whatever the seeds.
  sw_srand(3);
  WorldObject* d = fracture_random(o, o->controller->root, 9, 0, 0, 0, 3.0f);
  ASSERT_NE(d, nullptr);
  int32_t pieces = 0;
  for (PartNode* p = d->controller->root->sibling; p; p = p->sibling) pieces++;
  EXPECT_GE(pieces, 1);
  EXPECT_LE(pieces, 2);
}

// A split: two objects, each half capped along the cut (caps facing out of their half),
// never colliding with each other, each breaking one generation less, with the broken
// object's hit function; the broken object ends. With self-destruct every piece posts
// itself a hit 500 to 599 ticks on.
TEST_F(Fracture, ASplitMakesTwoCappedHalvesOneGenerationLess) {
  Model* sphere = lwo_load_model("models\\enemy.lwo", nullptr, nullptr);
  ASSERT_NE(sphere, nullptr);
  ASSERT_LE(sphere->vertex_count, FRACTURE_MAX_VERTICES);
  for (uint8_t self_destruct : {uint8_t(0), uint8_t(255)}) {
    SCOPED_TRACE(self_destruct);
    world_reset();
    camera = thing(nullptr, {0, 0, 0});
    WorldObject* o = breakable(sphere, {0, 0, 8000});
    o->controller->slot[SLOT_SPAWN_POINTS] = 2;
    o->controller->hit_fn = [](WorldObject*, const HitInfo*) {};
    const size_t before = active_count();
    sw_srand(5);
    fracture_at_point(o, o->controller->root, 5, 100, 0, 0, 3.0f, 255, self_destruct);
    std::vector<WorldObject*> halves;
    for (WorldObject* w = g_world_objects.next; w != &g_world_objects; w = w->next)
      if (w != o && w != camera && w->controller->root && w->controller->root->model &&
          w->controller->root->model != sphere)
        halves.push_back(w);
    ASSERT_EQ(halves.size(), 2u);
    EXPECT_EQ(active_count(), before + 2);
    EXPECT_EQ(halves[0]->controller->owner, halves[1]);
    EXPECT_EQ(halves[1]->controller->owner, halves[0]);
    for (int k = 0; k < 2; k++) {
      WorldObject* h = halves[k];
      EXPECT_EQ(h->controller->slot[SLOT_SPAWN_POINTS], 1);
      EXPECT_EQ(h->controller->hit_fn, o->controller->hit_fn);
      EXPECT_TRUE(h->controller->root->flags & PART_COLLIDABLE);
      EXPECT_EQ(h->body->mass, 500.0f);
      EXPECT_EQ(h->move_fn, beh_turn_by_rates);
      const Model* m = h->controller->root->model;
      // Caps: faces past the outer ones that end at the rim centre (the last vertex).
      int32_t caps = 0;
      for (int32_t f = 0; f < m->face_count; f++)
        if (m->faces[f].c == m->vertex_count - 1 && m->faces[f].smoothing == 1) caps++;
      EXPECT_GT(caps, 0) << "half " << k << " is capped";
      int32_t due = 0;
      EXPECT_EQ(queued(h->mailbox, MSG_HIT, &due), self_destruct ? 1 : 0);
      if (self_destruct) {
        EXPECT_GE(due - g_time_ticks, 500);
        EXPECT_LT(due - g_time_ticks, 600);
      }
    }
    EXPECT_EQ(queued(o->mailbox, MSG_DESTROY), 1);
  }
}

// A model beyond the partitions' arrays is not broken: the object is destroyed whole.
TEST_F(Fracture, AModelAboveTheLimitsIsDestroyedWhole) {
  Model* big = r3d_model_allocate("big", FRACTURE_MAX_VERTICES + 1, 10);
  for (uint32_t i = 0; i < big->vertex_count; i++) big->vertices[i].position[0] = (float)i;
  for (int f = 0; f < 10; f++) big->faces[f].a = 0, big->faces[f].b = 1, big->faces[f].c = (uint16_t)(f + 2);
  big->flags |= R3D_MODEL_HOST_A | R3D_MODEL_HOST_B;
  r3d_model_add(big);
  WorldObject* o = breakable(big, {0, 0, 5000});
  EXPECT_EQ(fracture_random(o, o->controller->root, 4, 0, 0, 0, 3.0f), nullptr);
  EXPECT_EQ(queued(o->mailbox, MSG_DESTROY), 1);
  EXPECT_EQ(o->controller->contact_fn, nullptr);
  fracture_at_point(o, o->controller->root, 4, 0, 0, 0, 3.0f, 255, 0);
  EXPECT_EQ(queued(o->mailbox, MSG_DESTROY), 2);
  // A part that is not the object's: nothing at all.
  WorldObject* other = breakable(demo_model("box"), {0, 0, 9000});
  EXPECT_EQ(fracture_random(o, other->controller->root, 4, 0, 0, 0, 3.0f), nullptr);
  EXPECT_EQ(queued(other->mailbox, MSG_DESTROY), 0);
  EXPECT_EQ(fracture_random(nullptr, nullptr, 4, 0, 0, 0, 3.0f), nullptr);
}

}  // namespace
}  // namespace scene_test
