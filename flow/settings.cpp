// The settings table, its description and rank title files, the settings file's rewrite
// and the options screen.
#include "flow/settings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/dbg.h"
#include "app/input.h"
#include "cockpit/comms.h"
#include "cockpit/hud.h"
#include "cockpit/player.h"
#include "cockpit/tactical.h"
#include "combat/contact_fn.h"
#include "display/display.h"
#include "flow/director.h"
#include "flow/frontend.h"
#include "flow/game.h"
#include "flow/screens.h"
#include "gfx/line.h"
#include "gfx/raster.h"
#include "gfx/text.h"
#include "res/file.h"
#include "scene/backdrop.h"
#include "scene/planet.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "script/interp.h"
#include "script/scr.h"
#include "ui/widget.h"

// Keeps the player's settings as a table of named float values, each with a range and an apply
// function that copies the value into the global the game reads. Values change through cfg_set,
// which clamps them, or through the options screen, whose widgets point at the table entries.
// cfg_load reads the display texts and rank titles and notes the starting values as defaults, so
// it has to run before the first change. cfg_save writes just the settings that differ from those
// defaults, and cfg_run_settings_file runs that file as a script.
int32_t g_cfg_view_choice = 1;
RankTitle g_rank_titles[CFG_RANK_TITLES];
int32_t g_rank_title_count;

const char* const k_cfg_description_file = "options.txt";
const char* const k_cfg_rank_file = "ranks.txt";
const char* const k_cfg_settings_file = "settings.scr";
// Widget symbol names are built from the setting's name: "view" gives opt_view_label for its
// caption and opt_view for its control.
const char* const k_cfg_label_format = "opt_%s_label";
const char* const k_cfg_control_format = "opt_%s";
// Nine significant digits are enough to bring a 32-bit float back exactly, so a saved value reads
// back unchanged.
const char* const k_cfg_line_format = "setting \"%s\" %.9g";
// Has to stay the beginning of k_cfg_line_format: cfg_save finds the old settings lines by it, and
// would keep them beside the new ones if the two differed.
const char* const k_cfg_marker = "setting \"";

namespace {
// The detail slider's middle gives the scene's own sizes (1.5 and 24); towards 1 parts keep
// their full models smaller on the screen, towards 0 they fall to the far ones sooner.
constexpr float DETAIL_K1 = 0.5f, DETAIL_K2 = 1.0f, DETAIL_K3 = 1.5f, DETAIL_K4 = 24.0f;
constexpr size_t SETTINGS_FILE_MAX = 256 * 1024;  // a longer settings file is not rewritten
constexpr int32_t SETTINGS_OLD_LINES = 400;
constexpr int32_t SLIDER_KNOB = 12;
const char* const k_save_button = "opt_save";
const char* const k_defaults_button = "opt_defaults";
const char* const k_back_button = "opt_back";
const char* const k_back_screen = "main_menu";
constexpr int16_t BACK_STATE = 14;

// The comparison is exact, so a fractional value other than CFG_OFF counts as on.
bool on(const SettingEntry* e) { return e->value != CFG_OFF; }
// Light flashes: impacts and blasts light their surroundings for a moment.
void apply_flag_a(SettingEntry* e) { g_flash_lights_option = on(e) ? 255 : 0; }
// Comms panel: the speaker's panel over the view while a dialogue runs.
void apply_flag_b(SettingEntry* e) { g_comms_panel_option = on(e) ? 255 : 0; }
// Planet glass: the slot spheres' materials may turn transparent close by.
void apply_flag_c(SettingEntry* e) { g_planet_transparency = on(e) ? 255 : 0; }
// Status view: the weapon status view draws the wireframe gauges of the craft and its launcher.
void apply_flag_d(SettingEntry* e) { g_status_wire_option = on(e) ? 255 : 0; }
// Collisions: touching craft exchange momentum and take damage; off, they are only separated.
void apply_flag_e(SettingEntry* e) { collision_impacts_setting((int32_t)e->value, (int32_t)CFG_OFF); }
// The value is cut to a whole number; anything but 0 or 1 leaves the control scheme as it was.
void apply_choice_a(SettingEntry* e) {
  int32_t v = (int32_t)e->value;
  if (v == 0 || v == 1) g_control_scheme = (int16_t)v;
}
// 3D views: the star streaks of the last view painted in a frame (off: dots in every view).
void apply_flag_f(SettingEntry* e) { g_star_streaks_option = on(e) ? 255 : 0; }
void apply_flag_g(SettingEntry* e) { g_second_backdrop = on(e) ? 255 : 0; }
// The gamma is stored before the palette is sent again, so that the update can work with the new
// value.
void apply_brightness(SettingEntry* e) {
  g_gamma = e->value;
  display_update_palette(g_palette);
}
void apply_flag_h(SettingEntry* e) { g_cfg_control_switch = on(e) ? 1 : 0; }
// The order of the choices is not the order of the stored codes: 0 gives 1, 1 gives 0 and 2 gives
// 2. The table's starting value 0 therefore agrees with the initial g_cfg_view_choice of 1.
void apply_choice_b(SettingEntry* e) {
  switch ((int32_t)e->value) {
    case 0: g_cfg_view_choice = 1; break;
    case 1: g_cfg_view_choice = 0; break;
    case 2: g_cfg_view_choice = 2; break;
    default: break;
  }
}
// The action director's events are accepted at all (its fixed setting, the player's choice).
void apply_action_camera(SettingEntry* e) { g_director_enabled = on(e) ? 255 : 0; }
// The scale is 20 to the power (0.5 - value), so equal slider steps multiply the sizes by equal
// factors. At 0 it is about 4.47, giving sizes of 6.7 and 107; at 0.5 it is 1; at 1 it is about
// 0.22, giving 0.34 and 5.4.
void apply_detail_range(SettingEntry* e) {
  float a = powf(20.0f, DETAIL_K1 - e->value) / DETAIL_K2;
  g_lod_null_size = a * DETAIL_K3;
  g_lod_full_size = a * DETAIL_K4;
}

// Set only after a successful read, so cfg_load tries again while the description is missing;
// s_ranks_read is set after one attempt, found or not.
bool s_description_read;
bool s_ranks_read;
char* s_texts;  // the description's texts, one block for the run
}  // namespace

// Each row gives name, kind, value, minimum, maximum and apply function; the default, caption and
// choice texts are filled in later by cfg_load. The row with a null name ends every walk over the
// table, so it must stay last.
SettingEntry g_settings[] = {
    {"brightness", SETTING_SLIDER, 1.0f, 0.5f, 1.5f, apply_brightness, 0, nullptr, {}},
    {"detail", SETTING_SLIDER, 0.5f, 0.0f, 1.0f, apply_detail_range, 0, nullptr, {}},
    {"light_flashes", SETTING_CHOICE, 1.0f, 0.0f, 1.0f, apply_flag_a, 0, nullptr, {}},
    {"comms_panel", SETTING_CHOICE, 1.0f, 0.0f, 1.0f, apply_flag_b, 0, nullptr, {}},
    {"planet_glass", SETTING_CHOICE, 1.0f, 0.0f, 1.0f, apply_flag_c, 0, nullptr, {}},
    {"status_view", SETTING_CHOICE, 0.0f, 0.0f, 1.0f, apply_flag_d, 0, nullptr, {}},
    {"collisions", SETTING_CHOICE, 1.0f, 0.0f, 1.0f, apply_flag_e, 0, nullptr, {}},
    {"controls", SETTING_CHOICE, 0.0f, 0.0f, 1.0f, apply_choice_a, 0, nullptr, {}},
    {"views_3d", SETTING_CHOICE, 1.0f, 0.0f, 1.0f, apply_flag_f, 0, nullptr, {}},
    {"backdrop", SETTING_CHOICE, 1.0f, 0.0f, 1.0f, apply_flag_g, 0, nullptr, {}},
    {"invert_pitch", SETTING_CHOICE, 0.0f, 0.0f, 1.0f, apply_flag_h, 0, nullptr, {}},
    {"view", SETTING_CHOICE, 0.0f, 0.0f, 2.0f, apply_choice_b, 0, nullptr, {}},
    {"action_camera", SETTING_CHOICE, 0.0f, 0.0f, 1.0f, apply_action_camera, 0, nullptr, {}},
    {nullptr, 0, 0, 0, 0, nullptr, 0, nullptr, {}},
};
// Leaves out the closing row: 13 settings.
const int32_t g_settings_count = (int32_t)(sizeof g_settings / sizeof g_settings[0]) - 1;

SettingEntry* cfg_find(const char* name) {
  if (!name) return nullptr;
  for (SettingEntry* e = g_settings; e->name; e++)
    if (strcmp(e->name, name) == 0) return e;
  return nullptr;
}

// Only '<' and quoted texts matter; everything else is passed over. After a '<' the first quoted
// text names a setting, the second is its caption and the following ones are its choices, so <
// "view" "View" "Near" "Far" stores "Near" as choices[0], shown for value 0. A text has to open
// and close on one line.
void cfg_read_description(const char* text, size_t size, const char* file_name) {
  // Captions and choices from an earlier read point into this block; cfg_forget_description nulls
  // them before a new read.
  free(s_texts);
  // Every quoted text fits in the file's own size.
  s_texts = static_cast<char*>(malloc(size + 1));
  if (!s_texts) return;
  char* out = s_texts;
  SettingEntry* current = nullptr;
  int32_t stored = -1;  // -1: the next quoted text is the name
  int32_t line = 1;
  for (size_t i = 0; i < size; i++) {
    char c = text[i];
    if (c == '\n') line++;
    // A '<' inside a quoted text does not arrive here, since the loop jumps from the opening quote
    // to the closing one.
    if (c == '<') {
      current = nullptr;
      stored = -1;
      continue;
    }
    if (c != '"') continue;
    size_t start = i + 1, end = start;
    while (end < size && text[end] != '"' && text[end] != '\n') end++;
    // A skipped text does not advance stored, so the next quoted text takes its place as name,
    // caption or choice.
    if (end >= size || text[end] != '"') {
      dbg_printf("%s:%d: a quoted text does not end on its line; it is skipped", file_name, (int)line);
      i = end < size ? end - 1 : size;  // the line feed is counted by the loop
      continue;
    }
    size_t n = end - start;
    // Moves to the closing quote; the loop then steps past it, so it is not taken as the opening
    // of another text.
    i = end;
    if (n > (size_t)CFG_TEXT_MAX) {
      dbg_printf("%s:%d: a quoted text is longer than %d characters; it is cut", file_name, (int)line,
                 (int)CFG_TEXT_MAX);
      n = CFG_TEXT_MAX;
    }
    if (stored == -1) {
      char name[CFG_TEXT_MAX + 1];
      memcpy(name, text + start, n);
      name[n] = 0;
      current = cfg_find(name);
      if (!current) dbg_printf("%s:%d: no setting is called \"%s\"; its texts are ignored", file_name, (int)line, name);
      // Set for an unknown name too, so that its caption and choices are ignored up to the next
      // '<' and not taken as names.
      stored = 0;
      continue;
    }
    // The caption counts as one of the CFG_TEXTS texts, which leaves CFG_TEXTS - 1 for the
    // choices.
    if (!current || stored >= CFG_TEXTS) continue;
    memcpy(out, text + start, n);
    out[n] = 0;
    if (stored == 0)
      current->caption = out;
    else
      current->choices[stored - 1] = out;
    // A stored text takes n + 1 bytes with its NUL, while in the file it took at least n + 2 with
    // its quotes, so the block cannot overflow.
    out += n + 1;
    stored++;
  }
}

// Each line holds a score and a title; blank lines and lines starting with ';' are skipped, and a
// score of -1 ends the list. Ranks are kept in file order without sorting, and
// rank_title_for_score relies on rising scores.
void cfg_read_rank_titles(const char* text, size_t size, const char* file_name) {
  g_rank_title_count = 0;
  size_t i = 0;
  for (int32_t line = 1; i < size; line++) {
    size_t end = i;
    while (end < size && text[end] != '\n') end++;
    char buf[256];
    // A line longer than 255 characters is cut in the buffer, but reading goes on after its real
    // end.
    size_t n = end - i < sizeof buf - 1 ? end - i : sizeof buf - 1;
    memcpy(buf, text + i, n);
    buf[n] = 0;
    i = end + 1;
    char* p = buf;
    while (*p == ' ' || *p == '\t') p++;
    if (*p == 0 || *p == '\r' || *p == ';') continue;
    char* after = nullptr;
    long threshold = strtol(p, &after, 10);
    if (after == p) {
      dbg_printf("%s:%d: a rank line begins with its score; the line is skipped", file_name, (int)line);
      continue;
    }
    if (threshold == -1) break;
    while (*after == ' ' || *after == '\t') after++;
    // Stops at a carriage return, so files with Windows line ends give clean titles.
    size_t len = strcspn(after, "\r");
    if (len == 0 || threshold < 0 || threshold > INT32_MAX) {
      dbg_printf("%s:%d: a rank line is a score of 0 or more and a title; the line is skipped", file_name, (int)line);
      continue;
    }
    if (g_rank_title_count >= CFG_RANK_TITLES) {
      dbg_printf("%s:%d: more than %d ranks; the rest are ignored", file_name, (int)line, (int)CFG_RANK_TITLES);
      break;
    }
    RankTitle& r = g_rank_titles[g_rank_title_count++];
    r.threshold = (int32_t)threshold;
    if (len > (size_t)CFG_RANK_TITLE_MAX) len = CFG_RANK_TITLE_MAX;
    memcpy(r.title, after, len);
    r.title[len] = 0;
  }
}

// Takes the last title before the first threshold above the score: with thresholds 0, 1000 and
// 5000, a score of 1200 gets the second. A score below the first threshold still gets the first
// title, and an empty list gives "".
const char* rank_title_for_score(int32_t score) {
  if (g_rank_title_count == 0) return "";
  const char* title = g_rank_titles[0].title;
  for (int32_t i = 0; i < g_rank_title_count; i++) {
    if (g_rank_titles[i].threshold > score) break;
    title = g_rank_titles[i].title;
  }
  return title;
}

// Cheap to call repeatedly: once the description has been read it returns at once.
void cfg_load() {
  if (s_description_read) return;
  size_t size = 0;
  if (!s_ranks_read) {
    // The titles are read once, even while the description is missing.
    if (char* ranks = fe_read_file(k_cfg_rank_file, FE_TEXT_FILE_MAX, &size, true)) {
      cfg_read_rank_titles(ranks, size, k_cfg_rank_file);
      free(ranks);
    }
    s_ranks_read = true;
  }
  char* text = fe_read_file(k_cfg_description_file, FE_TEXT_FILE_MAX, &size, true);
  if (!text) return;
  cfg_read_description(text, size, k_cfg_description_file);
  free(text);
  s_description_read = true;
  // The values present now become the defaults, against which cfg_format_lines decides what to
  // write and to which cfg_reset_defaults returns.
  for (SettingEntry* e = g_settings; e->name; e++) e->defaults = e->value;
}

// Makes the next cfg_load read both files again. The entries' pointers are cleared before the
// block they point into is freed.
void cfg_forget_description() {
  s_description_read = false;
  s_ranks_read = false;
  for (SettingEntry* e = g_settings; e->name; e++) {
    e->caption = nullptr;
    for (const char*& c : e->choices) c = nullptr;
  }
  free(s_texts);
  s_texts = nullptr;
}

void cfg_set(const char* name, float value) {
  cfg_load();
  // NaN compares false with both limits, so it would pass through the clamp below and has to be
  // turned away here.
  if (!name || std::isnan(value)) return;
  for (SettingEntry* e = g_settings; e->name; e++) {
    if (strcmp(e->name, name) != 0) continue;
    // Out-of-range values go to the nearer limit: a brightness of 2 becomes 1.5.
    e->value = value < e->minimum ? e->minimum : value > e->maximum ? e->maximum : value;
    if (e->apply) e->apply(e);
  }
}

// An unknown name gives CFG_OFF, which a caller cannot tell from a setting that is off.
float cfg_get(const char* name) {
  SettingEntry* e = cfg_find(name);
  return e ? e->value : CFG_OFF;
}

// Changes the memory and the game at once, but not the settings file; that waits for cfg_save.
void cfg_reset_defaults() {
  for (SettingEntry* e = g_settings; e->name; e++) {
    e->value = e->defaults;
    if (e->apply) e->apply(e);
  }
}

// Returns the full length needed, without the NUL, whatever out_size is. A null out with size 0
// therefore only measures, as cfg_save does before it allocates.
size_t cfg_format_lines(char* out, size_t out_size) {
  size_t used = 0;
  if (out_size) out[0] = 0;
  for (const SettingEntry* e = g_settings; e->name; e++) {
    if (e->value == e->defaults) continue;
    char line[CFG_TEXT_MAX + 64];
    int n = snprintf(line, sizeof line, k_cfg_line_format, e->name, (double)e->value);
    // Two more bytes are needed after the text, for the line feed and the NUL.
    if (n < 0 || (size_t)n + 2 > sizeof line) continue;
    line[n++] = '\n';
    line[n] = 0;
    // A line that does not fit is left out whole but still counted, so no later line fits either
    // and out ends after a complete line.
    if (used + (size_t)n < out_size) memcpy(out + used, line, (size_t)n + 1);
    used += (size_t)n;
  }
  return used;
}

// Replaces the settings lines and keeps the player's other lines, in their order, after the new
// ones. Every failure before the final write leaves the file untouched.
bool cfg_save(const char* file_name) {
  if (!file_name) return false;
  // The file is found as the first start-up script finds it, and written where it was found.
  char game_name[FILE_HOST_PATH_MAX], host[FILE_HOST_PATH_MAX];
  if (!fe_script_game_name(file_name, game_name, sizeof game_name) || !file_host_path(game_name, host, sizeof host)) {
    dbg_printf("%s: the settings file's name is refused; the settings are not saved", file_name);
    return false;
  }
  size_t old_size = 0;
  char* old = nullptr;
  // Opening the file first tells a missing one, which is simply created, from one that exists but
  // cannot be read; rewriting the latter would lose its other lines.
  if (FILE* f = fopen(host, "rb")) {
    fclose(f);
    old = fe_read_host_file(host, SETTINGS_FILE_MAX, &old_size);
    if (!old) {
      dbg_printf("%s: the settings file cannot be read (or is over %d KB); it is not rewritten", host,
                 (int)(SETTINGS_FILE_MAX / 1024));
      return false;
    }
  }
  // The settings lines first, then the old lines that are not settings lines.
  size_t lines_size = cfg_format_lines(nullptr, 0);
  // One spare byte is for the line feed added when the old file's last line has none ("a\nb" is 3
  // bytes but is copied as 4), the other for the NUL from cfg_format_lines.
  size_t capacity = lines_size + old_size + 2;
  char* out = static_cast<char*>(malloc(capacity));
  if (!out) {
    free(old);
    return false;
  }
  cfg_format_lines(out, capacity);
  size_t used = lines_size;
  int32_t kept = 0;
  bool too_many = false;
  for (size_t i = 0; i < old_size;) {
    size_t end = i;
    while (end < old_size && old[end] != '\n') end++;
    size_t len = end - i;
    bool setting_line = false;
    const size_t marker = strlen(k_cfg_marker);
    // The marker is looked for anywhere in the line, so indented or commented-out settings lines
    // are dropped too. The bound on k keeps the comparison inside the line.
    for (size_t k = 0; k + marker <= len && !setting_line; k++)
      setting_line = memcmp(old + i + k, k_cfg_marker, marker) == 0;
    if (!setting_line) {
      // Copying goes on past the limit, as the buffer has room for the whole old file; the result
      // is thrown away after the loop.
      if (++kept > SETTINGS_OLD_LINES) too_many = true;
      memcpy(out + used, old + i, len);
      used += len;
      out[used++] = '\n';
    }
    i = end + 1;
  }
  free(old);
  if (too_many) {
    dbg_printf("%s: the settings file holds more than %d other lines; it is not rewritten", host,
               (int)SETTINGS_OLD_LINES);
    free(out);
    return false;
  }
  bool ok = file_write_replace(host, out, used);
  free(out);
  if (!ok) dbg_printf("%s: the settings could not be written", host);
  return ok;
}

namespace {
int32_t s_settings_errors;
// Warnings are printed but not counted, so they do not stop the settings file from being run.
void settings_diag(void*, const ScrDiag* d) {
  if (!d->warning) s_settings_errors++;
  dbg_printf("%s:%d: %s", d->file ? d->file : k_cfg_settings_file, (int)d->line, d->message ? d->message : "");
}
}  // namespace

// Returns true only when the script was loaded without errors and run.
bool cfg_run_settings_file() {
  // Its mistakes are named and the file is not run: the built-in values stay.
  ScrDiagSink sink = g_scr_diag_sink;
  void* context = g_scr_diag_context;
  g_scr_diag_sink = settings_diag;
  g_scr_diag_context = nullptr;
  s_settings_errors = 0;
  ScriptCell* cells = scr_load(k_cfg_settings_file);
  // The former sink goes back before any return, so later scripts do not report to settings_diag.
  g_scr_diag_sink = sink;
  g_scr_diag_context = context;
  if (!cells) return false;
  // Cells can come back even though errors were reported, so the count decides as well.
  if (s_settings_errors) {
    dbg_printf("%s: the settings file has mistakes; the settings keep their built-in values", k_cfg_settings_file);
    return false;
  }
  scr_run(&cells, 0);
  return true;
}

// ---- The options screen ------------------------------------------------------------------

void cfg_control_draw(Widget* w) {
  // The entry was put into the user field by cfg_screen_setup; without one nothing is drawn.
  SettingEntry* e = reinterpret_cast<SettingEntry*>(w->user);
  int16_t x, y;
  if (!e || !ui_layout(w, &x, &y)) return;
  const ClipRect clip = ui_screen_clip();
  const ClipRect& r = w->rect;
  ui_fill(&clip, 0, r.left, r.top, r.right, r.bottom);
  if (e->kind == SETTING_CHOICE) {
    // The value picks the choice of the same index, 0 the first. A value with no text leaves the
    // field blank.
    int32_t v = (int32_t)e->value + 1;
    const char* text = v >= 1 && v < CFG_TEXTS ? e->choices[v - 1] : nullptr;
    ClipRect inside;
    if (text && g_font_text2 && ui_widget_in_clip(&clip, w, &inside))
      text_draw_centred(g_back_buffer, text, g_font_text2, &inside);
  } else {
    ui_line(&clip, r.left, r.bottom, r.right, r.bottom, 95);
    ui_line(&clip, r.right, r.top, r.right, r.bottom, 95);
    ui_line(&clip, r.left, r.bottom, r.right, r.top, 95);
    float range = e->maximum - e->minimum;
    float f = range > 0 ? (e->value - e->minimum) / range : 0.0f;
    // The knob travels the width less its own 12 pixels. With the control from 100 to 212 and
    // brightness 1.0, f is 0.5 and h is 50, so the knob spans 150 to 162.
    int16_t h = (int16_t)((float)(r.right - r.left - SLIDER_KNOB) * f);
    ui_fill(&clip, 154, (int16_t)(r.left + h), r.top, (int16_t)(r.left + h + SLIDER_KNOB), r.bottom);
    // The inner part is one pixel smaller on each side, which leaves a frame of the first colour;
    // its own colour follows the slider's position.
    ui_fill(&clip, (uint8_t)(CFG_KNOB_C1 - f * CFG_KNOB_C2), (int16_t)(r.left + h + 1), (int16_t)(r.top + 1),
            (int16_t)(r.left + h + SLIDER_KNOB - 1), (int16_t)(r.bottom - 1));
  }
}

// While a mouse button is held over a slider, its value follows the pointer. Only the value is
// stored here; the apply function runs later, from cfg_choice_click.
uint8_t cfg_slider_drag(Widget* w) {
  ui_repaint(w);  // the control repaints every frame
  SettingEntry* e = reinterpret_cast<SettingEntry*>(w->user);
  int16_t x, y;
  if (e && e->kind == SETTING_SLIDER && ui_layout(w, &x, &y) && g_mouse_keys != 0) {
    const ClipRect& r = w->rect;
    if (g_mouse_x >= r.left && g_mouse_x <= r.right && g_mouse_y >= r.top && g_mouse_y <= r.bottom) {
      // The pointer stands for the knob's middle, so the outer 6 pixels on either side give the
      // limits. With the control from 100 to 212, lo is 106 and span 100: a pointer at 131 sets
      // brightness to 0.5 + 0.25 = 0.75.
      int32_t lo = r.left + SLIDER_KNOB / 2, hi = r.right - SLIDER_KNOB / 2;
      int32_t mx = g_mouse_x < lo ? lo : g_mouse_x > hi ? hi : g_mouse_x;
      int32_t span = r.right - r.left - SLIDER_KNOB;
      if (span > 0) e->value = e->minimum + (float)(mx - lo) / (float)span * (e->maximum - e->minimum);
    }
  }
  return ui_widget_default_tick(w);
}

// Steps a choice to its next value and applies it; for a slider it just applies what
// cfg_slider_drag stored.
void cfg_choice_click(Widget* w) {
  SettingEntry* e = reinterpret_cast<SettingEntry*>(w->user);
  if (!e) return;
  if (e->kind == SETTING_CHOICE) {
    // Rounding down first brings a fractional value from a script back to whole steps: 0.5 goes to
    // 1. Past the maximum it wraps, so "view" goes from 2 to 0.
    float next = floorf(e->value) + 1.0f;
    e->value = next > e->maximum ? floorf(e->minimum) : next;
  }
  if (e->apply) e->apply(e);
}

void cfg_save_click(Widget*) { cfg_save(k_cfg_settings_file); }
void cfg_defaults_click(Widget*) { cfg_reset_defaults(); }

// Over a flight it goes back to the screen saved there; otherwise it shows the main menu and
// requests its state. On the menu way screen_switch does not save, as it does so only in the
// overlay state, so unsaved changes last just for this run.
void cfg_back(Widget*) {
  if (g_flight_screen_state == FLIGHT_STATE_OVERLAY) {
    flight_return_to_saved_screen();
    return;
  }
  screen_switch(k_back_screen);
  menu_request_state(BACK_STATE);
}

void cfg_screen_setup() {
  // Comes first, since the captions used below are filled in by this read.
  cfg_load();
  for (SettingEntry* e = g_settings; e->name; e++) {
    char name[CFG_TEXT_MAX + 32];
    snprintf(name, sizeof name, k_cfg_label_format, e->name);
    // Widgets are optional: a setting without a label or control is passed over, and one without a
    // caption shows its table name.
    if (Widget* label = fe_widget_named(name)) {
      label->text = e->caption ? e->caption : e->name;
      label->user = (intptr_t)e;
      label->font = fe_font_cell(g_font_text);
    }
    snprintf(name, sizeof name, k_cfg_control_format, e->name);
    if (ui_bind_paint(name, cfg_control_draw)) {
      ui_bind_tick(name, cfg_slider_drag);
      ui_bind_on_select(name, cfg_choice_click);
      // The binds just above looked up the same name, so this is still the control's widget; draw,
      // drag and click find their setting through its user field.
      g_last_bound_widget->user = (intptr_t)e;
    }
  }
  if (ui_bind_on_select(k_save_button, cfg_save_click)) ui_bind_paint(k_save_button, ui_paint_text_button);
  if (ui_bind_on_select(k_defaults_button, cfg_defaults_click)) ui_bind_paint(k_defaults_button, ui_paint_text_button);
  if (ui_bind_on_select(k_back_button, cfg_back)) ui_bind_paint(k_back_button, ui_paint_text_button);
}

// Script commands that change a setting go through cfg_set, so they get the same clamping and take
// effect at once.
void cfg_register_hooks() { g_scr_hooks.cfg_set = cfg_set; }
