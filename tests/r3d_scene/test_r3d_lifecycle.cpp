// The module's begin and end, and the renderer's begin and teardown order in the call log.
#include "tests/r3d_scene/scene_test_util.h"

namespace {

using r3d_scene_test::Lines;
using r3d_scene_test::lines_starting;
using r3d_scene_test::SceneTest;

void add_device() {
  r3d_mock::add_image({.name = "soft_f",
                       .renderer = "renderer_soft_f",
                       .geometry = "geometry_soft_f",
                       .primitive = "primitive_soft_f",
                       .aux = "aux_soft_f"});
}

Model* stored_triangle(const char* name) {
  Model* m = r3d_model_allocate(name, 3, 1);
  m->vertices[1].position[0] = 1.0f;
  m->vertices[2].position[1] = 1.0f;
  m->faces[0].a = 0, m->faces[0].b = 1, m->faces[0].c = 2;
  m->flags = R3D_MODEL_STORED_BUFFER;
  return m;
}

// The log without the service lookups: the calls that prepare and release items.
Lines work_lines() {
  Lines out;
  for (const auto& l : r3d_mock::log())
    if (l.find(".find") == std::string::npos && l.find(".query 108") == std::string::npos &&
        l.rfind("entry", 0) != 0 && l.find("part_set") == std::string::npos)
      out.push_back(l);
  return out;
}

TEST_F(SceneTest, ModuleBeginAndEnd) {
  EXPECT_EQ(r3d_mod3d_begin(), R3D_ERR_ALREADY_BEGUN);
  EXPECT_NE(g_r3d_anchor3d, nullptr);
  EXPECT_NE(g_r3d_default_model, nullptr);
  EXPECT_NE(r3d_res_class_find("model geometry"), nullptr);
  EXPECT_EQ(r3d_mod3d_end(), R3D_OK);
  EXPECT_EQ(g_r3d_anchor3d, nullptr);
  EXPECT_EQ(g_r3d_default_material, nullptr);
  EXPECT_EQ(r3d_mod3d_end(), R3D_ERR_NOT_BEGUN);
  EXPECT_EQ(r3d_renderer_end(), R3D_ERR_NOT_FOUND);
  EXPECT_EQ(r3d_mod3d_begin(), R3D_OK);
}

TEST_F(SceneTest, RendererBeginPreparesInOrderAndTeardownReleasesInOrder) {
  add_device();
  // Registered before the renderer: prepared again at its begin.
  PixelBuffer* table = r3d_pix_allocate(R3D_PIXEL_INDEX8, 16, 1, nullptr, 0);
  PixelBuffer* map = r3d_pix_allocate(R3D_PIXEL_INDEX8, 4, 4, nullptr, 0);
  table->identifier = "table";
  map->identifier = "map";
  Material* mat = r3d_mtl_allocate("mat");
  Model* keeps = stored_triangle("keeps");
  keeps->flags |= R3D_MODEL_HOST_B;  // keeps its arrays, so no stored buffer
  Model* compiled = stored_triangle("compiled");
  r3d_table_add(table);
  r3d_map_add(map);
  r3d_mtl_add(mat);
  r3d_model_add(keeps);
  r3d_model_add(compiled);
  EXPECT_EQ(compiled->vertices, nullptr);  // compiled without a renderer, no stored buffer
  EXPECT_EQ(compiled->stored_buffer, nullptr);
  // A compiled model cannot be prepared again: register it out for the begin below.
  r3d_model_remove(compiled);
  r3d_mock::log().clear();

  ASSERT_EQ(r3d_renderer_begin(nullptr, nullptr), R3D_OK);
  EXPECT_NE(g_r3d_geometry_service, nullptr);
  EXPECT_NE(g_r3d_primitive_service, nullptr);
  EXPECT_NE(g_r3d_aux_service, nullptr);
  EXPECT_EQ(lines_starting("renderer_soft_f.create"), (Lines{"renderer_soft_f.create {}"}));
  EXPECT_EQ(work_lines(), (Lines{
                              "renderer_soft_f.create {}",
                              // the default material
                              "renderer.state_push 2147483713", "renderer.state_default 2147483713",
                              "renderer.state_new mask=2147483713", "renderer.state_pop 2147483713",
                              // tables, maps, materials, models
                              "renderer.buffer_new use=171 source=table list=111=0,110=1",
                              "renderer.buffer_new use=165 source=map list=111=0,110=1",
                              "renderer.state_push 2147483713", "renderer.state_default 2147483713",
                              "renderer.state_new mask=2147483713", "renderer.state_pop 2147483713",
                          }));
  EXPECT_NE(keeps->geometry, nullptr);
  EXPECT_EQ(keeps->stored_buffer, nullptr);

  r3d_mock::log().clear();
  EXPECT_EQ(r3d_renderer_end(), R3D_OK);
  EXPECT_EQ(r3d_mock::log(), (Lines{"prepared_pixels.free", "prepared_pixels.free", "state.free", "state.free",
                                    "renderer.free"}));
  EXPECT_EQ(keeps->geometry, nullptr);
  EXPECT_EQ(table->stored_buffer, nullptr);
  EXPECT_EQ(mat->prepared, nullptr);
  EXPECT_EQ(r3d_renderer_current(), nullptr);
  EXPECT_EQ(r3d_renderer_end(), R3D_ERR_NOT_FOUND);

  // A model that asks for a stored buffer gets it when added under a renderer.
  ASSERT_EQ(r3d_renderer_begin(nullptr, nullptr), R3D_OK);
  Model* late = stored_triangle("late");
  r3d_model_add(late);
  EXPECT_NE(late->stored_buffer, nullptr);
  r3d_mock::log().clear();
  r3d_renderer_end();
  EXPECT_EQ(lines_starting("prepared_geometry"), (Lines{"prepared_geometry.free"}));
  EXPECT_EQ(late->stored_buffer, nullptr);
  r3d_pix_free(table);
  r3d_pix_free(map);
}

TEST_F(SceneTest, RendererBeginWithDestinationAndMissingServices) {
  r3d_mock::add_image({.name = "soft_f", .renderer = "renderer_soft_f", .geometry = "geometry_soft_f"});
  PixelBuffer* dest = r3d_pix_allocate(R3D_PIXEL_INDEX8, 8, 8, nullptr, 0);
  // No class 51 service: the failure is returned with the renderer current.
  EXPECT_EQ(r3d_renderer_begin(dest, nullptr), R3D_ERR_NOT_FOUND);
  EXPECT_NE(r3d_renderer_current(), nullptr);
  EXPECT_EQ(g_r3d_primitive_service, nullptr);
  EXPECT_EQ(lines_starting("renderer_soft_f.create").size(), 1u);
  EXPECT_NE(lines_starting("renderer_soft_f.create")[0].find("114="), std::string::npos);
  EXPECT_EQ(r3d_renderer_end(), R3D_OK);
  // Ending the module with a renderer still current ends the renderer first.
  r3d_renderer_begin(dest, nullptr);
  ASSERT_NE(r3d_renderer_current(), nullptr);
  r3d_mock::log().clear();
  EXPECT_EQ(r3d_mod3d_end(), R3D_OK);
  EXPECT_EQ(lines_starting("renderer.free").size(), 1u) << "the renderer is freed, not forgotten";
  EXPECT_EQ(r3d_renderer_current(), nullptr);
  EXPECT_EQ(r3d_mod3d_begin(), R3D_OK);
  r3d_pix_free(dest);
}

TEST_F(SceneTest, ZBufferAndZSortShareOneRenderer) {
  add_device();
  r3d_dbuf_begin(0, 0);
  DriverObject* r = r3d_renderer_current();
  ASSERT_NE(r, nullptr);
  r3d_dbuf_begin(0, 0);  // twice: one renderer
  EXPECT_EQ(r3d_renderer_current(), r);
  r3d_dsort_begin(0, 3, 4);
  EXPECT_EQ(r3d_renderer_current(), r);
  EXPECT_EQ(g_r3d_dsort_values[0], 3);
  EXPECT_EQ(lines_starting("renderer_soft_f.create").size(), 1u);
  r3d_dbuf_end();  // z-sort still active: the renderer stays
  EXPECT_EQ(r3d_renderer_current(), r);
  EXPECT_EQ(r3d_dsort_end(), 0);
  EXPECT_EQ(r3d_renderer_current(), nullptr);
  // Ending z-sort while z-buffer rendering is on answers 1.
  r3d_dbuf_begin(0, 0);
  r3d_dsort_begin(0, 0, 0);
  EXPECT_EQ(r3d_dsort_end(), 1);
  EXPECT_NE(r3d_renderer_current(), nullptr);
  r3d_dbuf_end();
  EXPECT_EQ(r3d_renderer_current(), nullptr);
  EXPECT_EQ(r3d_dsort_end(), 0);
}

TEST_F(SceneTest, LibraryBeginAndEnd) {
  r3d_mod3d_end();
  r3d_core_end();
  // The core's end drops the hook tables: install the test's again before each begin.
  r3d_host_ops_set(&r3d_test::g_test_host);
  r3d_err_handler_set(&r3d_test::g_test_handler);
  ASSERT_EQ(r3d_lib_begin(), R3D_OK);
  EXPECT_EQ(g_r3d_mod3d_begun, 1);
  EXPECT_EQ(g_r3d_core_begun, 1);
  EXPECT_NE(r3d_model_allocate("m", 1, 1), nullptr);  // freed with the anchor
  EXPECT_EQ(r3d_lib_end(), R3D_OK);
  EXPECT_EQ(g_r3d_mod3d_begun, 0);
  EXPECT_EQ(r3d_lib_end(), R3D_ERR_NOT_BEGUN);
  r3d_host_ops_set(&r3d_test::g_test_host);
  r3d_err_handler_set(&r3d_test::g_test_handler);
  ASSERT_EQ(r3d_lib_begin(), R3D_OK);  // the fixture ends it
}

TEST_F(SceneTest, ZBufferBeginWithoutRendererIsFatal) {
  EXPECT_THROW(r3d_dbuf_begin(0, 0), r3d_test::Fatal);
}

}  // namespace
