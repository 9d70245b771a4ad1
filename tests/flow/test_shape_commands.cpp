// The shape commands run by a script over the game's data folder: a shape made from a
// map resource, attached at the top or under another, centred, placed, fitted, and a ship
// system's schematic node made from an outline file; and, after the game's registration,
// two levels' shapes and outline maps released at each level's end (under the sanitizers
// a map left behind is a leak, a node left showing a freed map a use after free).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cockpit/vector.h"
#include "flow/flow.h"
#include "flow/game.h"
#include "gfx/picture.h"
#include "res/res.h"
#include "scene/lwo.h"
#include "script/interp.h"
#include "script/readers.h"
#include "script/sym.h"
#include "tests/flow/world_cmd_fixture.h"
#include "tests/scene/scene_fixture.h"
#include "world/shipsys.h"

namespace {

class ShapeCommands : public scene_test::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    ASSERT_GT(res_init_from_free_memory(int64_t(8) << 20), 0);
    lwo_register();
    if (!scr_is_initialised()) scr_init();
    ASSERT_TRUE(world_commands_set_up());
    vec_register_hooks();
    shipsys_init();
    g_vec_root = VectorNode{};
    g_vec_fit_pending = 0;
  }
  void TearDown() override {
    scr_reset();
    world_reset();
    for (ShipSystem& s : g_ship_systems) s.display_node = nullptr;
    // The shapes start-up names hold outside the tree stay for the run; a later test may
    // start the scripts afresh, so they go here with the tree.
    for (int32_t i = 0; i < g_scr_symbol_count; i++) vec_let_go(&g_scr_symbols[i]);
    vec_keep_top_level(0);
    g_vec_root = VectorNode{};
    SceneTest::TearDown();
  }
  void run(const std::string& text) { ASSERT_TRUE(world_commands_run("shapes.scr", text)); }
  // After the game's registration, the start-up: its map "base", its shape "keel" at the
  // top of the tree (returned, null when the script fails) and the text's commands, then
  // the mark that each level's release returns to.
  VectorNode* start_up(const std::string& text) {
    game_register_services();
    if (!world_commands_run("shapes.scr",
                            "declare_map base\n"
                            "load_resource base \"models\\sys_main_engine.lwo\" lwo_map\n"
                            "make_shape keel base 72\n"
                            "attach_shape keel\n" +
                                text))
      return nullptr;
    scr_mark_builtins();
    scr_reset();
    res_mark();
    return shape("keel");
  }
  // The start-up alone, then a level's script: the start-up's "keel", null when either
  // script fails.
  VectorNode* start_up_then(const std::string& level) {
    VectorNode* keel = start_up("");
    return keel && world_commands_run("shapes.scr", level) ? keel : nullptr;
  }
  static VectorNode* shape(const char* name) {
    ScriptSymbol* s = scr_find_symbol(name);
    return s && (s->type & SCR_TYPE_SHAPE) ? reinterpret_cast<VectorNode*>(s->value) : nullptr;
  }
};

TEST_F(ShapeCommands, ScriptsBuildTheTreeAndASystemsSchematicNode) {
  run("declare_map m\n"
      "load_resource m \"models\\sys_main_engine.lwo\" lwo_map\n"
      "make_shape s m 72\n"
      "attach_shape s\n"
      "make_shape t m 104\n"
      "attach_shape t s\n"
      "centre_shape s\n"
      "fit_shape_view s 1 2\n"
      "place t 10 20\n"
      "system_shape 36 \"models\\sys_drive.lwo\" \"Drive\" 8\n"
      "system_shape 36 \"models\\sys_drive.lwo\" \"No such system\" 8\n");
  VectorNode* s = shape("s");
  VectorNode* t = shape("t");
  ASSERT_NE(s, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(g_vec_root.child, s);
  EXPECT_EQ(s->child, t);
  EXPECT_EQ(s->colour, 72);
  EXPECT_TRUE(s->flags & VEC_NODE_OUTLINE);
  EXPECT_NE(s->filter, 0) << "a script's shape is drawn";
  // The main engine's rectangle (-70..70 across, -440..-400 along) at 0.27: centred, the
  // node stands at its middle, (-z, x) = (113.4, 0).
  EXPECT_NEAR(s->x, 113.4f, 0.01f);
  EXPECT_NEAR(s->y, 0.0f, 0.01f);
  EXPECT_EQ(g_vec_fit_pending, 255);
  EXPECT_NEAR(g_vec_fit_x, 114.4f, 0.01f);
  EXPECT_NEAR(g_vec_fit_span, 2 * 140 * 0.27f, 0.01f) << "twice the larger side";
  EXPECT_EQ(t->x, 10.0f);
  EXPECT_EQ(t->y, -20.0f) << "place turns y down the screen";

  ShipSystem* drive = &g_ship_systems[SHIPSYS_DRIVE];
  VectorNode* n = drive->display_node;
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(s->next, n) << "at the top of the tree, after the first";
  EXPECT_EQ(n->next, nullptr) << "an unknown system makes none";
  EXPECT_EQ(n->item, drive);
  EXPECT_EQ(n->filter, 8);
  EXPECT_NEAR(n->x, 125 * 0.27f, 0.01f) << "centred on the drive's rectangle";

  // The level's end keeps the nodes counted as the start-up's and drops the rest.
  g_vec_selected = n;
  vec_keep_top_level(1);
  EXPECT_EQ(s->next, nullptr);
  EXPECT_EQ(g_vec_selected, nullptr) << "a dropped selection goes";
  EXPECT_EQ(drive->display_node, nullptr) << "and the system lets go of its node";
  EXPECT_EQ(vec_top_level_count(), 1);
  vec_keep_top_level(0);
}

TEST_F(ShapeCommands, ALevelsReleaseFreesItsOutlineMapsAfterTheShapesShowingThem) {
  VectorNode* keel = start_up("");
  ASSERT_NE(keel, nullptr);
  for (int level = 0; level < 2; level++) {
    SCOPED_TRACE(level);
    // The level's maps: one shown at the top of the tree, under the start-up's shape and
    // as the drive's schematic; the start-up's map shown by a level shape too.
    run("declare_map m\n"
        "load_resource m \"models\\rock_small.lwo\" lwo_map\n"
        "make_shape top m 40\n"
        "attach_shape top\n"
        "make_shape under m 104\n"
        "attach_shape under keel\n"
        "make_shape again base 36\n"
        "attach_shape again under\n"
        "system_shape 36 \"models\\sys_drive.lwo\" \"Drive\" 8\n");
    ASSERT_NE(shape("under"), nullptr);
    ASSERT_EQ(keel->child, shape("under"));
    ASSERT_NE(g_ship_systems[SHIPSYS_DRIVE].display_node, nullptr);
    g_vec_selected = shape("again");
    game_release_level();
    EXPECT_EQ(g_vec_root.child, keel) << "the start-up's shape stays";
    EXPECT_EQ(keel->next, nullptr) << "the level's top-level shapes go";
    EXPECT_EQ(keel->child, nullptr) << "and the one under the start-up's shape";
    EXPECT_EQ(g_vec_selected, nullptr);
    EXPECT_EQ(g_ship_systems[SHIPSYS_DRIVE].display_node, nullptr);
    // What is left is drawn, every piece large enough to show its subtree: none of it
    // shows a freed map.
    g_vec_filter = 0xFFFF;
    const ClipRect clip = g_clip_rect;
    g_clip_rect.left = g_clip_rect.top = 0;
    g_clip_rect.right = 640;
    g_clip_rect.bottom = 480;
    vec_draw_tree(g_vec_root.child, keel->x, keel->y, 10.0f, 0, 0);
    g_clip_rect = clip;
    EXPECT_TRUE(keel->flags & VEC_NODE_DRAWN);
  }
}

TEST_F(ShapeCommands, AStartUpShapeALevelMovedStaysAndTheLevelsOwnGo) {
  // The start-up's keel at the top of the tree with its fin under it, and its ring never
  // attached.
  VectorNode* keel = start_up(
      "make_shape fin base 36\n"
      "attach_shape fin keel\n"
      "make_shape ring base 97\n");
  ASSERT_NE(keel, nullptr);
  VectorNode* const fin = shape("fin");
  VectorNode* const ring = shape("ring");
  ASSERT_TRUE(fin && ring);
  for (int level = 0; level < 2; level++) {
    SCOPED_TRACE(level);
    // The level puts each start-up shape under one of its own: one at the top of the tree
    // ahead of where the keel stood (showing the start-up's map), one showing the level's
    // map, one its name holds outside the tree; and one of its own under the keel.
    run("declare_map m\n"
        "load_resource m \"models\\rock_small.lwo\" lwo_map\n"
        "make_shape first base 40\n"
        "attach_shape first\n"
        "attach_shape keel first\n"
        "make_shape second m 41\n"
        "attach_shape second\n"
        "attach_shape fin second\n"
        "make_shape loose m 42\n"
        "attach_shape ring loose\n"
        "make_shape extra base 43\n"
        "attach_shape extra keel\n");
    ASSERT_EQ(g_vec_root.child, shape("first"));
    ASSERT_EQ(shape("first")->child, keel);
    game_release_level();
    // The start-up's shapes stay (their names hold them still), each at the top of the
    // tree now, where the level's shapes holding them stood; none of the level's is left.
    EXPECT_EQ(shape("keel"), keel);
    EXPECT_EQ(shape("fin"), fin);
    EXPECT_EQ(shape("ring"), ring);
    std::vector<VectorNode*> top;
    for (VectorNode* n = g_vec_root.child; n && top.size() < 8; n = n->next) top.push_back(n);
    std::sort(top.begin(), top.end());
    std::vector<VectorNode*> kept{keel, fin, ring};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(top, kept);
    for (VectorNode* n : top) EXPECT_EQ(n->child, nullptr);
  }
}

TEST_F(ShapeCommands, AStartUpNameGivenALevelsShapeLetsGoOfItAtTheLevelsEnd) {
  // The start-up names four shapes it never makes: the names outlive every level.
  VectorNode* keel = start_up(
      "centre_shape top\n"
      "centre_shape under_keel\n"
      "centre_shape under_top\n"
      "centre_shape loose\n");
  ASSERT_NE(keel, nullptr);
  for (int level = 0; level < 2; level++) {
    SCOPED_TRACE(level);
    // The names are used before this level gives them shapes: under the sanitizers a name
    // still holding the last level's freed node is a use after free here.
    run("centre_shape top\n"
        "centre_shape under_keel\n"
        "attach_shape under_top keel\n"
        "centre_shape loose\n"
        "declare_map m\n"
        "load_resource m \"models\\rock_small.lwo\" lwo_map\n"
        "make_shape top m 40\n"
        "attach_shape top\n"
        "make_shape under_keel m 104\n"
        "attach_shape under_keel keel\n"
        "make_shape under_top base 36\n"
        "attach_shape under_top top\n"
        "make_shape loose m 40\n"
        "make_shape under_loose base 36\n"
        "attach_shape under_loose loose\n");
    ASSERT_EQ(keel->next, shape("top"));
    ASSERT_EQ(keel->child, shape("under_keel"));
    ASSERT_EQ(shape("top")->child, shape("under_top"));
    game_release_level();
    EXPECT_EQ(keel->next, nullptr);
    EXPECT_EQ(keel->child, nullptr);
    // A level's top-level shape, one under a start-up shape showing a level's map, one in
    // the subtree of a dropped shape showing the start-up's map, and one never attached
    // showing a level's map (with a shape under it).
    for (const char* name : {"top", "under_keel", "under_top", "loose"})
      EXPECT_EQ(vec_symbol_shape(scr_find_symbol(name)), nullptr) << name;
  }
}

TEST_F(ShapeCommands, AShapeNoLongerNamedAndHeldNowhereElseIsFreed) {
  // The start-up's "ring" is made and never attached, as the sight outline is.
  VectorNode* keel = start_up("make_shape ring base 97\n");
  ASSERT_NE(keel, nullptr);
  ASSERT_NE(shape("ring"), nullptr);
  for (int level = 0; level < 2; level++) {
    SCOPED_TRACE(level);
    // Each level's names take the same places in the symbol table as the last level's:
    // under the leak checker a node only a dropped name held is a leak. The start-up
    // name's shape (the start-up's, then the last level's) is held by nothing else once
    // the level gives the name a new one. The shapes a name held before that are kept
    // where the tree or another name's shape holds them.
    run("declare_map m\n"
        "load_resource m \"models\\rock_small.lwo\" lwo_map\n"
        "make_shape lone base 40\n"
        "make_shape under_lone base 36\n"
        "attach_shape under_lone lone\n"
        "make_shape lone_level_map m 40\n"
        "make_shape ring base 104\n"
        "make_shape top base 72\n"
        "attach_shape top\n"
        "make_shape top base 73\n"
        "make_shape under_lone base 37\n");
    ASSERT_NE(shape("lone"), nullptr);
    ASSERT_NE(keel->next, nullptr);
    EXPECT_EQ(keel->next->colour, 72) << "the tree keeps a shape its name let go of";
    ASSERT_NE(shape("lone")->child, nullptr);
    EXPECT_EQ(shape("lone")->child->colour, 36) << "and so does the shape it is under";
    game_release_level();
    // The level's assignment to the start-up name holds: it shows the start-up's map.
    ASSERT_NE(vec_symbol_shape(scr_find_symbol("ring")), nullptr);
    EXPECT_EQ(vec_symbol_shape(scr_find_symbol("ring"))->colour, 104);
    EXPECT_EQ(keel->next, nullptr);
  }
}

TEST_F(ShapeCommands, DeclaringANameThatHoldsAShapeLetsGoOfIt) {
  // Each declaration takes a shape from its name: under the leak checker a shape only
  // the name held is a leak, and an integer name still pointing at its node writes the
  // number into the node. The shape the tree holds stays there.
  VectorNode* keel = start_up_then(
      "make_shape count base 40\n"
      "declare_int count\n"
      "set count 5\n"
      "make_shape kept base 72\n"
      "attach_shape kept\n"
      "declare_text kept \"words\"\n"
      "make_shape craft base 36\n"
      "make_shape under base 37\n"
      "attach_shape under craft\n"
      "declare_object craft\n"
      "make_shape picture base 36\n"
      "declare_resource picture\n"
      "make_shape flag base 36\n"
      "declare_other flag\n");
  ASSERT_NE(keel, nullptr);
  ScriptSymbol* count = scr_find_symbol("count");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->value, (intptr_t)count->data) << "the integer is the name's own";
  EXPECT_EQ(scr_symbol_int(count), 5);
  ASSERT_NE(keel->next, nullptr);
  EXPECT_EQ(keel->next->colour, 72) << "the tree keeps the shape";
  EXPECT_EQ(scr_symbol_object(scr_find_symbol("craft")), nullptr);
  EXPECT_EQ(scr_find_symbol("picture")->value, 0) << "a resource name holds nothing yet";
  // The shape under the object name's went with it, and its name holds none.
  for (const char* name : {"count", "kept", "craft", "under", "picture", "flag"})
    EXPECT_EQ(vec_symbol_shape(scr_find_symbol(name)), nullptr) << name;
  game_release_level();
  EXPECT_EQ(keel->next, nullptr);
}

TEST_F(ShapeCommands, AnObjectNameIsNeverTakenForAShape) {
  // A craft stored in a shape name, by the world's commands and by the scripts' own: the
  // shape goes (under the leak checker one left behind is a leak). A craft's name given
  // to the shape commands: they find no shape in it, and make none. The level's end then
  // frees no craft as a shape.
  VectorNode* keel = start_up_then(
      "make_shape made base 40\n"
      "create_craft made no_model \"A\" class_8 side_1 0 0 0\n"
      "make_shape copied base 40\n"
      "copy_object copied made\n"
      "declare_object craft\n"
      "create_craft craft no_model \"B\" class_8 side_1 0 0 0\n"
      "centre_shape craft\n"
      "attach_shape craft\n"
      "make_shape craft base 40\n"
      "attach_shape craft\n"
      "fit_shape_view craft 1 2\n"
      // The craft is still the name's for the commands after them.
      "copy_object later craft\n");
  ASSERT_NE(keel, nullptr);
  WorldObject* a = scr_symbol_object(scr_find_symbol("made"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(scr_symbol_object(scr_find_symbol("copied")), a);
  const WorldObject* b = scr_symbol_object(scr_find_symbol("craft"));
  EXPECT_TRUE(b && b != a && (b->flags & OBJ_IN_USE)) << "the name keeps its craft";
  EXPECT_EQ(scr_symbol_object(scr_find_symbol("later")), b);
  for (const char* name : {"made", "copied", "craft"})
    EXPECT_EQ(vec_symbol_shape(scr_find_symbol(name)), nullptr) << name;
  EXPECT_EQ(keel->next, nullptr) << "nothing is attached";
  EXPECT_EQ(g_vec_fit_pending, 0) << "and no view is fitted";
  game_release_level();
}

TEST_F(ShapeCommands, ANameHoldingAnotherValueKeepsItWhenGivenToTheShapeCommands) {
  // An engine integer, a map, a text and a map declared but not loaded yet: each shape
  // command says once, naming its line, that the name holds something else, and does
  // nothing with it, however often it runs; the name keeps its type and its value (its
  // value word taken for a node would be drawn, centred and freed as one; the engine
  // integer would be lost to the score commands).
  VectorNode* keel = start_up_then(
      "declare_text words \"a line\"\n"
      "declare_map later\n");
  ASSERT_NE(keel, nullptr);
  for (const char* name : {"mission_score", "base", "words", "later"}) {
    SCOPED_TRACE(name);
    ScriptSymbol* s = scr_find_symbol(name);
    ASSERT_NE(s, nullptr);
    const ScriptSymbol before = *s;
    const std::string n = name;
    testing::internal::CaptureStderr();
    run("declare_int pass_" + n + "\nloop_" + n + ":\ncentre_shape " + n + "\nattach_shape " + n + "\nfit_shape_view " +
        n + " 1 2\nmake_shape " + n + " base 40\nattach_shape " + n + "\nadd pass_" + n + " 1\ngoto_if loop_" + n +
        " greater 3 pass_" + n + "\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "shapes.scr:3: centre_shape: the name holds something other than a shape; nothing is done\n"
              "shapes.scr:4: attach_shape: the name holds something other than a shape; nothing is done\n"
              "shapes.scr:5: fit_shape_view: the name holds something other than a shape; nothing is done\n"
              "shapes.scr:6: make_shape: the name holds something other than a shape; no shape is made\n"
              "shapes.scr:7: attach_shape: the name holds something other than a shape; nothing is done\n");
    EXPECT_EQ(s->type, before.type);
    EXPECT_EQ(s->value, before.value);
    EXPECT_EQ(keel->next, nullptr);
    EXPECT_EQ(g_vec_fit_pending, 0);
  }
  g_mission_score = 0;
  run("add mission_score 5\n");
  EXPECT_EQ(g_mission_score, 5);
  game_release_level();
}

TEST_F(ShapeCommands, ANameHoldingAnotherValueKeepsItWhenGivenToTheWidgetNodeAndIntegerCommands) {
  // A shape, an engine integer, a text, a craft and a part given to the widget, part,
  // watched integer and object commands: the name keeps its type and its value, each
  // operand is reported once, naming its line, however often the loop runs, and the
  // command does nothing with it (a value word taken for a part is written into, a watched
  // one counts hits, a part's name given an object has the object taken for a part).
  VectorNode* keel = start_up_then(
      "declare_text words \"a line\"\n"
      "create_craft craft no_model \"B\" class_8 side_1 0 0 0\n"
      "create_object holder part no_model think_0 move_1\n");
  ASSERT_NE(keel, nullptr);
  const std::string widget = "set_help_text @ 3\n", watch = "show_variable 1 @\n";
  const std::string part = "set_part_render_value @ 5\nset_part_render_mode @\nset_part_texture @ \"a\"\n";
  const std::string object =
      "create_craft @ no_model \"C\" class_8 side_1 0 0 0\ncopy_object @ craft\nfind_object @ \"B\"\n";
  const struct {
    const char* name;
    std::string commands;  // @ stands for the name
    int operands;
  } cases[] = {
      {"keel", widget + watch, 2},  // a shape read as a part's name lets go of its shape
      {"mission_score", widget + part + object, 7},
      {"words", widget + watch + part + object, 8},
      {"craft", widget + watch + part, 5},
      {"part", widget + watch + object, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptSymbol* s = scr_find_symbol(c.name);
    ASSERT_NE(s, nullptr);
    const ScriptSymbol before = *s;
    const std::string n = c.name;
    std::string body;
    for (char ch : c.commands) body += ch == '@' ? n : std::string(1, ch);
    g_hud_watch_value = nullptr;
    testing::internal::CaptureStderr();
    run("declare_int pass_" + n + "\nloop_" + n + ":\n" + body + "add pass_" + n + " 1\ngoto_if loop_" + n +
        " greater 3 pass_" + n + "\n");
    const std::string said = testing::internal::GetCapturedStderr();
    int warned = 0;
    for (size_t at = said.find("holds another kind of value"); at != std::string::npos;
         at = said.find("holds another kind of value", at + 1))
      warned++;
    EXPECT_EQ(warned, c.operands) << said;
    EXPECT_NE(said.find("shapes.scr:3: warning: the name \"" + n + "\""), std::string::npos) << said;
    EXPECT_EQ(s->type, before.type);
    EXPECT_EQ(s->value, before.value);
    EXPECT_EQ(g_hud_watch_value, nullptr) << "nothing is watched";
  }
  EXPECT_NE(vec_symbol_shape(scr_find_symbol("keel")), nullptr);
  WorldObject* craft = scr_symbol_object(scr_find_symbol("craft"));
  ASSERT_NE(craft, nullptr);
  EXPECT_TRUE(craft->flags & OBJ_IN_USE);
  game_release_level();
}

TEST_F(ShapeCommands, AttachingAShapeAgainMovesItAndNeverUnderItself) {
  run("declare_map m\n"
      "load_resource m \"models\\sys_main_engine.lwo\" lwo_map\n"
      "make_shape a m 40\n"
      "make_shape b m 72\n"
      "make_shape c m 104\n"
      "make_shape d m 36\n"
      "make_shape e m 36\n"
      "attach_shape a\n"
      "attach_shape b\n"
      "attach_shape c a\n"
      "attach_shape e d\n"
      // From the top of the tree under a sibling, then again under the same parent.
      "attach_shape a b\n"
      "attach_shape a b\n"
      // Under itself and under its own child: refused.
      "attach_shape a a\n"
      "attach_shape a c\n"
      // Out of a subtree that is not in the tree (d was never attached) to the top.
      "attach_shape e\n");
  VectorNode *a = shape("a"), *b = shape("b"), *c = shape("c"), *d = shape("d"), *e = shape("e");
  ASSERT_TRUE(a && b && c && d && e);
  EXPECT_EQ(g_vec_root.child, b);
  EXPECT_EQ(b->next, e);
  EXPECT_EQ(e->next, nullptr);
  EXPECT_EQ(b->child, a);
  EXPECT_EQ(a->next, nullptr) << "linked once";
  EXPECT_EQ(a->child, c);
  EXPECT_EQ(c->next, nullptr);
  EXPECT_EQ(c->child, nullptr);
  EXPECT_EQ(d->child, nullptr) << "e left d";
}

}  // namespace
