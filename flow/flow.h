// The game's life cycle as the frame sees it, and the command-line options.
#pragma once

#include <cstdint>

struct DisplayMode;
struct DisplayDriverOps;
struct Palette;
struct PixelBuffer;

// The start-up registration (flow/register.cpp): fills every table of calls upward of the
// modules below (the frame's services first) with the game's own functions.
void game_register_services();

// Command-line options: each word after its leading "-" names one switch; a null word
// (no word at all) sets g_front_end_request. Words that name no option are ignored.
void cmdline_option(const char* word);
// The option table: a name (without its "-") and the handler that sets its switch.
struct CmdlineOption {
  const char* name;
  void (*handler)();
};
constexpr int32_t CMDLINE_OPTIONS_MAX = 31;
extern const CmdlineOption g_option_table[];
extern const int32_t g_option_count;
extern uint8_t g_front_end_request;  // the command line had no word at all
extern char g_main_script_name[128];
// g_key_table_prev, the key table as it was at the end of the last frame, is the input's (app/input.h).

// The display back end over the 3D library's output device (display_use_3d_device
// selects it through the display's hook table, which game_register_services fills).
extern PixelBuffer* g_lib_screen;  // the device's screen
extern const DisplayDriverOps g_dev3d_ops;
bool dev3d_open(DisplayMode* mode);  // false when the device does not begin or gives no 8-bit screen
void dev3d_present(DisplayMode* mode);
void dev3d_set_palette(const Palette* palette);  // also the update: no gamma
