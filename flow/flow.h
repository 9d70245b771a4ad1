// The game's life cycle as the frame sees it, and the command-line options.
#pragma once

#include <cstdint>

// Fills the frame's service table with the game's own functions.
void game_register_services();

int game_init();
void game_frame();
void game_shutdown();

// Command-line options: each word after its leading "-" names one switch.
void cmdline_option(const char* word);
extern uint8_t g_front_end_request;  // the command line had no word at all
extern char g_main_script_name[128];
extern uint8_t g_key_table_prev[256];  // the key table as it was at the end of the last frame
