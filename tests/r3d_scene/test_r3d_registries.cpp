// The four registries: find by pattern and hook, counts, enumeration, and the preparation
// on add and unpreparation on remove, seen through the mock renderer's call log.
#include <cstring>

#include "tests/r3d_scene/scene_test_util.h"

namespace {

using r3d_scene_test::Lines;
using r3d_scene_test::lines_starting;
using r3d_scene_test::SceneTest;

// A triangle model that keeps its arrays (so it can be prepared again).
Model* triangle(const char* name, uint16_t flags = R3D_MODEL_KEEP_SOURCE) {
  Model* m = r3d_model_allocate(name, 3, 1);
  m->vertices[1].position[0] = 1.0f;
  m->vertices[2].position[1] = 1.0f;
  m->faces[0].a = 0, m->faces[0].b = 1, m->faces[0].c = 2;
  m->flags = flags;
  return m;
}

Model* s_hook_result = nullptr;
std::vector<std::string> s_hook_patterns;
void* hook(const char* pattern) {
  s_hook_patterns.push_back(pattern ? pattern : "-");
  return s_hook_result;
}

int32_t stop_at_second(void* item, void* user) {
  auto* seen = static_cast<std::vector<void*>*>(user);
  seen->push_back(item);
  return seen->size() == 2 ? 77 : 0;
}

TEST_F(SceneTest, ModelRegistryFindCountEnumAndHook) {
  Model* a = triangle("ship");
  Model* b = triangle("ship");
  Model* c = triangle("rock");
  EXPECT_EQ(r3d_model_add(a), a);
  EXPECT_NE(a->geometry, nullptr);  // prepared without a renderer too
  Model* const more[] = {b, nullptr, c};
  EXPECT_EQ(r3d_model_add_many(more, 3), 2);
  EXPECT_EQ(r3d_model_find("SHIP"), b);  // the newest of two with one name
  EXPECT_EQ(r3d_model_find("r*"), c);
  EXPECT_EQ(r3d_model_count(nullptr), 3);
  Model* found[4] = {};
  EXPECT_EQ(r3d_model_find_many("*", found, 2), 2);
  EXPECT_EQ(found[0], c);
  EXPECT_EQ(found[1], b);

  // The hook: called once with the pattern; its item is not registered by the find.
  s_hook_patterns.clear();
  s_hook_result = triangle("spare");
  EXPECT_EQ(r3d_model_find_hook_set(hook), nullptr);
  EXPECT_EQ(r3d_model_find("sp?re"), s_hook_result);
  EXPECT_EQ(s_hook_patterns, (std::vector<std::string>{"sp?re"}));
  EXPECT_EQ(r3d_model_count(nullptr), 3);
  EXPECT_EQ(r3d_model_find_many("spare", found, 4), 0);  // find many never asks the hook
  EXPECT_EQ(s_hook_patterns.size(), 1u);
  EXPECT_EQ(r3d_model_find_hook_set(nullptr), hook);

  // Enumeration in the order of adding, stopping at the first non-zero result.
  std::vector<void*> seen;
  EXPECT_EQ(r3d_model_enum(nullptr, stop_at_second, &seen), 77);
  EXPECT_EQ(seen, (std::vector<void*>{a, b}));

  // Remove: unprepares even an item that is not registered, which gives null.
  EXPECT_EQ(r3d_model_remove(s_hook_result), nullptr);
  EXPECT_EQ(r3d_model_remove(a), a);
  EXPECT_EQ(a->geometry, nullptr);
  Model* const gone[] = {b, c, a};
  EXPECT_EQ(r3d_model_remove_many(gone, 3), 2);
  EXPECT_EQ(r3d_model_count(nullptr), 0);
  EXPECT_EQ(b->geometry, nullptr);
}

TEST_F(SceneTest, RegistriesPrepareAndUnprepareThroughTheRenderer) {
  begin_renderer();
  // A model asking for a stored buffer gets one from the geometry service.
  Model* m = triangle("stored", R3D_MODEL_STORED_BUFFER);
  r3d_model_add(m);
  EXPECT_EQ(r3d_mock::log(), (Lines{"geometry_soft_f.buffer_new renderer primitive=267 list=110=1",
                                    "prepared_geometry.query 109"}));
  EXPECT_NE(m->stored_buffer, nullptr);
  EXPECT_NE(m->geometry, nullptr);  // the buffer did not say it can do without
  EXPECT_EQ(m->vertices, nullptr);  // compiled: the arrays are gone
  r3d_mock::log().clear();
  r3d_model_remove(m);
  EXPECT_EQ(r3d_mock::log(), (Lines{"prepared_geometry.free"}));
  EXPECT_EQ(m->stored_buffer, nullptr);
  EXPECT_EQ(m->geometry, nullptr);

  // A buffer that can do without the geometry: the geometry goes.
  r3d_mock::geometry_buffer_keep() = 0;
  Model* lean = triangle("lean", R3D_MODEL_STORED_BUFFER);
  r3d_model_add(lean);
  EXPECT_NE(lean->stored_buffer, nullptr);
  EXPECT_EQ(lean->geometry, nullptr);
  r3d_model_remove(lean);
  EXPECT_EQ(lean->stored_buffer, nullptr);

  // Maps and tables: a new prepared buffer, then refreshes; remove frees it.
  PixelBuffer* map = r3d_pix_allocate(R3D_PIXEL_INDEX8, 4, 4, nullptr, 0);
  PixelBuffer* table = r3d_pix_allocate(R3D_PIXEL_INDEX8, 256, 4, nullptr, 0);
  map->identifier = "bricks";
  table->identifier = "shades";
  r3d_mock::log().clear();
  r3d_map_add(map);
  r3d_table_add(table);
  r3d_map_update(map, R3D_PIX_UPD_DYNAMIC);
  EXPECT_EQ(r3d_mock::log(), (Lines{"renderer.buffer_new use=165 source=bricks list=111=0,110=1",
                                    "renderer.buffer_new use=171 source=shades list=111=0,110=1",
                                    "prepared_pixels.refresh source=bricks list=111=1,110=1"}));
  EXPECT_EQ(r3d_map_find("BRICKS"), map);
  EXPECT_EQ(r3d_table_find("sh*"), table);
  EXPECT_EQ(r3d_map_find("shades"), nullptr);
  r3d_mock::log().clear();
  EXPECT_EQ(r3d_map_remove(map), map);
  EXPECT_EQ(r3d_table_remove(table), table);
  EXPECT_EQ(r3d_mock::log(), (Lines{"prepared_pixels.free", "prepared_pixels.free"}));
  EXPECT_EQ(map->stored_buffer, nullptr);

  // Materials: a prepared state on add, freed on remove.
  Material* red = r3d_mtl_allocate("red");
  r3d_mock::log().clear();
  r3d_mtl_add(red);
  EXPECT_NE(red->prepared, nullptr);
  EXPECT_EQ(lines_starting("renderer.state_new"), (Lines{"renderer.state_new mask=2147483713"}));
  EXPECT_EQ(r3d_mtl_find("RED"), red);
  r3d_mock::log().clear();
  EXPECT_EQ(r3d_mtl_remove(red), red);
  EXPECT_EQ(r3d_mock::log(), (Lines{"state.free"}));
  EXPECT_EQ(red->prepared, nullptr);
  r3d_pix_free(map);
  r3d_pix_free(table);
}

}  // namespace
