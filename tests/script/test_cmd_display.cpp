// The display commands on the headless platform: a mode opened from a script with its
// palette and colour map, a refused mode, the palette change, the shade tables, the gamma.
#include <string>

#include "app/app.h"
#include "display/display.h"
#include "gfx/pcx.h"
#include "gfx/shade.h"
#include "platform/os.h"
#include "platform/os_headless.h"
#include "tests/script/cmd_fixture.h"
#include "tests/app/headless_window.h"

namespace {

class DisplayCommands : public CommandTest {
 public:
  void SetUp() override {
    CommandTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(test_open_headless_window());
    g_gamma = 1.0f;
    g_colour_depth = 8;
    g_use_sysmem_surface = 0;
    g_keep_display_mode = 0;
    write_palette("pal/one.pcx", 0);
    write_palette("pal/two.pcx", 255);
    put_file("pal/game.map", Bytes(RES_TABLE_64K_SIZE, 9));
    put_text("a.txt", "a");
  }
  void TearDown() override {
    display_close();
    g_display_ops = nullptr;
    g_page_flip = g_display_ddraw = 0;
    g_palette = nullptr;
    g_colour_map = nullptr;
    g_gamma = 1.0f;
    g_display_mode = DisplayMode{};
    g_back_buffer_picture.pixels = nullptr;  // the closed display's buffer is gone
    os_shutdown();
    CommandTest::TearDown();
  }
  // A 1 x 1 picture whose palette has red i (or 255 - i with flip 255) and green 255 - i.
  void write_palette(const std::string& name, uint8_t flip) {
    uint8_t pixel = 0;
    uint8_t palette[768];
    for (int i = 0; i < 256; i++) {
      palette[3 * i] = (uint8_t)(i ^ flip);
      palette[3 * i + 1] = (uint8_t)(255 - i);
      palette[3 * i + 2] = 64;
    }
    std::filesystem::create_directories(std::filesystem::path(name).parent_path());
    PcxImage* image = pcx_create(nullptr, 0, &pixel, 1, 1, palette);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(pcx_write(name.c_str(), image));
    pcx_free(image);
  }
  const char* load =
      "declare_resource one two cmap text\n"
      "load_resource one \"pal\\one.pcx\" pcx_palette\n"
      "load_resource two \"pal\\two.pcx\" pcx_palette\n"
      "load_resource cmap \"pal\\game.map\" table64k\n"
      "load_resource text \"a.txt\" data_file\n";
  uint8_t presented_red(int entry) {
    EXPECT_EQ(display_lock(), 0);
    display_present();
    return os_headless_last_palette()[4 * entry];
  }
};

TEST_F(DisplayCommands, AScriptOpensTheDisplayWithItsPaletteAndColourMap) {
  run(std::string(load) +
      "select_display_driver\nset_display_mode one cmap 64 48\nbuild_shade_tables one cmap\nset_gamma 1.5\n"
      "widget_screen_panel root\nyield\n");
  EXPECT_EQ(g_display_mode.width, 64);
  EXPECT_EQ(g_display_mode.height, 48);
  EXPECT_EQ(g_palette, entry("one")->data);
  EXPECT_EQ(g_colour_map, entry("cmap")->data);
  EXPECT_FLOAT_EQ(g_gamma, 1.5f);
  g_gamma = 1.0f;
  EXPECT_EQ(presented_red(200), 200);
  // Row 0 of the level tables is the identity; the light tables brighten.
  EXPECT_EQ(g_shade_table.entries[shade_index(9, 0, 77)], 77);
  // The screen panel covers the display that is open.
  Widget* root = widget("root");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->w, 64);
  EXPECT_EQ(root->h, 48);
  run("set_palette two\nyield\n");
  EXPECT_EQ(g_palette, entry("two")->data);
  EXPECT_EQ(presented_red(200), 55);
}

TEST_F(DisplayCommands, ARefusedModeOrAWrongResourceIsFatal) {
  g_display_hooks.device_ops = nullptr;
  display_use_3d_device();  // a back end that is not there refuses to open
  g_lib_device_active = 0;
  std::string report = fatal_of([&] { run(std::string(load) + "set_display_mode one cmap 64 48\nyield\n"); });
  EXPECT_EQ(g_scr_stop_code, SCR_STOP_DISPLAY);
  EXPECT_NE(report.find("test.scr:6:"), std::string::npos) << report;
  EXPECT_NE(report.find("refused the mode 64 x 48"), std::string::npos) << report;
  for (const char* line : {"set_display_mode text cmap 64 48", "set_display_mode one one 64 48", "set_palette cmap",
                           "build_shade_tables text one"}) {
    report = fatal_of([&] { run(std::string(line) + "\n"); });
    EXPECT_NE(report.find(", not a"), std::string::npos) << line << ": " << report;
  }
  report = fatal_of([&] { run("set_display_mode one cmap 0 48\n"); });
  EXPECT_NE(report.find("display width 0"), std::string::npos) << report;
}

}  // namespace
