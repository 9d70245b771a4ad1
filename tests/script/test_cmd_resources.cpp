// The resource, font, text-slot, directory, key, settings and language commands on small
// scripts, with their files in a fresh data folder.
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "gfx/blit.h"
#include "gfx/font.h"
#include "gfx/fontfile.h"
#include "tests/script/cmd_fixture.h"

namespace {

class Resources : public CommandTest {};

TEST_F(Resources, LoadResourceDeclaresLoadsAndNamesIt) {
  put_text("Texts/Hello.TXT", "hello");
  // t is declared first and u is not, so the script covers both ways to a resource name. The paths
  // differ from the file on disk in case and in the kind of slash.
  run("declare_resource t\n"
      "load_resource t \"texts\\hello.txt\" data_file\n"
      "load_resource_logged u \"texts\\hello.txt\" data_file\n"
      "yield\n");
  ResourceEntry* e = entry("t");
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(static_cast<const char*>(e->data), "hello") << "found whatever the case of the names";
  EXPECT_EQ(e->type, RES_DATA_FILE);
  EXPECT_EQ(entry("u"), e) << "the same name declared again is the same entry";
  EXPECT_EQ(sym("u")->type, (uint32_t)SCR_TYPE_RESOURCE) << "a name without type becomes a resource name";
  EXPECT_EQ(scr_symbol_entry(g_sym_last_resource, nullptr), e);
  // Forgetting drops the data but not the entry, so e stays usable and resource_load_data can fill
  // it again from the same file.
  run("resource_forget t\nyield\n");
  EXPECT_EQ(e->data, nullptr);
  run("resource_load_data t\nresource_keep t\nyield\n");
  ASSERT_NE(e->data, nullptr);
  EXPECT_STREQ(static_cast<const char*>(e->data), "hello");
  EXPECT_EQ(e->keep, 255);
  run("resource_unkeep t\nyield\n");
  EXPECT_EQ(e->keep, 0);
  // A missing file gives an entry without data, and no error.
  run("load_resource m \"texts\\missing.txt\" data_file\nyield\n");
  ASSERT_NE(entry("m"), nullptr);
  EXPECT_EQ(entry("m")->data, nullptr);
}

TEST_F(Resources, NamesOfOtherKindsNeitherHoldNorGiveResources) {
  put_text("a.txt", "a");
  std::string report = fatal_of([&] { run("declare_int n\nload_resource n \"a.txt\" data_file\nyield\n"); });
  EXPECT_NE(report.find("test.scr:2:"), std::string::npos) << report;
  EXPECT_NE(report.find("no resource name"), std::string::npos) << report;
  // A name that holds an object is no resource for the commands that read one.
  run("declare_object o\nyield\n");
  // Any non-null address will do for the object. It does not point at a resource entry, so the
  // command has to refuse the name by its kind.
  sym("o")->value = (intptr_t)&diags;
  report = fatal_of([&] { run("resource_keep o\nyield\n"); });
  EXPECT_NE(report.find("holds no resource"), std::string::npos) << report;
}

TEST_F(Resources, TheLanguageRenamesDialogueFiles) {
  struct Case {
    const char* path;
    const char* replaced;
  };
  // Each "text" with something after it is replaced, even twice or inside a longer word such as
  // "texts". One that ends the path stays, as in "a\text". The new name has the same four letters'
  // length, so the path does not grow.
  for (const Case& c : {Case{"text\\a.txt", "lan2\\a.txt"}, Case{"a\\text", "a\\text"}, Case{"a\\texts", "a\\lan2s"},
                        Case{"texttext\\b", "lan2lan2\\b"}, Case{"tex", "tex"}}) {
    char path[64];
    snprintf(path, sizeof path, "%s", c.path);
    path_replace_text(path, "lan2");
    EXPECT_STREQ(path, c.replaced) << c.path;
  }
  put_text("text/talk.txt", "<first>");
  put_text("lan2/talk.txt", "<second>");
  // The hook below is a lambda without captures, which can still reach a static. It is cleared
  // because it outlives one run of the test.
  static std::vector<std::string> s_started;
  s_started.clear();
  g_scr_hooks.dialogue_start = [](void* e, int32_t, const void* key, int32_t) {
    s_started.push_back(std::string(static_cast<const char*>(static_cast<ResourceEntry*>(e)->data)) + " " +
                        static_cast<const ScriptSymbol*>(key)->name);
  };
  // The language counts at the moment of each load: d2 opens lan2/talk.txt, and d0, after
  // language_0, opens text/talk.txt. d3 is loaded under language 2 again but by the logged form,
  // which leaves the path alone.
  run("language_2\nload_resource d2 \"text\\talk.txt\" data_file\n"
      "language_0\nload_resource d0 \"text\\talk.txt\" data_file\n"
      "language_2\nload_resource_logged d3 \"text\\talk.txt\" data_file\nyield\n");
  EXPECT_EQ(g_language, 2);
  ASSERT_EQ(s_started.size(), 2u) << "load_resource_logged starts no dialogue";
  EXPECT_EQ(s_started[0], "<second> d2");
  EXPECT_EQ(s_started[1], "<first> d0");
  EXPECT_STREQ(static_cast<const char*>(entry("d3")->data), "<first>") << "and keeps the name";
  run("language_1\nyield\n");
  EXPECT_EQ(g_language, 1);
}

TEST_F(Resources, FileNamesOutsideTheDataAndPlayerFoldersAreErrors) {
  run("declare_resource f\nyield\n");
  // The lines leave by a parent step, a drive letter or a leading slash of either kind.
  // "a\..\..\b" goes down one folder and up two, so it ends outside although it starts inside. f
  // holds no resource, yet the report expected for the save commands is the one about the path.
  for (const char* line : {"load_resource x \"..\\up.txt\" data_file", "load_resource x \"c:\\up.txt\" data_file",
                           "load_resource x \"\\\\up.txt\" data_file", "load_text_slot 3 \"a\\..\\..\\b\" data_file",
                           "save_font f \"/tmp/f.fnt\"", "save_picture f \"..\\p.pcx\"", "set_directory \"..\"",
                           "set_movie_directory \"\\movies\"", "set_voice_directory \"d:voice\""}) {
    std::string report = fatal_of([&] { run(std::string(line) + "\nyield\n"); });
    EXPECT_NE(report.find("leaves the data and player folders"), std::string::npos) << line << ": " << report;
    EXPECT_NE(report.find(line), std::string::npos) << "the report shows the line: " << report;
  }
}

TEST_F(Resources, TextSlotsAreCheckedAndALevelsSlotsGoWithIt) {
  put_text("t93.txt", "objective %d");
  put_text("t94.txt", "level text");
  run("load_text_slot 93 \"t93.txt\" data_file\nyield\n");
  // This call draws the line for scr_reset: slot 93, filled before it, survives the reset, and
  // slot 94, filled after it, is cleared.
  scr_mark_builtins();  // the end of start-up
  run("load_text_slot 94 \"t94.txt\" data_file\nyield\n");
  EXPECT_STREQ(scr_text_slot(93), "objective %d");
  // Reads the slot through the hook that the widgets use. If the hook is not set, the null makes
  // the check fail instead of crashing the test.
  EXPECT_STREQ(g_ui_hooks.script_text ? g_ui_hooks.script_text(94) : nullptr, "level text");
  scr_reset();
  EXPECT_STREQ(scr_text_slot(93), "objective %d") << "start-up slots stay";
  EXPECT_EQ(scr_text_slot(94), nullptr) << "a level's slots go";
  // These are the values next to either end of 0 to 255.
  for (const char* slot : {"256", "-1"}) {
    std::string report = fatal_of([&] { run(std::string("load_text_slot ") + slot + " \"t93.txt\" data_file\n"); });
    EXPECT_NE(report.find("text slot"), std::string::npos) << report;
  }
  EXPECT_EQ(scr_text_slot(256), nullptr);
}

TEST_F(Resources, GrabPictureCopiesARectangleWithItsRuns) {
  write_picture("pics/src.pcx");
  run("declare_resource src g h\n"
      "load_resource src \"pics\\src.pcx\" pcx_picture\n"
      "grab_picture g src 2 1 3 2\n"
      "grab_picture h src 0 0 8 6 off\n"
      "yield\n");
  ResourceEntry* g = entry("g");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(scr_symbol_entry(g_sym_last_resource, nullptr), entry("h"));
  const Picture* p = static_cast<const Picture*>(g->data);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->width, 3);
  EXPECT_EQ(p->height, 2);
  // The numbers after the source are x, y, width and height. With pixel 10 y + x, columns 2 to 4
  // of rows 1 and 2 give 12, 13, 14 and 22, 23, 24.
  EXPECT_EQ(std::vector<uint8_t>(p->pixels, p->pixels + 6), (std::vector<uint8_t>{12, 13, 14, 22, 23, 24}));
  // The run-length copy follows the pixels and names the picture it encodes.
  const Picture* encoded = nullptr;
  // The pointer lies right after the 6 pixel bytes and may be unaligned, so it is copied out
  // instead of read in place.
  memcpy(&encoded, p->pixels + 6, sizeof encoded);
  EXPECT_EQ(encoded, p);
  EXPECT_EQ(entry("h")->size, (int32_t)sizeof(Picture) + 48) << "off: no room for runs";
  // The grabbed picture is a picture for the next commands, and the copy stays inside.
  run("grab_picture k g 1 1 2 1\nyield\n");
  // Position (1, 1) in g is (3, 2) in the source, hence 10 * 2 + 3 = 23.
  EXPECT_EQ(static_cast<const Picture*>(entry("k")->data)->pixels[0], 23);
  // Column 6 plus width 3 reaches 9, one past the 8 columns, while the rows fit.
  std::string report = fatal_of([&] { run("grab_picture k src 6 0 3 1\nyield\n"); });
  EXPECT_NE(report.find("does not lie inside the 8 x 6 picture"), std::string::npos) << report;
  put_text("a.txt", "a");
  report = fatal_of([&] { run("load_resource t \"a.txt\" data_file\ngrab_picture k t 0 0 1 1\nyield\n"); });
  EXPECT_NE(report.find("not a picture"), std::string::npos) << report;
}

TEST_F(Resources, FontsLoadRecolourAndSave) {
  write_font("fonts/small.fnt");
  write_picture("pal.pcx");
  write_table("map.tab", 7);
  // Every byte of the colour map is 7, so a recoloured pixel becomes 7 whichever place of the map
  // it is looked up in. That keeps the check on 'A', whose pixels were 20, free of the palette's
  // details.
  run("declare_resource f pal map\n"
      "load_resource f \"fonts\\small.fnt\" font\n"
      "load_resource pal \"pal.pcx\" pcx_palette\n"
      "load_resource map \"map.tab\" table64k\n"
      "recolour_font f pal map 256 256 256\n"
      "save_font f \"~\\saved.fnt\"\n"
      "yield\n");
  const Font* font = static_cast<const Font*>(entry("f")->data);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->glyphs['A']->pixels[0], 7) << "through the colour map";
  EXPECT_EQ(font->glyphs[' ']->pixels[0], 0) << "the shared blank is left alone";
  char saved[FILE_HOST_PATH_MAX];
  // Turns the script's path into the host's, so the size is read from the file that save_font was
  // told to write.
  ASSERT_TRUE(file_host_path("~\\saved.fnt", saved, sizeof saved));
  EXPECT_GT(font_image_file_size(saved), 0) << "written into the player's folder";
  std::string report = fatal_of([&] { run("recolour_font pal pal map 1 1 1\nyield\n"); });
  EXPECT_NE(report.find("not a font"), std::string::npos) << report;
}

TEST_F(Resources, BuildFontMakesAnEntryForANameWithoutOne) {
  // built is declared but nothing is loaded into it, so build_font has to make the entry itself.
  run("declare_resource built\nbuild_font built on 1 2\nyield\n");
  ResourceEntry* e = entry("built");
  if (!e) GTEST_SKIP() << "no font to build from on this machine";
  ASSERT_NE(e->data, nullptr);
  EXPECT_TRUE(scr_resource_is(e, SCR_USE_FONT));
  EXPECT_EQ(scr_symbol_entry(g_sym_last_resource, nullptr), e);
  // CommandTest::TearDown sets the widget font back to null, so no later test draws with this
  // entry.
  run("build_font built off\nset_widget_font built\nyield\n");
  EXPECT_EQ(entry("built"), e) << "a second build replaces the font in the same entry";
  EXPECT_EQ(g_scr_widget_font, e);
}

TEST_F(Resources, KeysSettingsDirectoriesAndTheConsole) {
  static std::string s_settings;
  s_settings.clear();
  // The value is stored in tenths as a whole number, so 0.5 is recorded as "brightness5" without
  // depending on how a float is printed.
  g_scr_hooks.cfg_set = [](const char* name, float value) { s_settings += name + std::to_string((int)(value * 10)); };
  std::filesystem::create_directories("Game/Sub");
  char start[4096];
  ASSERT_NE(getcwd(start, sizeof start), nullptr);
  uint8_t console = g_console_log;
  // Fractions are cut off: 30.9, 8.5 and 2 bind key 30 to 8 in the third block of 256, at 2 * 256
  // + 30 = 542. The first block keeps its 7 and the second stays 0. set_directory comes last
  // because it changes the working folder.
  run("bind_key 30 7\nbind_key 30.9 8.5 2\nset_thrust_keys 42 54\n"
      "setting \"brightness\" 0.5\n"
      "set_movie_directory \"movies\\intro\"\nset_voice_directory \"~\\voice\"\n"
      "toggle_console_log\n"
      "set_directory \"game\\sub\"\nyield\n");
  EXPECT_EQ(g_key_bindings[30], 7);
  EXPECT_EQ(g_key_bindings[2 * 256 + 30], 8);
  EXPECT_EQ(g_key_bindings[256 + 30], 0);
  EXPECT_EQ(g_thrust_key_a, 42);
  EXPECT_EQ(g_thrust_key_b, 54);
  EXPECT_EQ(s_settings, "brightness5");
  // The movie and voice folders are kept as written, backslashes and "~" included, and this test
  // makes neither of them.
  EXPECT_STREQ(g_movie_directory, "movies\\intro");
  EXPECT_STREQ(g_voice_directory, "~\\voice");
  EXPECT_NE(g_console_log, console);
  // The fixture does not restore this flag, so the test puts it back itself.
  g_console_log = console;
  char now[4096];
  ASSERT_NE(getcwd(now, sizeof now), nullptr);
  // Both sides come from getcwd, so a symbolic link in the temporary folder's path cannot make
  // them differ.
  EXPECT_EQ(std::string(now), std::string(start) + "/Game/Sub") << "the folder found whatever its case";
  // Each line breaks one limit: a key above 255, a negative key, a third number above 2, and a
  // second thrust key above 255.
  for (const char* line : {"bind_key 256 1", "bind_key -1 1", "bind_key 30 1 3", "set_thrust_keys 1 300"}) {
    std::string report = fatal_of([&] { run(std::string(line) + "\n"); });
    EXPECT_NE(report.find(line), std::string::npos) << report;
  }
  // 200 letters are well over the 127 that the report names.
  std::string longname(200, 'm');
  std::string report = fatal_of([&] { run("set_movie_directory \"" + longname + "\"\n"); });
  EXPECT_NE(report.find("longer than 127"), std::string::npos) << report;
  // A folder that cannot be entered stops the script with the reason; the game stays where it was.
  report = fatal_of([&] { run("set_directory \"no_such_folder\"\n"); });
  EXPECT_NE(report.find("no_such_folder\" cannot be entered: No such file or directory"), std::string::npos) << report;
  ASSERT_NE(getcwd(now, sizeof now), nullptr);
  EXPECT_EQ(std::string(now), std::string(start) + "/Game/Sub");
  // The recorded folder must still be the one entered before the failed change. Looking for "Sub"
  // alone leaves open how the rest of the path is stored.
  EXPECT_NE(std::string(g_current_directory).find("Sub"), std::string::npos) << g_current_directory;
}

}  // namespace
