// The player's settings: a fixed table of switches, choices and sliders, each with an
// apply procedure that pushes its value into the part of the game that reads it. A
// description file gives each setting its caption and the texts of its choices. Changed
// values are saved as `setting` script lines into the settings file, a script that start-up
// runs right after the first start-up script, so running it sets the values again. The options
// screen shows one label and one control per setting. The rank titles of the pilots
// (by total score) are read here too.
//
// Description file (k_cfg_description_file): `<` outside quotes announces a setting; the
// next quoted text is its name, the quoted texts after it (up to the next `<`) are its
// caption and choice texts, at most six stored. Quoted texts hold at most 99 characters
// and end on their own line; one that does not is skipped with a warning naming the
// file and line. Texts of a name no setting has are ignored.
//
// Rank title file (k_cfg_rank_file): lines of "THRESHOLD TITLE"; a threshold of -1 ends
// it; at most 16 titles; a line that is not a number and a title is skipped with a
// warning naming the file and line.
#pragma once

#include <cstddef>
#include <cstdint>

struct Widget;

enum SettingKind : int16_t {
  SETTING_SLIDER = 0,
  SETTING_CHOICE = 1,  // cycles through whole numbers from minimum to maximum
};

constexpr int32_t CFG_TEXTS = 6;         // caption, then five choice texts
constexpr int32_t CFG_TEXT_MAX = 99;     // characters of a quoted text
constexpr int32_t CFG_RANK_TITLES = 16;  // titles the rank table holds
constexpr int32_t CFG_RANK_TITLE_MAX = 63;
constexpr float CFG_OFF = 0.0f;  // a switch whose value equals this is off

struct SettingEntry {
  const char* name;  // the key of scripts and the settings file; null ends the table
  int16_t kind;      // SettingKind
  float value;
  float minimum, maximum;
  void (*apply)(SettingEntry* entry);
  float defaults;  // the built-in value, taken when the description is read
  const char* caption;
  const char* choices[CFG_TEXTS - 1];  // choice value v shows choices[v]
};

extern SettingEntry g_settings[];
extern const int32_t g_settings_count;  // entries before the ending one

// The apply procedures set the switches of the parts they govern directly (the scene's,
// the cockpit's and the world's own options).
// The second background scene's switch is the scene's g_second_backdrop (scene/scene.h).
extern int32_t g_cfg_view_choice;  // the player's controls and view (cockpit)
// The detail slider sets the scene's level-of-detail sizes g_lod_null_size and
// g_lod_full_size (scene/scene.h).

struct RankTitle {
  int32_t threshold;
  char title[CFG_RANK_TITLE_MAX + 1];
};
extern RankTitle g_rank_titles[CFG_RANK_TITLES];
extern int32_t g_rank_title_count;

// File names (game names) and the options screen's widget names.
extern const char* const k_cfg_description_file;
extern const char* const k_cfg_rank_file;
extern const char* const k_cfg_settings_file;  // a script: looked up like every script
extern const char* const k_cfg_label_format;   // takes the setting's name
extern const char* const k_cfg_control_format;
extern const char* const k_cfg_line_format;  // name, value
extern const char* const k_cfg_marker;       // lines holding it are settings lines

// Once per run (while the description file is missing, every call tries again): the
// rank titles, the description texts, then every entry's default := its value.
void cfg_load();
void cfg_set(const char* name, float value);  // clamped to the entry's range, then applied
float cfg_get(const char* name);              // CFG_OFF when no entry has the name
// Rewrites the settings file: a line for each setting that differs from its default,
// then every old line that is not a settings line. The file is written through a
// temporary file renamed over it; a file that is there but cannot be read is left alone.
// False (with a message naming the file) when nothing was written.
bool cfg_save(const char* file_name);
void cfg_reset_defaults();
// Runs the settings file at start-up. A file with mistakes is not run: each is named with
// its line, and the settings keep their built-in values. False when it was not run.
bool cfg_run_settings_file();
SettingEntry* cfg_find(const char* name);
void cfg_forget_description();  // tests: the next cfg_load reads the files again

// The settings lines that cfg_save would write, into out (for tests and tools).
size_t cfg_format_lines(char* out, size_t out_size);
// The description file's texts, from a text in memory (the file name for messages).
void cfg_read_description(const char* text, size_t size, const char* file_name);
// The rank titles from a text in memory.
void cfg_read_rank_titles(const char* text, size_t size, const char* file_name);
const char* rank_title_for_score(int32_t score);

// The options screen.
void cfg_screen_setup();
void cfg_control_draw(Widget* widget);
uint8_t cfg_slider_drag(Widget* widget);
void cfg_choice_click(Widget* widget);
void cfg_save_click(Widget* widget);
void cfg_defaults_click(Widget* widget);
void cfg_back(Widget* widget);
// Knob colours of a slider: whole part of (C1 - f x C2).
constexpr float CFG_KNOB_C1 = 174.0f;
constexpr float CFG_KNOB_C2 = 16.0f;

// Fills the game's hook entries that belong to the settings.
void cfg_register_hooks();
