// Material translation into renderer parts, checked on what the mock renderer holds, and
// the order of state calls around it.
#include "tests/r3d_scene/scene_test_util.h"

namespace {

using r3d_scene_test::Lines;
using r3d_scene_test::lines_starting;
using r3d_scene_test::SceneTest;

// What the renderer holds for (part, tag) at index 0, or -1 when nothing was set.
intptr_t held(uint32_t part, uint32_t tag) {
  // The lookup goes through the current renderer, so a renderer must have been started before this
  // is called.
  auto& parts = r3d_mock::of(r3d_renderer_current())->parts;
  // A find leaves the table as it is; indexing would insert the very entry whose absence is being
  // tested.
  auto it = parts.find({part, 0, tag});
  // A stored value of -1 would look the same as an absent entry, so the expected values in these
  // tests keep -1 for "not sent".
  return it == parts.end() ? -1 : it->second.first;
}

// Runs without begin_renderer, so it covers the defaults and what an update does when there is
// nothing to send to.
TEST_F(SceneTest, DefaultMaterialAndAllocation) {
  ASSERT_NE(g_r3d_default_material, nullptr);
  const Material* d = g_r3d_default_material;
  EXPECT_EQ(d->colour, 0xFFFFFFu);
  EXPECT_EQ(d->opacity, 255);
  EXPECT_FLOAT_EQ(d->ka, 0.1f);
  EXPECT_FLOAT_EQ(d->kd, 0.7f);
  EXPECT_FLOAT_EQ(d->power, 20.0f);
  EXPECT_EQ(d->flags, 1u);
  EXPECT_EQ(d->index_base, 10);
  EXPECT_EQ(d->index_range, 31);
  EXPECT_EQ(d->map_transform.m[0][0], 1.0f);
  EXPECT_EQ(d->map_transform.m[2][1], 0.0f);
  // A null name stays null instead of becoming an empty string, while the other fields still start
  // from the defaults.
  Material* unnamed = r3d_mtl_allocate(nullptr);
  EXPECT_EQ(unnamed->name, nullptr);
  EXPECT_EQ(unnamed->colour, 0xFFFFFFu);
  Material* named = r3d_mtl_allocate("steel");
  EXPECT_STREQ(named->name, "steel");
  // Compares pointers, not text: the new material must not share the default material's name.
  EXPECT_NE(named->name, d->name);
  EXPECT_EQ(r3d_mtl_update(named, 255), R3D_OK);  // no renderer: nothing
  EXPECT_EQ(named->prepared, nullptr);
  r3d_mtl_free(unnamed);
  r3d_mtl_free(named);
}

// Each row sets up one material, updates it in full and checks a single tag; whatever else the
// update sends is not looked at.
TEST_F(SceneTest, MaterialTranslationTable) {
  begin_renderer();
  struct Case {
    const char* what;
    uint8_t opacity;
    uint32_t flags;
    uint32_t flags2;
    uint32_t tag_part;
    uint32_t tag;
    intptr_t expected;  // -1: not sent
  } cases[] = {
      {"opacity 254 is translucent", 254, 1, 0, R3D_TAG_PART_SURFACE, R3D_TAG_TRANSLUCENT, 1},
      {"opacity 255 is not", 255, 1, 0, R3D_TAG_PART_SURFACE, R3D_TAG_TRANSLUCENT, 0},
      {"0x800 and 0x1000 cull none", 255, 0x1800, 0, R3D_TAG_PART_FACES, R3D_TAG_MODE, R3D_TAG_CULL_NONE},
      {"0x800 alone", 255, 0x800, 0, R3D_TAG_PART_FACES, R3D_TAG_MODE, 1},
      {"neither culls back", 255, 0, 0, R3D_TAG_PART_FACES, R3D_TAG_MODE, R3D_TAG_CULL_BACK},
      {"no fog flag, no fog values", 255, 0, 0, R3D_TAG_PART_SURFACE, R3D_TAG_FOG_A, -1},
      {"fog flag", 255, 0x80000, 0, R3D_TAG_PART_SURFACE, R3D_TAG_FOG_A, 5},
      {"fog switch", 255, 0x80000, 0, R3D_TAG_PART_SURFACE, R3D_TAG_FOG, R3D_TAG_ON},
      {"mode value flag", 255, 0x100000, 0, R3D_TAG_PART_SURFACE, R3D_TAG_SURFACE_MODE_VALUE, 42},
      {"mode value flag drops 127", 255, 0x100000, 0, R3D_TAG_PART_SURFACE, R3D_TAG_SURFACE_FLAG_20, -1},
      {"no mode flag sends 127", 255, 0x20, 0, R3D_TAG_PART_SURFACE, R3D_TAG_SURFACE_FLAG_20, 1},
      {"flags2 0x2 selects first", 255, 0, 0x3, R3D_TAG_PART_SURFACE, R3D_TAG_SURFACE_SELECT_A,
       R3D_TAG_SELECT_FIRST},
      {"flags2 0x4 selects second", 255, 0, 0x4, R3D_TAG_PART_SURFACE, R3D_TAG_SURFACE_SELECT_B,
       R3D_TAG_SELECT_SECOND},
      {"unlit", 255, 0x3, 0, R3D_TAG_PART_LIGHTING, R3D_TAG_LIGHTING, 0},
      {"unlit shade model", 255, 0x2, 0, R3D_TAG_PART_LIGHTING, R3D_TAG_SHADE_MODEL, R3D_TAG_SHADE_UNLIT},
      {"lit", 255, 0x1, 0, R3D_TAG_PART_LIGHTING, R3D_TAG_LIGHTING, 1},
      {"specular 0x8 over 0x10", 255, 0x18, 0, R3D_TAG_PART_LIGHTING, R3D_TAG_SPECULAR_MODEL, R3D_TAG_SPECULAR_B},
      {"transparent from flag 0x2", 255, 0x2, 0, R3D_TAG_PART_SURFACE, R3D_TAG_TRANSPARENT, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, a tag sent by an earlier row would still be held and could satisfy a later
    // one, or break a row that expects -1.
    r3d_mock::of(r3d_renderer_current())->parts.clear();
    Material* m = r3d_mtl_allocate("m");
    m->opacity = c.opacity;
    // Replaces the default flags of 1 outright, so a row with flags 0 really has no bits set.
    m->flags = c.flags;
    m->flags2 = c.flags2;
    // Fog and mode values are set in every row, so a -1 shows that the flag held the value back,
    // not that there was no value to send.
    m->fog_a = 5;
    m->mode_value = 42;
    // The 255 is the update mask, unrelated to the opacity of 255 in the table.
    EXPECT_EQ(r3d_mtl_update(m, 255), R3D_OK);
    EXPECT_EQ(held(c.tag_part, c.tag), c.expected);
    r3d_mtl_unprepare(m);
    r3d_mtl_free(m);
  }
}

TEST_F(SceneTest, PartialMaterialUpdateRestoresTheSavedState) {
  begin_renderer();
  PixelBuffer* first = r3d_pix_allocate(R3D_PIXEL_INDEX8, 4, 4, nullptr, 0);
  PixelBuffer* second = r3d_pix_allocate(R3D_PIXEL_INDEX8, 4, 4, nullptr, 0);
  // The maps are prepared first because the checks below compare against their stored_buffer.
  r3d_map_update(first, 0xFFF);
  r3d_map_update(second, 0xFFF);
  Material* m = r3d_mtl_allocate("brick");
  m->colour_map = first;
  // Drops the lines logged by the map updates, leaving only those of the material.
  r3d_mock::log().clear();
  r3d_mtl_update(m, 255);
  // The first update creates a state between push and pop. Only the state lines are compared here,
  // since a full update logs part values too.
  EXPECT_EQ(lines_starting("renderer.state"),
            (Lines{"renderer.state_push 2147483713", "renderer.state_default 2147483713",
                   "renderer.state_new mask=2147483713", "renderer.state_pop 2147483713"}));
  EXPECT_EQ(held(R3D_TAG_PART_SURFACE, R3D_TAG_COLOUR_MAP), r3d_tv_from_ptr(first->stored_buffer));
  // The map is replaced: mask 8 sends only the maps, over the state restored from before.
  m->colour_map = second;
  r3d_mock::log().clear();
  r3d_mtl_update(m, R3D_MTL_UPD_MAPS);
  // The whole log is compared, so any extra call fails. The saved state is restored before the
  // maps are set and saved again under the same number, with no state_new; the three maps the
  // material lacks are sent as 0.
  EXPECT_EQ(r3d_mock::log(), (Lines{"renderer.state_push 2147483713", "renderer.state_default 2147483713",
                                    "renderer.state_restore state 2147483713",
                                    "renderer.part_set_list 124 0 165=" +
                                        std::to_string(r3d_tv_from_ptr(second->stored_buffer)) + ",166=0,167=0,394=0",
                                    "renderer.state_save state 2147483713", "renderer.state_pop 2147483713"}));
  // The material goes first, while the buffer its colour_map points at still exists; each map is
  // then unprepared before its pixels are freed.
  r3d_mtl_unprepare(m);
  r3d_mtl_free(m);
  r3d_map_unprepare(first);
  r3d_map_unprepare(second);
  r3d_pix_free(first);
  r3d_pix_free(second);
}

}  // namespace
