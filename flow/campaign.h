// The mission catalogue, the two mission lists of the mission screen, the mission texts,
// the launch of the chosen mission and the recording of its result.
//
// Catalogue (k_camp_catalogue_file): comma-separated text, one mission a line, nine
// columns; the first line holds the column titles and is skipped. Double quotes are
// dropped; a field ends at a comma or the end of the line; every line carries a comma
// after column 8 (column 9 is ignored).
//   1 slot 0..99         2 mission number 1..99 (0 or empty ends the catalogue)
//   3 name (79 at most)  4 not used
//   5 prerequisite: the slot that must be done first, 0 none
//   6 branch: the slot whose result code decides, 0 none
//   7 the branch's result code plus one   8 stored, not used
// A line is placed at its slot; a later line for the same slot replaces an earlier one.
// A line that breaks these rules (a column that is no whole number, a slot, number or
// reference out of range, an over-long name, fewer than nine columns) is skipped with a
// warning naming the file and line.
//
// Mission numbers name the mission's files: the script k_camp_script_format, the
// briefing k_camp_briefing_format (number and result code). Numbers 90 and above are
// special missions; slot 99 is the one the special launch screen starts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "flow/director.h"
#include "flow/roster.h"

struct Widget;

constexpr int32_t CAMP_SLOTS = ROSTER_MISSIONS;
constexpr int32_t CAMP_NAME_SIZE = 80;
constexpr int32_t CAMP_SPECIAL_NUMBER = 90;  // mission numbers from here on are special
constexpr int32_t CAMP_SPECIAL_SLOT = 99;
constexpr int32_t CAMP_NODE_WIDTH = 120;
constexpr int32_t CAMP_MARGIN = 10;
constexpr int32_t CAMP_BRIEFING_MAX = 2499;
constexpr int16_t CAMP_NOT_CHOSEN = 1;  // g_current_mission before the trees choose one

struct MissionEntry {
  int16_t slot;
  int16_t number;  // 0: no mission in this slot
  char name[CAMP_NAME_SIZE];
  int16_t prerequisite;   // -1 before loading
  int16_t branch;         // slot whose result decides, 0 none
  int16_t branch_result;  // result code + 1; the pilot's result code once the mission was flown
  int16_t spare;
};

enum CampNodeKind : int16_t {
  CAMP_NODE_OPEN = 0,
  CAMP_NODE_FLOWN = 1,
  CAMP_NODE_FLOWN_SPECIAL = 2,
};

struct CampaignNode {
  CampaignNode* next;
  MissionEntry* mission;
  int16_t kind;  // CampNodeKind
  int16_t width, height;
  int16_t x0, y0, x1, y1;  // tree coordinates
  int32_t score;
  int32_t spare;
  int32_t time;
  char* briefing;  // owned by the node, or null
};

struct CampaignTree {
  uint8_t vertical;
  CampaignNode* first;
  CampaignNode* current;
  int16_t total_width, total_height;
  int16_t scroll_x, scroll_y;
  int16_t origin_x, origin_y;  // where tree (0, 0) was drawn last
};

enum CampLaunchMode : int16_t {
  CAMP_LAUNCH_CAMPAIGN = 1,
  CAMP_LAUNCH_PRACTICE = 2,
  CAMP_LAUNCH_SPECIAL = 4,
};

extern MissionEntry g_mission_table[CAMP_SLOTS];
extern CampaignTree g_camp_open;   // vertical: the missions open to the pilot
extern CampaignTree g_camp_flown;  // horizontal: the missions flown, in the order flown
extern CampaignNode* g_selected_node;
extern int16_t g_launch_mode;
extern uint8_t g_mission_file_present;
extern int16_t g_camp_gate_mission;  // a done gate closes the slots below it and from 90 on
extern int16_t g_open_missions[CAMP_SLOTS];
extern int32_t g_open_mission_count;
extern uint8_t g_launch_campaign_ok, g_launch_practice_ok, g_launch_special_ok, g_replay_ok;
extern uint8_t g_flown_panel_shown, g_briefing_panel_shown, g_briefing_button_shown;
// The values the mission-over commands keep for the finished mission.
extern int16_t g_briefing_number;    // set_briefing: the result code
extern uint8_t g_briefing_shown;     // show_clock_text: the mission was won
extern int32_t g_camp_cycle_cursor;  // the mission-cycling option's next slot

// How a mission that its script did not end came to its end: the debriefing says so.
enum CampEndReason : uint8_t {
  CAMP_END_SCRIPT = 0,     // the script's mission_over (or no end yet)
  CAMP_END_DESTROYED = 1,  // the player's craft was destroyed
  CAMP_END_BY_PILOT = 2,   // the pilot ended the flight (Esc, Quit)
  CAMP_END_FAULT = 3,      // the mission's script has a fault: it was not flown
};
extern uint8_t g_camp_end_reason;
// The first fault of the mission script launched last ("FILE:LINE: message"), or "".
constexpr int32_t CAMP_FAULT_SIZE = 400;
extern char g_camp_fault[CAMP_FAULT_SIZE];
// The text of the result code a mission its script ended lost set (missions\bNN_R.txt,
// its line ends made spaces): the debriefing's reason under "Mission failed"; "" for any
// other end, or when the mission has no text for the code.
constexpr int32_t CAMP_FAILURE_TEXT_SIZE = 200;
extern char g_camp_failure_text[CAMP_FAILURE_TEXT_SIZE];
// The player's craft was destroyed: the ticks left until the mission ends lost, unless
// its script ends it first (0: no such end is due).
extern int32_t g_camp_lost_ticks;
constexpr int32_t CAMP_LOST_DELAY_TICKS = 400;
// The script's mission_over shows the mission's end from outside before its debriefing:
// the ticks of that view left (0: none shows). It shows for CAMP_END_VIEW_TICKS, as long
// as the action director's shot of a destruction, with the director's camera or without.
extern int32_t g_camp_end_view_ticks;
constexpr int32_t CAMP_END_VIEW_TICKS = DIRECTOR_DESTRUCTION_TICKS;
// The debriefing takes its key only once its whole page (the message box over its head
// done) has shown for CAMP_DEBRIEF_HOLD_TICKS: a key pressed as the end view gives way to
// it would end a page the player never saw. The ticks of that time left.
extern int32_t g_camp_debrief_hold_ticks;
constexpr int32_t CAMP_DEBRIEF_HOLD_TICKS = 50;

extern const char* const k_camp_catalogue_file;
extern const char* const k_camp_script_format;    // takes the mission number
extern const char* const k_camp_briefing_format;  // mission number, result code
extern const char* const k_camp_fallback_briefing;
extern const char* const k_camp_loading_text;
extern const char* const k_camp_node_sample_text;  // sets the height of every node

// Reads the catalogue into g_mission_table; false (the table untouched, a message naming
// the file) when it cannot be opened.
bool camp_load_catalogue();
// The same from a text in memory (the file name for messages); the number of missions read.
int32_t camp_read_catalogue(const char* text, size_t size, const char* file_name);
void camp_build_trees();
void camp_free_trees();
void camp_layout_tree(CampaignTree* tree);
bool camp_mission_open(int32_t slot);  // the availability rule against g_pilot
void camp_check_mission_file();
char* camp_load_briefing(const MissionEntry* mission);  // a heap text, or null
void camp_show_briefing(int32_t slot, int32_t result_code);
void camp_launch_mode1(Widget* widget);
void camp_launch_mode2(Widget* widget);
void camp_launch_mode4(Widget* widget);
void camp_replay(Widget* widget);
void camp_start_mission();
void camp_record_result();
const char* camp_mission_name(int32_t number);  // the catalogue's name of a mission, null when none
void camp_set_default_name(const char* name);   // into catalogue entry 0
// The values the mission-over command keeps: result code and outcome (0 or 255).
void camp_mission_result(int16_t* result_code, uint8_t* outcome);
// The launch enables of the launch buttons, from the selected node.
void camp_update_launch_enables();
// The name a mission script of the catalogue slot has (false when the slot holds none).
bool camp_script_name(int32_t slot, char* out, size_t out_size);
// The clock text of show_clock_text: %d or %02d take the minutes, then the seconds of the
// clock (ticks); %% is a '%'; nothing else is a format.
void camp_format_clock(const char* format, int32_t clock, char* out, size_t size);

// Ends the flying mission unwon with its debriefing, which waits for the player's key
// (nothing when a debriefing already shows).
void camp_end_unwon(CampEndReason reason);
// The world's level-lost call: the level result becomes lost, and the mission ends lost a
// little later, once the player has seen the craft go.
void camp_level_lost();
// Counts down a due end after the player's craft was destroyed (every frame, game ticks).
void camp_lost_step(int32_t ticks);
// The mission is ending: its end view or its debriefing shows (no other end is taken).
bool camp_mission_ending();
// Counts the mission-end view down (every frame, game ticks): the debriefing follows it.
// True when the view showed in this frame (it may have given way to the debriefing now):
// what the player pressed meanwhile was pressed over the end view.
bool camp_end_view_step(int32_t ticks);
// The mission-end view put up for its time, or taken down: the player's controls go off
// with it and come back with its end. Taking it down (at the debriefing, the mission's
// end and the next one's start) also empties g_camp_failure_text.
void camp_end_view_start();
void camp_end_view_clear();
// Counts the debriefing's hold down (every frame, game ticks) while its page is whole;
// true once the page takes its key.
bool camp_debrief_step(int32_t ticks);

// Fills the game's hook entries of the campaign and installs the mission-over commands.
void camp_register_hooks();
void camp_register_commands();
