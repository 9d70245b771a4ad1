// The fixture of the command tests: the script fixture with the flow commands installed
// (the handler table is put back afterwards, so other tests see the commands as before),
// a fresh data folder as the working directory, a resource pool and an empty widget pool.
#pragma once

#include <cstring>
#include <string>

#include "gfx/font.h"
#include "gfx/fontfile.h"
#include "gfx/pcx.h"
#include "script/commands.h"
#include "script/hooks.h"
#include "script/triggers.h"
#include "tests/res/res_fixture.h"
#include "tests/script/script_fixture.h"
#include "ui/widget.h"
#include "world/msg.h"

// An 8 x 6 PCX picture whose pixel at (x, y) is 10 y + x, with a grey palette.
inline void write_picture(const std::string& name) {
  uint8_t pixels[48];
  for (int y = 0; y < 6; y++)
    for (int x = 0; x < 8; x++) pixels[y * 8 + x] = (uint8_t)(10 * y + x);
  uint8_t palette[768];
  for (int i = 0; i < 256; i++) palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = (uint8_t)i;
  std::filesystem::path parent = std::filesystem::path(name).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent);
  PcxImage* image = pcx_create(nullptr, 0, pixels, 8, 6, palette);
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(pcx_write(name.c_str(), image));
  pcx_free(image);
}

// A layout-A font file: every character the shared 2 x 2 blank, 'A' a 2 x 2 glyph of 20s
// (advances are 3 when loaded).
inline void write_font(const std::string& name) {
  static uint8_t blank[4] = {0, 0, 0, 0};
  static uint8_t a[4] = {20, 20, 20, 20};
  static Picture space{blank, 2, 2, 0, 1};
  static Picture glyph{a, 2, 2, 0, 1};
  static Font font{};
  for (Picture*& g : font.glyphs) g = &space;
  font.glyphs['A'] = &glyph;
  std::filesystem::path parent = std::filesystem::path(name).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent);
  ASSERT_TRUE(font_save(&font, name.c_str()));
}

inline void write_table(const std::string& name, uint8_t value) { put_file(name, Bytes(RES_TABLE_64K_SIZE, value)); }

class CommandTest : public ScriptTest {
 public:
  void SetUp() override {
    ScriptTest::SetUp();
    memcpy(saved_commands_, g_scr_commands, sizeof saved_commands_);
    saved_routines_ = g_scr_hooks.widgets;
    saved_ui_hooks_ = g_ui_hooks;
    scr_register_flow_commands();
    ASSERT_TRUE(k_player_dir_set);
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    old_cwd_ = here;
    static int s_count;
    dir_ = test_temp_dir() + "/cmd" + std::to_string(++s_count);
    std::filesystem::create_directories(dir_);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    saved_no_packs_ = g_no_packs;
    g_no_packs = 1;
    file_names_reset();
    res_error_clear();
    ASSERT_GT(res_init_from_free_memory((int64_t)RES_POOL_RESERVE + (8 << 20)), 0);
    ASSERT_TRUE(msg_init());
    ui_reset();
  }
  void TearDown() override {
    memcpy(g_scr_commands, saved_commands_, sizeof saved_commands_);
    g_scr_hooks.widgets = saved_routines_;
    g_ui_hooks = saved_ui_hooks_;
    g_ui_hooks.find_symbol = nullptr;
    g_scr_widget_font = nullptr;
    g_language = 0;
    ui_reset();
    g_no_packs = saved_no_packs_;
    EXPECT_EQ(chdir(old_cwd_.c_str()), 0);
    ScriptTest::TearDown();
  }

  // Compiles and runs a script at once; returns the stop code.
  int32_t run(const std::string& text) { return run_now(compile(text)); }
  ScriptSymbol* sym(const char* name) {
    ScriptSymbol* s = scr_find_symbol(name);
    EXPECT_NE(s, nullptr) << name;
    return s;
  }
  ResourceEntry* entry(const char* name) { return scr_symbol_entry(sym(name), nullptr); }
  Widget* widget(const char* name) { return scr_symbol_widget(sym(name)); }

  std::string dir_;

 private:
  ScrCommandFn saved_commands_[SCR_CODE_LIMIT];
  ScrWidgetRoutines saved_routines_;
  UiHooks saved_ui_hooks_;
  std::string old_cwd_;
  uint8_t saved_no_packs_ = 0;
};
