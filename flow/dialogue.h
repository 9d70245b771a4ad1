// Dialogues: radio conversations compiled from dialogue texts into node graphs and played
// line by line in the game frame, several at once; and the pending replies with the
// reply panel's widget procedures.
//
// Dialogue text:
//   <W=Wing B=Boss>                    the header: up to four speakers, a letter and a
//                                      name (letters, at most 39); P is always the player
//   ( W:Pirate ahead. Orders?          the body: the outermost group; a line is a letter,
//     (P:[W+]{Attack!}Attack him! =1 ) ':' and its text up to the next marker
//     (P:[W+]{Hold}Hold position. =2 ) consecutive options in parentheses form a choice
//     B:You will not pass! )           =N or *N hands N to the script
// Markers: ( ) & = * and a letter with ':' at the start of a word. A player line may carry
// [letters - +]: the last letter is the speaker answered, '-' lets the option stay
// unchosen, '+' ends the choice when chosen; {text} is the short text of the reply list.
// '&' separates elements (two runs of options so make two choices).
//
// A text that breaks these rules (unbalanced parentheses, more than four speakers or a
// name too long, a choice of more than five options, options nested deeper than 16, an
// option that does not begin with a line, a line longer than 1,000 characters, text
// outside a line) is refused whole, named with its file and line; no dialogue starts.
//
// Values reach the script through the dialogue's result variable; a dialogue started by
// load_resource has none of its own, and uses the integer variable k_dialogue_result_name
// when the script declares one.
#pragma once

#include <cstdint>

struct ResourceEntry;
struct WorldObject;
struct Widget;

constexpr int32_t DIALOGUE_SPEAKERS = 5;  // the player and four more
constexpr int32_t DIALOGUE_NAME_SIZE = 40;
constexpr int32_t DIALOGUE_OPTIONS_MAX = 5;
constexpr int32_t DIALOGUE_DEPTH_MAX = 16;
constexpr int32_t DIALOGUE_LINE_MAX = 1000;
constexpr int32_t DIALOGUE_PREFIX_SIZE = 128;
constexpr int32_t REPLY_NAMES_MAX = 10;
constexpr int32_t REPLY_ROW_HEIGHT = 14;

enum DialogueFlags : uint32_t {
  DLG_PLAYER = 0x02,
  DLG_STRUCTURAL = 0x04,
  DLG_END = 0x20,
  DLG_VALUE = 0x40,
  DLG_CHOICE_START = 0x01 << 8,
  DLG_CHOICE_JOIN = 0x02 << 8,
  DLG_CHOSEN = 0x04 << 8,
  DLG_MAY_STAY = 0x10 << 8,
  DLG_ENDS_CHOICE = 0x20 << 8,
};
enum DialogueState : uint32_t {
  DLG_WAITING = 1,  // for the player's reply
  DLG_PLAYING = 2,  // a line is playing
};

struct DialogueNode {
  DialogueNode* next;
  DialogueNode* alternative;
  int16_t speaker;
  int16_t spare;
  const char* text;  // in the dialogue's buffer
  int16_t length;
  const char* short_text;
  uint8_t addressee;
  ResourceEntry* voice;  // RES_SOUND, or null
  uint32_t flags;        // DialogueFlags
  int32_t value;
  DialogueNode* all_next;  // every node of the dialogue, for freeing each once
};

struct Dialogue {
  uint32_t state;  // DialogueState bits
  Dialogue* next;
  DialogueNode* current;
  DialogueNode* root;
  char names[DIALOGUE_SPEAKERS][DIALOGUE_NAME_SIZE];
  char letters[DIALOGUE_SPEAKERS];
  uint8_t speaker_count;
  WorldObject* owner;
  int32_t line_timer;
  int32_t* result;
  const void* key;
  DialogueNode* end;
  DialogueNode* nodes;  // the allocation chain
  char* buffer;         // the texts the nodes point into
};

struct DialogueReply {
  intptr_t spare;
  DialogueReply* next;
  DialogueNode* option;
  Dialogue* dialogue;
  const char* name;
};

extern Dialogue* g_dialogues;
extern char g_voice_prefix[DIALOGUE_PREFIX_SIZE];
extern int16_t g_dialogue_line_counter;
extern ResourceEntry* g_voice_sample;
extern WorldObject* g_speaking_object;
extern DialogueReply* g_dialogue_replies;
extern uint8_t g_reply_name_mode;
extern const char* g_reply_addressee;
extern DialogueReply* g_reply_options[DIALOGUE_OPTIONS_MAX];
extern int16_t g_reply_option_count;
extern uint8_t g_reply_name_row;
extern int32_t g_reply_hover;
extern int16_t* g_reply_list_repaint;

extern const char* const k_dialogue_player_name;
extern const char* const k_dialogue_voice_directory;  // when no script set one
extern const char* const k_dialogue_result_name;
extern const char* const k_reply_prompt;

void dialogue_init();
// Starts the dialogue of a loaded text; false when it was refused.
bool dialogue_start(ResourceEntry* entry, int32_t* result, const void* key, WorldObject* owner);
// Compiles a text (file_name for messages) and appends the dialogue; its root, or null
// after a message when the text is refused.
DialogueNode* dialogue_compile(const char* text, const char* file_name, int32_t* result, const void* key,
                               WorldObject* owner);
void dialogue_update_all();
bool dialogue_is_running(const void* key);
void dialogue_stop_for_object(WorldObject* owner);
void dialogue_stop_all();
Dialogue* dialogue_remove(Dialogue* dialogue);
void dialogue_free(Dialogue* dialogue);
// The display time of a text when it has no voice: the message box's estimate.
int32_t dialogue_text_time(const char* text);

void dialogue_add_reply(Dialogue* dialogue, DialogueNode* option);
void dialogue_clear_replies();
void dialogue_collect_replies(const char* name);
// Drops the pending replies of one dialogue from the reply list (it points into its graph).
void dialogue_drop_replies(Dialogue* dialogue);
void dialogue_replies_draw(Widget* widget);
void dialogue_replies_click(Widget* widget);
void dialogue_replies_hover(Widget* widget);
void dialogue_replies_leave(Widget* widget);
void dialogue_reply_pick(Widget* widget);
// Plays a line or a picked option: voice or text time, the event log, the comms panel.
void dialogue_play_line(Dialogue* dialogue, DialogueNode* node);

// Fills the hooks of the script and the world that reach the dialogues.
void dialogue_register_hooks();
