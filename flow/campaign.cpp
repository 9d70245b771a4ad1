// The mission catalogue, the campaign lists, the mission texts, the launch and the result.
#include "flow/campaign.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app.h"
#include "app/dbg.h"
#include "cockpit/hud.h"
#include "cockpit/player.h"
#include "display/display.h"
#include "flow/director.h"
#include "flow/frontend.h"
#include "flow/game.h"
#include "flow/objectives.h"
#include "flow/roster.h"
#include "flow/screens.h"
#include "flow/switches.h"
#include "flow/tbox.h"
#include "gfx/raster.h"
#include "gfx/text.h"
#include "res/file.h"
#include "res/res.h"
#include "scene/cam.h"
#include "scene/scene.h"
#include "script/commands.h"
#include "script/hooks.h"
#include "script/interp.h"
#include "script/keywords.h"
#include "script/readers.h"
#include "script/scr.h"
#include "script/sym.h"
#include "ui/widget.h"
#include "world/hooks.h"

MissionEntry g_mission_table[CAMP_SLOTS];
CampaignTree g_camp_open{1, nullptr, nullptr, 0, 0, 0, 0, 0, 0};
CampaignTree g_camp_flown{0, nullptr, nullptr, 0, 0, 0, 0, 0, 0};
CampaignNode* g_selected_node;
int16_t g_launch_mode;
uint8_t g_mission_file_present;
int16_t g_camp_gate_mission = 80;
int16_t g_open_missions[CAMP_SLOTS];
int32_t g_open_mission_count;
uint8_t g_launch_campaign_ok, g_launch_practice_ok, g_launch_special_ok, g_replay_ok;
uint8_t g_flown_panel_shown = 255, g_briefing_panel_shown, g_briefing_button_shown;
int16_t g_briefing_number;
uint8_t g_briefing_shown;
uint8_t g_camp_end_reason;
int32_t g_camp_lost_ticks;
int32_t g_camp_end_view_ticks;
int32_t g_camp_debrief_hold_ticks;
char g_camp_fault[CAMP_FAULT_SIZE];
char g_camp_failure_text[CAMP_FAILURE_TEXT_SIZE];
int32_t g_camp_cycle_cursor;

const char* const k_camp_catalogue_file = "missions\\missions.csv";
const char* const k_camp_script_format = "m%02d.scr";
const char* const k_camp_briefing_format = "missions\\b%02d_%d.txt";
const char* const k_camp_fallback_briefing = "missions\\brief.txt";
const char* const k_camp_loading_text = "Loading the mission...";
const char* const k_camp_node_sample_text = "Mission name of two lines";

namespace {
constexpr int32_t CATALOGUE_COLUMNS = 9;
constexpr int32_t FIELD_MAX = 256;

bool done(int32_t slot) { return slot >= 0 && slot < CAMP_SLOTS && g_pilot.done[slot] != 0; }

// A whole number field: optional blanks, a sign and digits, optional blanks; empty is 0.
bool parse_int(const char* text, int32_t lo, int32_t hi, int32_t* out) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') p++;
  if (*p == 0) {
    *out = 0;
    return 0 >= lo && 0 <= hi;
  }
  char* end = nullptr;
  long v = strtol(p, &end, 10);
  if (end == p) return false;
  while (*end == ' ' || *end == '\t' || *end == '\r') end++;
  if (*end != 0 || v < lo || v > hi) return false;
  *out = (int32_t)v;
  return true;
}

void free_tree(CampaignTree* tree) {
  for (CampaignNode* n = tree->first; n;) {
    CampaignNode* next = n->next;
    free(n->briefing);
    free(n);
    n = next;
  }
  tree->first = tree->current = nullptr;
  tree->total_width = tree->total_height = 0;
  tree->scroll_x = tree->scroll_y = 0;
}

void append(CampaignTree* tree, CampaignNode* node) {
  CampaignNode** at = &tree->first;
  while (*at) at = &(*at)->next;
  *at = node;
}

int16_t node_height() {
  int32_t text = g_font_menu ? text_height_wrapped(k_camp_node_sample_text, g_font_menu, CAMP_NODE_WIDTH) : 40;
  return (int16_t)(text + 30);
}

void make_node(MissionEntry* m) {
  CampaignNode* n = static_cast<CampaignNode*>(calloc(1, sizeof(CampaignNode)));
  if (!n) return;
  int32_t slot = m->slot;
  n->mission = m;
  n->kind = m->number >= CAMP_SPECIAL_NUMBER ? CAMP_NODE_FLOWN_SPECIAL : CAMP_NODE_FLOWN;
  if (!done(slot)) n->kind = CAMP_NODE_OPEN;
  if (n->kind != CAMP_NODE_OPEN) {
    n->score = g_pilot.score[slot];
    m->branch_result = g_pilot.result[slot];
    n->briefing = camp_load_briefing(m);
  }
  n->time = g_pilot.time[slot];
  n->width = CAMP_NODE_WIDTH;
  n->height = node_height();
  append(n->kind == CAMP_NODE_OPEN ? &g_camp_open : &g_camp_flown, n);
}

// A whole catalogue line split into its fields, quotes dropped; false when it has fewer
// than nine columns (the comma after column 8 is missing).
bool split_line(const char* line, size_t len, char fields[CATALOGUE_COLUMNS][FIELD_MAX], bool* too_long) {
  int32_t column = 0;
  size_t used = 0;
  *too_long = false;
  for (int32_t c = 0; c < CATALOGUE_COLUMNS; c++) fields[c][0] = 0;
  for (size_t i = 0; i < len && column < CATALOGUE_COLUMNS; i++) {
    char ch = line[i];
    if (ch == '"') continue;
    if (ch == ',') {
      fields[column][used] = 0;
      column++;
      used = 0;
      continue;
    }
    if (used + 1 >= FIELD_MAX) {
      *too_long = true;
      continue;
    }
    fields[column][used++] = ch;
    fields[column][used] = 0;
  }
  return column >= CATALOGUE_COLUMNS - 1;
}

// A prerequisite that can never be done (the mission itself, an empty slot, or a circle of
// missions that need each other) would hide its mission and every mission after it: it is
// reported with the slots and dropped, so that the campaign can still be flown.
void check_prerequisites(const char* file_name) {
  for (int32_t i = 0; i < CAMP_SLOTS; i++) {
    MissionEntry& m = g_mission_table[i];
    if (m.number <= 0 || m.prerequisite <= 0) continue;
    if (m.prerequisite == i) {
      dbg_printf("%s: the mission in slot %d needs itself; it is offered without a prerequisite", file_name, (int)i);
      m.prerequisite = 0;
    } else if (g_mission_table[m.prerequisite].number <= 0) {
      dbg_printf(
          "%s: the mission in slot %d needs slot %d, which holds no mission; it is offered without a "
          "prerequisite",
          file_name, (int)i, (int)m.prerequisite);
      m.prerequisite = 0;
    }
  }
  // 0 not seen, 1 on the chain being followed, 2 leads to a mission without prerequisite.
  uint8_t state[CAMP_SLOTS] = {};
  for (int32_t i = 0; i < CAMP_SLOTS; i++) {
    int32_t chain[CAMP_SLOTS], n = 0, j = i;
    while (state[j] == 0 && g_mission_table[j].number > 0) {
      state[j] = 1;
      chain[n++] = j;
      if (g_mission_table[j].prerequisite <= 0) break;
      j = g_mission_table[j].prerequisite;
    }
    if (state[j] == 1 && n > 0 && g_mission_table[chain[n - 1]].prerequisite == j) {
      // The circle runs from j to the end of the chain; it is broken at its lowest slot.
      char slots[CAMP_SLOTS * 4] = "";
      size_t used = 0;
      int32_t lowest = j;
      for (int32_t k = 0; k < n; k++) {
        if (chain[k] != j && used == 0) continue;
        used += (size_t)snprintf(slots + used, sizeof slots - used, "%s%d", used ? ", " : "", (int)chain[k]);
        if (chain[k] < lowest) lowest = chain[k];
      }
      dbg_printf(
          "%s: the missions in slots %s need each other in a circle; slot %d is offered without its "
          "prerequisite",
          file_name, slots, (int)lowest);
      g_mission_table[lowest].prerequisite = 0;
    }
    for (int32_t k = 0; k < n; k++) state[chain[k]] = 2;
  }
}
}  // namespace

int32_t camp_read_catalogue(const char* text, size_t size, const char* file_name) {
  for (int32_t i = 0; i < CAMP_SLOTS; i++) {
    g_mission_table[i].number = 0;
    g_mission_table[i].prerequisite = -1;
  }
  int32_t read = 0;
  size_t i = 0;
  // The title line.
  while (i < size && text[i] != '\n') i++;
  i++;
  static char fields[CATALOGUE_COLUMNS][FIELD_MAX];
  for (int32_t line = 2; i < size; line++) {
    size_t end = i;
    while (end < size && text[end] != '\n') end++;
    const char* p = text + i;
    size_t len = end - i;
    i = end + 1;
    bool blank = true;
    for (size_t k = 0; k < len && blank; k++) blank = p[k] == ' ' || p[k] == '\t' || p[k] == '\r';
    if (blank) break;  // an empty line gives mission number 0: the catalogue ends
    bool too_long = false;
    if (!split_line(p, len, fields, &too_long)) {
      dbg_printf("%s:%d: a mission line has nine columns (a comma after the eighth); the line is skipped", file_name,
                 (int)line);
      continue;
    }
    int32_t number = 0;
    if (!parse_int(fields[1], 0, CAMP_SLOTS - 1, &number)) {
      dbg_printf("%s:%d: the mission number \"%s\" is no whole number from 1 to 99; the line is skipped", file_name,
                 (int)line, fields[1]);
      continue;
    }
    if (number == 0) break;
    int32_t slot = 0, unused = 0, prerequisite = 0, branch = 0, branch_result = 0, spare = 0;
    const char* bad = nullptr;
    if (!parse_int(fields[0], 1, CAMP_SLOTS - 1, &slot))
      bad = "the slot is no whole number from 1 to 99";
    else if (!parse_int(fields[3], INT32_MIN, INT32_MAX, &unused))
      bad = "column 4 is no whole number";
    else if (!parse_int(fields[4], 0, CAMP_SLOTS - 1, &prerequisite))
      bad = "the prerequisite is no slot from 0 to 99";
    else if (!parse_int(fields[5], 0, CAMP_SLOTS - 1, &branch))
      bad = "the branch is no slot from 0 to 99";
    else if (!parse_int(fields[6], INT16_MIN + 1, INT16_MAX, &branch_result))
      bad = "the branch result is no whole number";
    else if (!parse_int(fields[7], INT16_MIN, INT16_MAX, &spare))
      bad = "column 8 is no whole number";
    else if (too_long || strlen(fields[2]) >= (size_t)CAMP_NAME_SIZE)
      bad = "the name is longer than 79 characters";
    else if (fields[2][0] == 0)
      bad = "the name is empty";
    if (bad) {
      dbg_printf("%s:%d: %s; the line is skipped", file_name, (int)line, bad);
      continue;
    }
    for (char* c = fields[2]; *c; c++)
      if ((unsigned char)*c < 32) *c = ' ';
    MissionEntry& m = g_mission_table[slot];
    m.slot = (int16_t)slot;
    m.number = (int16_t)number;
    size_t name_len = strlen(fields[2]);  // below CAMP_NAME_SIZE, checked above
    memcpy(m.name, fields[2], name_len + 1);
    m.prerequisite = (int16_t)prerequisite;
    m.branch = (int16_t)branch;
    m.branch_result = (int16_t)branch_result;
    m.spare = (int16_t)spare;
    read++;
  }
  if (read == 0) dbg_printf("%s: the catalogue holds no usable mission; the mission screen is empty", file_name);
  check_prerequisites(file_name);
  return read;
}

bool camp_load_catalogue() {
  size_t size = 0;
  char* text = fe_read_file(k_camp_catalogue_file, FE_TEXT_FILE_MAX, &size, true);
  if (!text) return false;
  camp_read_catalogue(text, size, k_camp_catalogue_file);
  free(text);
  return true;
}

void camp_free_trees() {
  if (g_selected_node) g_selected_node = nullptr;
  free_tree(&g_camp_open);
  free_tree(&g_camp_flown);
}

bool camp_mission_open(int32_t i) {
  const MissionEntry& m = g_mission_table[i];
  if (m.number <= 0 || done(i)) return false;
  if (m.prerequisite != 0 && !done(m.prerequisite)) return false;
  if (m.branch != 0 && (m.branch < 0 || m.branch >= CAMP_SLOTS || g_pilot.result[m.branch] != m.branch_result - 1))
    return false;
  if (done(g_camp_gate_mission) && (i < g_camp_gate_mission || i >= CAMP_SPECIAL_NUMBER)) return false;
  return true;
}

void camp_build_trees() {
  camp_free_trees();
  g_current_mission = CAMP_NOT_CHOSEN;
  g_open_mission_count = 0;
  // The marker is also the number of slot 1: the first open mission is taken once, so an
  // open slot 1 is not passed over for the last open mission.
  bool chosen = false;
  for (int32_t i = 0; i < CAMP_SLOTS; i++) {
    if (!camp_mission_open(i)) continue;
    g_open_missions[g_open_mission_count++] = (int16_t)i;
    make_node(&g_mission_table[i]);
    if (!chosen) g_current_mission = i;
    chosen = true;
  }
  for (int32_t k = 0; k < ROSTER_MISSIONS; k++) {
    int32_t slot = g_pilot.history[k];
    // Entry 0 of the list means empty; each flown mission is listed once.
    if (slot <= 0 || slot >= CAMP_SLOTS || !done(slot) || g_mission_table[slot].number <= 0) continue;
    bool seen = false;
    for (CampaignNode* n = g_camp_flown.first; n && !seen; n = n->next) seen = n->mission->slot == slot;
    if (!seen) make_node(&g_mission_table[slot]);
  }
  camp_layout_tree(&g_camp_open);
  camp_layout_tree(&g_camp_flown);
  camp_update_launch_enables();
}

void camp_layout_tree(CampaignTree* tree) {
  if (!tree->first) return;
  int32_t x = CAMP_MARGIN, y = CAMP_MARGIN, max_x = 0, max_y = 0;
  CampaignNode* last = nullptr;
  tree->current = nullptr;
  for (CampaignNode* n = tree->first; n; n = n->next) {
    n->x0 = (int16_t)x;
    n->y0 = (int16_t)y;
    n->x1 = (int16_t)(x + n->width);
    n->y1 = (int16_t)(y + n->height);
    if (tree->vertical)
      y = n->y1 + CAMP_MARGIN;
    else
      x = n->x1 + CAMP_MARGIN;
    if (n->x1 > max_x) max_x = n->x1;
    if (n->y1 > max_y) max_y = n->y1;
    if (n->mission->slot == g_current_mission && !tree->current) tree->current = n;
    last = n;
  }
  CampaignNode* to = tree->current ? tree->current : last;
  if (tree->vertical)
    tree->scroll_y = to->y0;
  else
    tree->scroll_x = to->x0;
  tree->total_width = (int16_t)(max_x + CAMP_MARGIN);
  tree->total_height = (int16_t)(max_y + CAMP_MARGIN);
  if (tree->current && tree->current->kind == CAMP_NODE_OPEN) {
    g_selected_node = tree->current;
    g_current_mission = tree->current->mission->slot;
    camp_check_mission_file();
  }
}

bool camp_script_name(int32_t slot, char* out, size_t out_size) {
  if (slot < 0 || slot >= CAMP_SLOTS || g_mission_table[slot].number <= 0) return false;
  int n = snprintf(out, out_size, k_camp_script_format, (int)g_mission_table[slot].number);
  return n > 0 && (size_t)n < out_size;
}

void camp_check_mission_file() {
  char name[64];
  g_mission_file_present = 0;
  if (!camp_script_name(g_current_mission, name, sizeof name)) return;
  // The same lookup as the load: the scripts' pack, then the loose file.
  if (FILE* f = file_open_resolved(name, nullptr)) {
    fclose(f);
    g_mission_file_present = 255;
  }
}

char* camp_load_briefing(const MissionEntry* m) {
  if (!m || m->number <= 0 || m->number >= CAMP_SPECIAL_NUMBER) return nullptr;
  char name[64];
  snprintf(name, sizeof name, k_camp_briefing_format, (int)m->number, (int)m->branch_result);
  FILE* f = file_open(nullptr, name, nullptr);
  if (!f && g_cheat_keys) f = file_open(nullptr, k_camp_fallback_briefing, nullptr);
  if (!f) return nullptr;
  char buf[CAMP_BRIEFING_MAX + 1];
  size_t n = fread(buf, 1, CAMP_BRIEFING_MAX, f);
  fclose(f);
  buf[n] = 0;
  if (buf[0] == 0) return nullptr;
  size_t len = strlen(buf);
  char* text = static_cast<char*>(malloc(len + 1));
  if (text) memcpy(text, buf, len + 1);
  return text;
}

namespace {
// The briefing text of a catalogue slot for a result code, in the message box (nothing
// when there is none).
void show_briefing_text(int32_t slot, int32_t result_code) {
  char* text = nullptr;
  if (slot >= 0 && slot < CAMP_SLOTS) {
    MissionEntry m = g_mission_table[slot];
    m.branch_result = (int16_t)result_code;
    text = camp_load_briefing(&m);
  }
  // The debriefing shows it while the mission's end holds the box.
  if (text) tbox_show_over_end(text, 1);
  free(text);
}

// The current mission's text for the result code its script set, as one line for the
// debriefing page (its line ends become spaces, the last dropped).
void load_failure_text() {
  char* text = nullptr;
  if (g_current_mission >= 0 && g_current_mission < CAMP_SLOTS) {
    MissionEntry m = g_mission_table[g_current_mission];
    m.branch_result = g_briefing_number;
    text = camp_load_briefing(&m);
  }
  if (!text) return;
  int32_t n = 0;
  for (const char* c = text; *c && n < CAMP_FAILURE_TEXT_SIZE - 1; c++)
    g_camp_failure_text[n++] = *c == '\r' || *c == '\n' || *c == '\t' ? ' ' : *c;
  while (n > 0 && g_camp_failure_text[n - 1] == ' ') n--;
  g_camp_failure_text[n] = 0;
  free(text);
}
}  // namespace

void camp_show_briefing(int32_t slot, int32_t result_code) {
  show_briefing_text(slot, result_code);
  // The debriefing stays, with or without a text, until the player dismisses it.
  g_debrief_waiting = 255;
  g_camp_debrief_hold_ticks = CAMP_DEBRIEF_HOLD_TICKS;
}

void camp_update_launch_enables() {
  const CampaignNode* n = g_selected_node;
  int16_t kind = n ? n->kind : -1;
  g_launch_campaign_ok = kind == CAMP_NODE_OPEN ? 255 : 0;
  g_launch_practice_ok = kind == CAMP_NODE_FLOWN ? 255 : 0;
  g_launch_special_ok = kind == CAMP_NODE_FLOWN_SPECIAL ? 255 : 0;
  bool gated = n && n->mission->number > g_camp_gate_mission && n->mission->number < CAMP_SPECIAL_NUMBER;
  g_replay_ok = kind == CAMP_NODE_FLOWN && !gated ? 255 : 0;
}

namespace {
void launch(uint8_t enabled, int16_t mode) {
  if (!enabled) return;
  g_launch_mode = mode;
  g_launch_requested = 255;
}
}  // namespace

void camp_launch_mode1(Widget*) { launch(g_launch_campaign_ok, CAMP_LAUNCH_CAMPAIGN); }
void camp_launch_mode2(Widget*) { launch(g_launch_practice_ok, CAMP_LAUNCH_PRACTICE); }
void camp_launch_mode4(Widget*) { launch(g_launch_special_ok, CAMP_LAUNCH_SPECIAL); }

void camp_replay(Widget*) {
  int32_t m = g_current_mission;
  if (m > g_camp_gate_mission && m < CAMP_SPECIAL_NUMBER) return;
  int32_t i = 0;
  while (i < ROSTER_MISSIONS && g_pilot.history[i] != m) i++;
  if (i + 1 < g_pilot.history_count) {
    g_pilot.history_count = (int16_t)(i + 1);
    for (int32_t k = i + 1; k < ROSTER_MISSIONS; k++) {
      int32_t slot = g_pilot.history[k];
      if (slot > 0 && slot < CAMP_SLOTS) {
        g_pilot.done[slot] = 0;
        g_pilot.score[slot] = 0;
      }
      g_pilot.history[k] = 0;
    }
  }
  g_launch_mode = CAMP_LAUNCH_CAMPAIGN;
  g_launch_requested = 255;
}

namespace {
// A mission launched from the front end is compiled with its problems collected: each is
// reported as the game reports them (file, line, text, message), and the first is kept
// for the player's page. Any problem keeps the mission from being flown: a misspelt
// command would be passed over and the story would go wrong unexplained.
void mission_diag(void*, const ScrDiag* d) {
  char report[sizeof g_camp_fault];
  scr_format_report(report, sizeof report, d->file, d->line, nullptr, d->message);
  char full[1024];
  scr_format_report(full, sizeof full, d->file, d->line, d->text, d->message);
  dbg_out(full);
  if (!g_camp_fault[0]) snprintf(g_camp_fault, sizeof g_camp_fault, "%s", report);
}

ScriptCell* load_mission_script(const char* name) {
  ScrDiagSink sink = g_scr_diag_sink;
  void* context = g_scr_diag_context;
  g_scr_diag_sink = mission_diag;
  g_scr_diag_context = nullptr;
  ScriptCell* cells = scr_load(name);
  g_scr_diag_sink = sink;
  g_scr_diag_context = context;
  return cells;
}
}  // namespace

void camp_start_mission() {
  if (!g_mission_file_present) return;
  // The loading text in the state display, shown at once.
  if (g_menu_state_widget && display_lock() == 0 && g_back_buffer) {
    Widget* w = g_menu_state_widget;
    int16_t x, y;
    if (ui_layout(w, &x, &y)) {
      const ClipRect clip = ui_screen_clip();
      ui_fill(&clip, 0, w->rect.left, w->rect.top, w->rect.right, w->rect.bottom);
      ClipRect inside;
      if (g_font_menu && ui_clip_intersect(&clip, w->rect.left, w->rect.top, w->rect.right, w->rect.bottom, &inside))
        text_draw_centred(g_back_buffer, k_camp_loading_text, g_font_menu, &inside);
    }
    display_present();
  }
  menu_restore_palette();
  g_records.mission_slot = (int16_t)g_current_mission;
  g_records.start_clear = 0;
  g_records.start_clear_b = 0;
  g_records.start_minus_one = -1;
  records_save();
  scene_init();
  if (ScriptCell* prep = scr_load(k_game_startup_scripts[GAME_SCRIPT_PRELUDE])) {
    ScriptCell* cursor = prep;
    scr_run(&cursor, 0);
  }
  int32_t slot = g_current_mission;
  if (g_mission_cycle) {
    bool any = false;
    for (int32_t k = 0; k < CAMP_SLOTS && !any; k++) any = g_mission_table[k].number > 0;
    if (any) {
      while (g_mission_table[g_camp_cycle_cursor].number <= 0)
        g_camp_cycle_cursor = (g_camp_cycle_cursor + 1) % CAMP_SLOTS;
      slot = g_camp_cycle_cursor;
      g_current_mission = slot;
      g_camp_cycle_cursor = (g_camp_cycle_cursor + 1) % CAMP_SLOTS;
    }
  }
  char name[64] = "";
  camp_script_name(slot, name, sizeof name);
  screen_switch(k_game_first_screen);
  g_flight_screen_state = FLIGHT_STATE_FULL;
  const char* title = slot >= 0 && slot < CAMP_SLOTS ? g_mission_table[slot].name : "";
  snprintf(g_window_title, sizeof g_window_title, k_game_window_title_format, (int)slot, title);
  win_set_title(g_window_title);
  g_briefing_number = 0;
  g_briefing_shown = 0;
  g_loading_steps = 0;
  g_loading_bar = 255;
  g_camp_fault[0] = 0;
  g_scr_current = name[0] ? load_mission_script(name) : nullptr;
  if (g_camp_fault[0]) {
    // The author's report went to the debug output; the player is told on the page the
    // mission would end with, and goes back to the mission screen from it.
    g_scr_current = nullptr;
    level_start();
    g_loading_bar = 0;
    camp_end_unwon(CAMP_END_FAULT);
    return;
  }
  if (g_scr_current) {
    scr_run(&g_scr_current, 0);
  } else {
    // The file was there a moment ago; the mission ends at once and nothing is recorded.
    dbg_printf("%s: the mission script could not be loaded; back to the front end", name);
    g_end_requested = 255;
  }
  level_start();
  g_loading_bar = 0;
  // The intro movie covers only its own frame and draws to the shown screen: what the
  // mission screen left on the rest of it goes, shown black before the movie starts.
  game_clear_and_present();
  if (g_scr_hooks.movie_play && g_scr_hooks.movie_play(k_game_intro_movie)) g_movie_mode = 255;
}

void camp_record_result() {
  bool won = g_records.success != 0;
  int32_t r = g_records.result_code;
  // The whole score the mission kept (the records header holds it clamped to 16 bits).
  int32_t p = g_mission_score;
  int32_t m = g_current_mission;
  if (m >= 0 && m < CAMP_SLOTS && won) {
    if (g_launch_mode == CAMP_LAUNCH_CAMPAIGN) {
      g_pilot.done[m] = -1;
      if (g_pilot.history_count >= 0 && g_pilot.history_count < ROSTER_MISSIONS)
        g_pilot.history[g_pilot.history_count++] = (int16_t)m;
    }
    if (g_launch_mode == CAMP_LAUNCH_CAMPAIGN || g_launch_mode == CAMP_LAUNCH_SPECIAL) {
      int64_t total = (int64_t)g_pilot.total_score + p;
      if (g_launch_mode == CAMP_LAUNCH_SPECIAL) total -= g_pilot.score[m];
      g_pilot.total_score = (int32_t)(total > INT32_MAX ? INT32_MAX : total < INT32_MIN ? INT32_MIN : total);
      g_pilot.score[m] = p;
      g_pilot.result[m] = (int16_t)r;
      if (p > g_records.best_score[m]) {
        g_records.best_score[m] = p;
        g_best_score_holder[m] = g_pilot_index;
      }
      int32_t clock = g_mission_clock;
      g_pilot.time[m] = clock;
      bool better = m == RECORDS_SLOT_REVERSED ? clock > g_records.best_time[m] : clock < g_records.best_time[m];
      if (better) {
        g_records.best_time[m] = clock;
        g_best_time_holder[m] = g_pilot_index;
      }
    }
  }
  roster_save_pilot();
  records_save();
  camp_build_trees();
}

// ---- The mission-over commands -------------------------------------------------------------

void camp_format_clock(const char* format, int32_t clock, char* out, size_t size) {
  if (!size) return;
  // The text comes from a data file: only %d and %02d (minutes, then seconds) and %% are
  // formats; every other character, '%' included, is copied as it is.
  int32_t values[2] = {clock / 6000, clock / 100 % 60};
  int32_t used = 0;
  size_t n = 0;
  for (const char* p = format; *p && n + 1 < size; p++) {
    char piece[16];
    const char* add = nullptr;
    if (p[0] == '%' && p[1] == '%') {
      add = "%";
      p++;
    } else if (p[0] == '%' && (p[1] == 'd' || (p[1] == '0' && p[2] == '2' && p[3] == 'd'))) {
      bool two = p[1] == '0';
      snprintf(piece, sizeof piece, two ? "%02d" : "%d", used < 2 ? (int)values[used] : 0);
      used++;
      p += two ? 3 : 1;
      add = piece;
    }
    if (!add) {
      out[n++] = *p;
      continue;
    }
    for (; *add && n + 1 < size; add++) out[n++] = *add;
  }
  out[n] = 0;
}

namespace {
// 264 set_briefing N: the result code of the mission.
void cmd_set_briefing(ScrExec* x) {
  g_briefing_number = (int16_t)scr_arg_int_in(&x->cursor, INT16_MIN, INT16_MAX, "result code");
}

// 262 show_clock_text [R] [mode]: the mission is won; the text goes to the message box
// (without one, the result text that says it was accomplished).
void cmd_show_clock_text(ScrExec* x) {
  ScriptSymbol* text = scr_arg_opt_data(&x->cursor);
  int32_t mode = scr_trunc(scr_arg_opt_number(&x->cursor));
  ResourceEntry* entry = text ? scr_symbol_entry(text, x->ip) : nullptr;
  if (!text) {
    tbox_show(goal_text_slot(208), 1);  // "Mission accomplished"
  } else if (entry && res_get_data(entry)) {
    if (mode == 1) {
      // A format text with the mission clock's minutes and seconds.
      char shown[TBOX_MESSAGE_MAX + 1];
      camp_format_clock(static_cast<const char*>(entry->data), g_mission_clock, shown, sizeof shown);
      tbox_show(shown, 1);
    } else {
      // Any other mode speaks it as a voice line with no speaker.
      dialogue_say(entry, nullptr, text->name, nullptr);
    }
  }
  g_briefing_shown = 255;
}

// The debriefing of an ended mission, won or lost: the page waits for the player's key, so
// a lost mission is told it was lost rather than dropped back to the front end
// unexplained. A mission its script ended lost names its reason on the page: the text of
// the result code the script set (the won one's text the end view has shown already). One
// the game ended (Esc, the craft destroyed, a fault) has no result of the script's: the
// page says what ended it instead.
void show_debriefing() {
  camp_end_view_clear();
  director_end_mission_view();
  // The page is the first screen's, as a script's ending switches to it. It is a widget of
  // the flight screen, and the inside view paints only the main view: a mission that ends
  // inside (the player's own choice, the free view that the player's death or the
  // mission's end puts up) leaves it, or the page would wait unseen behind the view.
  screen_switch(k_game_first_screen);
  if (g_free_camera) camera_pop_free_view();
  if (g_inside_view) camera_outside_view();
  g_camp_lost_ticks = 0;
  // What the flight's box did not finish saying (the end view's text, a line of the radio)
  // is cut, or the page would wait for it.
  tbox_clear();
  if (g_camp_end_reason == CAMP_END_SCRIPT && !g_briefing_shown) load_failure_text();
  g_debrief_waiting = 255;
  g_camp_debrief_hold_ticks = CAMP_DEBRIEF_HOLD_TICKS;
  g_freeze_world = 255;
  g_presentation_state = 2;
}

// 263 mission_over [n]: the mission is over, won or lost. The message box says how (n 0:
// the mission failed; won: the result code's briefing text), the clock stops and the end
// is shown on the full flight view: the free view, with the action director's shot of the
// player's craft from outside when the action camera is on, held while the world goes on.
// Once the shot's time is out and the message box has no text left, the debriefing
// follows, whose key ends the mission. The first end stands: a later one (the lost
// branch's trigger while the won end shows) changes nothing.
void cmd_mission_over(ScrExec* x) {
  const int32_t n = scr_trunc(scr_arg_opt_number(&x->cursor));
  if (camp_mission_ending()) return;
  if (n == 0) tbox_show(goal_text_slot(209), 1);  // "Mission failed"
  if (g_briefing_shown) show_briefing_text(g_current_mission, g_briefing_number);
  g_camp_lost_ticks = 0;
  // The cockpit screen's view is a small window: the end shows on the whole screen.
  flight_show_full_view(nullptr);
  g_presentation_state = 2;
  camera_push_free_view();
  director_show_mission_end();
  camp_end_view_start();
}
}  // namespace

bool camp_mission_ending() { return g_camp_end_view_ticks > 0 || g_debrief_waiting; }

void camp_end_view_start() {
  g_camp_end_view_ticks = CAMP_END_VIEW_TICKS;
  // The craft flies on by itself: its guns do not fire on after the mission is over.
  g_player_controls_off = 255;
}

void camp_end_view_clear() {
  g_camp_end_view_ticks = 0;
  g_player_controls_off = 0;
  // The last end's reason goes with it: the next mission's pages name none of their own
  // until its debriefing loads one.
  g_camp_failure_text[0] = 0;
}

bool camp_end_view_step(int32_t ticks) {
  if (g_camp_end_view_ticks <= 0) return false;
  // The view's time runs down to its last tick, which holds while the message box still
  // says something.
  g_camp_end_view_ticks -= ticks > 0 ? ticks : 1;
  if (g_camp_end_view_ticks < 1) g_camp_end_view_ticks = 1;
  if (g_camp_end_view_ticks == 1 && !g_tbox_active) show_debriefing();
  return true;
}

bool camp_debrief_step(int32_t ticks) {
  if (!g_debrief_waiting) return false;
  // While the box types the page is not whole yet: its time starts once the box is done.
  if (g_tbox_active) {
    g_camp_debrief_hold_ticks = CAMP_DEBRIEF_HOLD_TICKS;
    return false;
  }
  if (g_camp_debrief_hold_ticks > 0 && ticks > 0) g_camp_debrief_hold_ticks -= ticks;
  return g_camp_debrief_hold_ticks <= 0;
}

void camp_end_unwon(CampEndReason reason) {
  if (camp_mission_ending()) return;
  g_briefing_number = 0;
  g_briefing_shown = 0;
  g_camp_end_reason = reason;
  // What was still open is lost with the mission.
  goal_fail_open();
  show_debriefing();
}

void camp_level_lost() {
  g_records.substitute = 0;
  if (!camp_mission_ending() && g_camp_lost_ticks == 0) g_camp_lost_ticks = CAMP_LOST_DELAY_TICKS;
}

void camp_lost_step(int32_t ticks) {
  if (g_camp_lost_ticks <= 0) return;
  g_camp_lost_ticks -= ticks > 0 ? ticks : 1;
  if (g_camp_lost_ticks <= 0) {
    g_camp_lost_ticks = 0;
    camp_end_unwon(CAMP_END_DESTROYED);
  }
}

void camp_register_commands() {
  scr_set_command(OP_SET_BRIEFING, cmd_set_briefing);
  scr_set_command(OP_SHOW_CLOCK_TEXT, cmd_show_clock_text);
  scr_set_command(OP_MISSION_OVER, cmd_mission_over);
}

const char* camp_mission_name(int32_t number) {
  for (const MissionEntry& m : g_mission_table)
    if (m.number == number && number > 0) return m.name;
  return nullptr;
}

void camp_set_default_name(const char* name) {
  snprintf(g_mission_table[0].name, sizeof g_mission_table[0].name, "%s", name ? name : "");
}

void camp_mission_result(int16_t* result_code, uint8_t* outcome) {
  *result_code = g_briefing_number;
  *outcome = g_briefing_shown;
}

void camp_register_hooks() {
  g_world_hooks.level_lost = camp_level_lost;
  g_scr_hooks.mission_number = [] {
    return g_current_mission >= 0 && g_current_mission < CAMP_SLOTS ? (int32_t)g_mission_table[g_current_mission].number
                                                                    : 0;
  };
}
