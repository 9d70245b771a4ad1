// The dialogue compiler and sequencer.
#include "flow/dialogue.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app.h"
#include "app/dbg.h"
#include "audio/sound.h"
#include "flow/game.h"
#include "flow/log.h"
#include "res/file.h"
#include "res/res.h"
#include "script/commands.h"
#include "script/hooks.h"
#include "script/readers.h"
#include "script/sym.h"
#include "world/hooks.h"
#include "flow/tbox.h"
#include "cockpit/comms.h"

// Compiles a dialogue text in one forward pass into a graph of nodes, then walks that graph a
// little each game frame. dialogue_start sets the voice prefix and line counter, which the
// compiler reads for each line, and a finished dialogue joins the g_dialogues list. From there
// dialogue_update_all runs the line timers and steps each dialogue that is neither playing a line
// nor waiting for a reply. A choice is a loop in the graph: its options lead back to its start
// node, where the step decides whether to offer the rest or move on. Pending replies point into
// the graph, so removing a dialogue drops them before its nodes are freed.
Dialogue* g_dialogues;
// Written by dialogue_start and read by parse_line; an empty prefix turns the search for voice
// clips off.
char g_voice_prefix[DIALOGUE_PREFIX_SIZE];
int16_t g_dialogue_line_counter;
// The voice clip started last, by whichever dialogue; kept so that the next clip can stop it
// first. It stays set after the clip has run out.
ResourceEntry* g_voice_sample;
WorldObject* g_speaking_object;

const char* const k_dialogue_player_name = "You";
const char* const k_dialogue_voice_directory = "voice";
const char* const k_dialogue_result_name = "dialogue_result";

namespace {
// With the directory "voice", the folder code "01" and the base name "meet" the prefix is
// voice\01meet, and the clip of the first line is voice\01meet_00.wav.
const char* const k_voice_prefix_format = "%s\\%.2s%s";  // directory, folder code, base name
const char* const k_voice_clip_format = "%s_%02d.wav";   // prefix, line number
constexpr const char* NAME_SEPARATOR = " - ";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The state of one compilation. The text is read through pos and is not changed; buf is the buffer
// owned by the dialogue, of which used bytes are filled. It is sized before parsing and never
// moved, since nodes keep pointers into it.
struct Parser {
  const char* src;
  size_t len;
  size_t pos;
  const char* file;
  Dialogue* d;
  char* buf;
  size_t cap, used;
  bool failed;
};

int32_t line_at(const Parser& p, size_t at) {
  int32_t line = 1;
  for (size_t i = 0; i < at && i < p.len; i++)
    if (p.src[i] == '\n') line++;
  return line;
}

// Returns false so that a caller can report and leave in one statement; callers that return a node
// add ", nullptr". Only the first failure is printed, so an outer level that fails as a result
// adds no second message.
bool fail(Parser& p, size_t at, const char* what) {
  if (!p.failed) dbg_printf("%s:%d: %s; the dialogue is refused", p.file, (int)line_at(p, at), what);
  p.failed = true;
  return false;
}

// The node joins the allocation chain at once, before it is linked into the graph, so a refusal at
// any later point still frees it. calloc leaves next and alternative null.
DialogueNode* new_node(Parser& p, uint32_t flags) {
  DialogueNode* n = static_cast<DialogueNode*>(calloc(1, sizeof(DialogueNode)));
  if (!n) {
    fail(p, p.pos, "out of memory");
    return nullptr;
  }
  n->flags = flags;
  n->all_next = p.d->nodes;
  p.d->nodes = n;
  return n;
}

// Appends bytes and a NUL to the buffer; the text's start.
char* put_text(Parser& p, const char* a, size_t na, const char* b, size_t nb) {
  if (p.used + na + nb + 1 > p.cap) {
    fail(p, p.pos, "the dialogue's texts do not fit");
    return nullptr;
  }
  char* at = p.buf + p.used;
  memcpy(at, a, na);
  memcpy(at + na, b, nb);
  at[na + nb] = '\0';
  // Line breaks and tabs become spaces one for one, so a line wrapped in the source reads as one
  // and its length does not change.
  for (size_t i = 0; i < na + nb; i++)
    if (at[i] == '\r' || at[i] == '\n' || at[i] == '\t') at[i] = ' ';
  p.used += na + nb + 1;
  return at;
}

int32_t speaker_of(const Dialogue* d, char letter) {
  for (int32_t i = 0; i < d->speaker_count; i++)
    if (d->letters[i] == letter) return i;
  return -1;
}

bool has_text(const char* s) {
  for (; s && *s; s++)
    if (!is_blank(*s)) return true;
  return false;
}

// A letter with ':' counts only at the start of a word: "Ready: go" stays text, as 'y' follows a
// letter, but "Plan B: go" is cut before the B, whether or not the header declares that letter.
bool is_marker(const Parser& p, size_t i) {
  char c = p.src[i];
  if (c == '(' || c == ')' || c == '&' || c == '=' || c == '*') return true;
  if (isalpha((unsigned char)c) && i + 1 < p.len && p.src[i + 1] == ':')
    return i == 0 || is_blank(p.src[i - 1]) || strchr("()&", p.src[i - 1]) != nullptr;
  return false;
}

// The player takes slot 0 before the header is read, so "P=" in a header is refused as a letter
// given twice.
bool parse_header(Parser& p) {
  Dialogue* d = p.d;
  d->letters[0] = 'P';
  snprintf(d->names[0], sizeof d->names[0], "%s", k_dialogue_player_name);
  d->speaker_count = 1;
  const char* close = static_cast<const char*>(memchr(p.src, '>', p.len));
  if (!close) return fail(p, 0, "the header of speakers is not closed with '>'");
  size_t end = (size_t)(close - p.src);
  for (size_t i = 1; i < end; i++) {
    // The '>' found is the first in the whole text, so a '(' before it means that the header ran
    // on into the body.
    if (p.src[i] == '(') return fail(p, i, "a '(' inside the header of speakers");
    if (p.src[i] != '=') continue;
    char letter = p.src[i - 1];
    if (i < 2 || !isalpha((unsigned char)letter)) return fail(p, i, "a speaker needs a letter before '='");
    if (speaker_of(d, letter) >= 0) return fail(p, i, "a speaker letter is given twice (P is the player's)");
    if (d->speaker_count >= DIALOGUE_SPEAKERS) return fail(p, i, "more than four speakers");
    // The name ends at the first character that is not a letter, digit or underscore: "W=Red Wing"
    // names the speaker "Red", and the scan goes on to the next '='.
    size_t n = 0;
    while (i + 1 + n < end && (isalnum((unsigned char)p.src[i + 1 + n]) || p.src[i + 1 + n] == '_')) n++;
    if (n == 0) return fail(p, i, "a speaker without a name");
    if (n >= (size_t)DIALOGUE_NAME_SIZE) return fail(p, i, "a speaker's name is longer than 39 characters");
    int32_t s = d->speaker_count++;
    d->letters[s] = letter;
    memcpy(d->names[s], p.src + i + 1, n);
    d->names[s][n] = '\0';
  }
  p.pos = end + 1;
  return true;
}

// Expects pos at a letter whose ':' parse_group has already checked. The node comes back with no
// link to the graph; parse_group hangs it on. Null means that a message has been given.
DialogueNode* parse_line(Parser& p) {
  Dialogue* d = p.d;
  const size_t start = p.pos;
  const char letter = p.src[p.pos];
  p.pos += 2;
  int32_t speaker = speaker_of(d, letter);
  bool player = letter == 'P';
  uint32_t flags = player ? (uint32_t)DLG_PLAYER : 0u;
  int32_t addressee = -1;
  if (p.pos < p.len && p.src[p.pos] == '[') {
    // When several letters stand in the brackets the last one sets the addressee. Spaces and tabs
    // are passed over, but a line break is refused, which catches a bracket left open at the end
    // of its line.
    for (p.pos++; p.pos < p.len && p.src[p.pos] != ']'; p.pos++) {
      char c = p.src[p.pos];
      if (c == '-')
        flags |= DLG_MAY_STAY;
      else if (c == '+')
        flags |= DLG_ENDS_CHOICE;
      else if (isalpha((unsigned char)c))
        addressee = speaker_of(d, c);
      else if (!is_blank(c) || c == '\n')
        return fail(p, p.pos, "only letters, '-' and '+' may stand in a line's square brackets"), nullptr;
    }
    if (p.pos >= p.len) return fail(p, start, "a '[' is not closed with ']'"), nullptr;
    p.pos++;
  }
  while (p.pos < p.len && p.src[p.pos] == ' ') p.pos++;
  const char* brace = nullptr;
  size_t brace_len = 0;
  // The short text runs to the next '}' whatever stands between, so markers such as '=' or '(' are
  // plain text inside braces.
  if (p.pos < p.len && p.src[p.pos] == '{') {
    brace = p.src + p.pos + 1;
    const char* close = static_cast<const char*>(memchr(brace, '}', p.len - p.pos - 1));
    if (!close) return fail(p, p.pos, "a '{' is not closed with '}'"), nullptr;
    brace_len = (size_t)(close - brace);
    // The 2 is for the braces themselves: "{Hold}" moves pos on by 4 + 2 = 6.
    p.pos += brace_len + 2;
  }
  while (p.pos < p.len && is_blank(p.src[p.pos])) p.pos++;
  size_t text_at = p.pos;
  while (p.pos < p.len && !is_marker(p, p.pos)) p.pos++;
  // Trailing blanks come off the length alone; pos stays at the marker, where parse_group goes on.
  size_t text_len = p.pos - text_at;
  while (text_len > 0 && is_blank(p.src[text_at + text_len - 1])) text_len--;
  // This limit also keeps the stored length within int16_t, as a name and separator add at most 39
  // + 3 characters.
  if (text_len > (size_t)DIALOGUE_LINE_MAX || brace_len > (size_t)DIALOGUE_LINE_MAX)
    return fail(p, start, "a line is longer than 1,000 characters"), nullptr;
  char prefix[DIALOGUE_NAME_SIZE + 4] = "";
  if (speaker >= 0) snprintf(prefix, sizeof prefix, "%s%s", d->names[speaker], NAME_SEPARATOR);
  DialogueNode* n = new_node(p, flags);
  if (!n) return nullptr;
  n->speaker = (int16_t)(speaker < 0 ? 0 : speaker);
  n->text = put_text(p, prefix, strlen(prefix), p.src + text_at, text_len);
  // Without braces the reply list shows the line itself, but without the speaker's name that text
  // carries.
  n->short_text = brace ? put_text(p, brace, brace_len, "", 0) : put_text(p, p.src + text_at, text_len, "", 0);
  if (!n->text || !n->short_text) return nullptr;
  n->length = (int16_t)strlen(n->text);
  // Without a letter the player answers the first other speaker.
  n->addressee = (uint8_t)(addressee >= 0 ? addressee : (d->speaker_count > 1 ? 1 : 0));
  // The voice clip of the line, when its file exists.
  char clip[RES_NAME_SIZE];
  if (snprintf(clip, sizeof clip, k_voice_clip_format, g_voice_prefix, (int)g_dialogue_line_counter) <
          (int)sizeof clip &&
      g_voice_prefix[0] && file_exists(clip)) {
    ResourceEntry* e = res_load(clip, RES_SOUND);
    if (e && e->data) {
      static_cast<SoundSlot*>(e->data)->level = 255;
      n->voice = e;
    }
  }
  // Counts lines with and without a clip, so the clip numbers follow the order of lines in the
  // text and a missing recording does not shift the later ones.
  g_dialogue_line_counter++;
  return n;
}

// Parses the group whose '(' has been read, up to its ')'; gives its first node and the
// slot where what follows hangs on.
bool parse_group(Parser& p, int32_t depth, DialogueNode** first_out, DialogueNode*** tail_out) {
  const size_t open_at = p.pos - 1;
  DialogueNode* first = nullptr;
  // Points at the link that the next element is to be written into, so appending needs no search
  // for the last node.
  DialogueNode** tail = &first;
  DialogueNode* choice = nullptr;
  DialogueNode* last_option = nullptr;
  int32_t options = 0;
  // Ends an open run of options. For "W:Hi (P:A) (P:B) W:Bye" the line Hi leads to the choice
  // start, whose next is A; A's alternative is B, B's is the join, and the join's next is Bye. It
  // is called before everything but another '(', which is what makes consecutive options one
  // choice.
  auto close_choice = [&]() -> bool {
    if (!choice) return true;
    DialogueNode* join = new_node(p, DLG_STRUCTURAL | DLG_CHOICE_JOIN);
    if (!join) return false;
    last_option->alternative = join;
    tail = &join->next;
    choice = nullptr;
    return true;
  };
  for (;;) {
    while (p.pos < p.len && is_blank(p.src[p.pos])) p.pos++;
    if (p.pos >= p.len) return fail(p, open_at, "a '(' is not closed with ')'");
    const char c = p.src[p.pos];
    if (c == ')') {
      p.pos++;
      if (!close_choice()) return false;
      break;
    }
    if (c == '(') {
      size_t at = p.pos++;
      // The body is depth 0, so sixteen levels of options pass and the seventeenth is refused;
      // this also bounds the recursion.
      if (depth + 1 > DIALOGUE_DEPTH_MAX) return fail(p, at, "options are nested deeper than 16");
      if (!choice) {
        choice = new_node(p, DLG_STRUCTURAL | DLG_CHOICE_START);
        if (!choice) return false;
        *tail = choice;
        options = 0;
        last_option = nullptr;
      }
      if (++options > DIALOGUE_OPTIONS_MAX) return fail(p, at, "a choice of more than five options");
      DialogueNode* option = nullptr;
      // Receives the link after the option's last element. It is pointed back at the choice start,
      // so that once the option's lines have played the choice is judged again.
      DialogueNode** option_tail = nullptr;
      if (!parse_group(p, depth + 1, &option, &option_tail)) return false;
      // The first node of an option holds its reply text, its flags and the link to the next
      // option, so an empty group, a value or a nested choice cannot stand there.
      if (!option || (option->flags & (DLG_STRUCTURAL | DLG_VALUE)))
        return fail(p, at, "an option must begin with a line");
      if (last_option)
        last_option->alternative = option;
      else
        choice->next = option;
      *option_tail = choice;
      last_option = option;
      continue;
    }
    if (!close_choice()) return false;
    // The '&' needs no node: the open choice has just been closed above, which is its whole
    // effect.
    if (c == '&') {
      p.pos++;
    } else if (c == '=' || c == '*') {
      size_t at = p.pos++;
      char* stop = nullptr;
      errno = 0;
      // The first character is tested because strtol would skip blanks and take a '+'; here "= 1"
      // and "=+1" are refused.
      long v = p.pos < p.len && (isdigit((unsigned char)p.src[p.pos]) || p.src[p.pos] == '-')
                   ? strtol(p.src + p.pos, &stop, 10)
                   : 0;
      // A '-' without digits leaves stop at the start. Both range tests are needed: a 64-bit long
      // holds numbers beyond int32_t without ERANGE, while a 32-bit one reports them only through
      // it.
      if (!stop || stop == p.src + p.pos || v < INT32_MIN || v > INT32_MAX || errno == ERANGE)
        return fail(p, at, "a value needs a whole number after '=' or '*'");
      p.pos = (size_t)(stop - p.src);
      DialogueNode* n = new_node(p, DLG_VALUE);
      if (!n) return false;
      n->value = (int32_t)v;
      *tail = n;
      tail = &n->next;
    } else if (isalpha((unsigned char)c) && p.pos + 1 < p.len && p.src[p.pos + 1] == ':') {
      const size_t line_at = p.pos;
      DialogueNode* n = parse_line(p);
      if (!n) return false;
      // The first line of an option is the reply the player picks from the list: one
      // without text would be an empty row there.
      if (depth > 0 && !first && !has_text(n->short_text))
        return fail(p, line_at, "a reply has no text (none after the ':' and none in braces)");
      *tail = n;
      tail = &n->next;
    } else {
      return fail(p, p.pos, "text outside a line (a line begins with a speaker's letter and ':')");
    }
  }
  *first_out = first;
  *tail_out = tail;
  return true;
}

// Goes along the allocation chain, not the graph, as options lead back to their choice and a walk
// by next would meet nodes already freed. The voice entries are not released here.
void free_nodes(Dialogue* d) {
  for (DialogueNode* n = d->nodes; n;) {
    DialogueNode* next = n->all_next;
    free(n);
    n = next;
  }
  d->nodes = nullptr;
  free(d->buffer);
  d->buffer = nullptr;
}

// State 2 is set when a line of another speaker than the player starts, and 1 when a line's time
// is over.
void set_speech_state(int32_t state) { g_comms_speech_state = state; }
void select_speaker(const char* name) { comms_select_speaker(name); }

// A step: false to go on stepping.
bool dialogue_step(Dialogue* d) {
  // True ends this frame's stepping: a line has started, replies are awaited, a choice has just
  // been left or the end is reached. Values and plain structural nodes give false, so they take no
  // time.
  DialogueNode* n = d->current;
  if (!n || n == d->end) return true;
  if (n->flags & DLG_CHOICE_START) {
    DialogueNode* join = nullptr;
    bool any_chosen = false, ends = false, all_may_stay = true;
    for (DialogueNode* o = n->next; o; o = o->alternative) {
      if (o->flags & DLG_CHOICE_JOIN) {
        join = o;
        break;
      }
      if (o->flags & DLG_CHOSEN) {
        any_chosen = true;
        if (o->flags & DLG_ENDS_CHOICE) ends = true;
      } else if (!(o->flags & DLG_MAY_STAY)) {
        all_may_stay = false;
      }
    }
    if (!join) {  // cannot happen with a compiled graph; leave the dialogue rather than hang
      d->current = d->end;
      return true;
    }
    // With options A [+], B and C [-], picking A ends the choice at once. Picking B does not,
    // because A is neither chosen nor marked '-', so A and C are offered again. A choice whose
    // options are all marked '-' is still offered once, as something must have been chosen.
    if (ends || (any_chosen && all_may_stay)) {
      d->current = join->next;
      return true;
    }
    for (DialogueNode* o = n->next; o != join; o = o->alternative)
      if (!(o->flags & DLG_CHOSEN)) dialogue_add_reply(d, o);
    // current stays on the choice start while the dialogue waits.
    d->state |= DLG_WAITING;
    return true;
  }
  if (n->flags & DLG_VALUE) {
    // The result may be null, when the script declares no variable for it; the value is then
    // dropped and the dialogue goes on.
    if (d->result) *d->result = n->value;
    d->current = n->next;
    return false;
  }
  // The root and the joins pass here. The choice start carries this flag too, so it has to be
  // tested earlier.
  if (n->flags & DLG_STRUCTURAL) {
    d->current = n->next;
    return false;
  }
  if (!(n->flags & DLG_PLAYER)) set_speech_state(2);
  dialogue_play_line(d, n);
  // Moves on while the line is still playing; DLG_PLAYING holds the next step back. During the
  // last line current can therefore already be the end.
  d->current = n->next;
  return true;
}
}  // namespace

int32_t dialogue_text_time(const char* text) { return tbox_estimate_time(text, nullptr); }

void dialogue_play_line(Dialogue* d, DialogueNode* n) {
  g_speaking_object = d->owner;
  select_speaker(d->names[n->speaker < d->speaker_count ? n->speaker : 0]);
  log_text(g_mission_clock, n->text);
  int64_t duration = 0;
  SoundSlot* slot = n->voice ? static_cast<SoundSlot*>(n->voice->data) : nullptr;
  if (slot && slot->byte_rate > 0) {
    // One voice sounds at a time, across all dialogues.
    if (g_voice_sample && g_voice_sample->data) snd_stop(static_cast<SoundSlot*>(g_voice_sample->data));
    snd_play(slot, 0, 0, 0, 0);
    g_voice_sample = n->voice;
    // A clip of 44,100 bytes at 22,050 bytes a second gives 200, and the pause after it makes 300.
    // The product is taken in 64 bits so that a long clip does not overflow.
    duration = (int64_t)slot->size * 100 / slot->byte_rate + 100;
  } else {
    duration = dialogue_text_time(n->text);
  }
  // A duration beyond what the line timer holds is held at its top rather than wrapped.
  if (duration > INT16_MAX) duration = INT16_MAX;
  // The update clears DLG_PLAYING only while counting down a timer above zero, so a line of
  // duration 0 would hold its dialogue for good.
  if (duration < 1) duration = 1;
  d->line_timer = (int32_t)duration;
  g_speech_countdown = (int32_t)duration;
  d->state |= DLG_PLAYING;
}

void dialogue_init() {
  // Called with the world's lists: anything left is freed (its voice is no longer playing).
  g_voice_sample = nullptr;
  dialogue_stop_all();
}

DialogueNode* dialogue_compile(const char* text, const char* file_name, int32_t* result, const void* key,
                               WorldObject* owner) {
  if (!text) return nullptr;
  Dialogue* d = static_cast<Dialogue*>(calloc(1, sizeof(Dialogue)));
  if (!d) return nullptr;
  Parser p{};
  p.src = text;
  p.len = strlen(text);
  p.file = file_name ? file_name : "dialogue";
  p.d = d;
  size_t colons = 0;
  for (size_t i = 0; i < p.len; i++) colons += text[i] == ':';
  // Each line stores its text at most twice, hence 2 * len. The allowance for each colon is 48
  // bytes, which covers a name of 39, the separator of 3 and two NULs, 44 in all.
  p.cap = 2 * p.len + (colons + 1) * (DIALOGUE_NAME_SIZE + 8) + 16;
  p.buf = d->buffer = static_cast<char*>(malloc(p.cap));
  bool ok = p.buf && p.len > 0 && text[0] == '<';
  if (!ok && p.buf) fail(p, 0, "a dialogue text begins with '<'");
  ok = ok && parse_header(p);
  if (ok) {
    const char* open = static_cast<const char*>(memchr(text + p.pos, '(', p.len - p.pos));
    if (!open)
      ok = fail(p, p.pos, "the dialogue has no body in parentheses");
    else
      p.pos = (size_t)(open - text) + 1;
  }
  DialogueNode* root = ok ? new_node(p, DLG_STRUCTURAL) : nullptr;
  DialogueNode* first = nullptr;
  DialogueNode** tail = nullptr;
  ok = root && parse_group(p, 0, &first, &tail);
  if (ok) {
    while (p.pos < p.len && (is_blank(text[p.pos]) || text[p.pos] == '\0')) p.pos++;
    if (p.pos < p.len) ok = fail(p, p.pos, "text after the dialogue's closing ')' (are the parentheses balanced?)");
  }
  DialogueNode* end = ok ? new_node(p, DLG_STRUCTURAL | DLG_END) : nullptr;
  if (!ok || !end) {
    // The dialogue is not on the list yet, so the update never sees a refused one.
    free_nodes(d);
    free(d);
    return nullptr;
  }
  root->next = first;
  *tail = end;
  d->root = d->current = root;
  d->end = end;
  d->result = result;
  d->key = key;
  d->owner = owner;
  // Added at the end, so dialogues are stepped in the order they were started.
  Dialogue** at = &g_dialogues;
  while (*at) at = &(*at)->next;
  *at = d;
  return root;
}

bool dialogue_start(ResourceEntry* entry, int32_t* result, const void* key, WorldObject* owner) {
  if (!entry || !entry->data) return false;
  // The counter and the prefix must be set before dialogue_compile, because clips are looked up
  // while the lines are parsed.
  g_dialogue_line_counter = 0;
  // The voice prefix: the voice folder, the last two characters of the dialogue's folder,
  // and its name without the extension.
  const char* name = entry->name;
  const char* slash = strrchr(name, '\\');
  if (const char* s = strrchr(name, '/'); s && (!slash || s > slash)) slash = s;
  const char* base = slash ? slash + 1 : name;
  char folder[3] = "";
  // For missions\m01\meet.txt this takes "01"; with fewer than two characters before the slash the
  // code stays empty.
  if (slash && slash - name >= 2) memcpy(folder, slash - 2, 2), folder[2] = '\0';
  char stem[RES_NAME_SIZE];
  snprintf(stem, sizeof stem, "%s", base);
  if (char* dot = strrchr(stem, '.')) *dot = '\0';
  const char* dir = g_voice_directory[0] ? g_voice_directory : k_dialogue_voice_directory;
  size_t dl = strlen(dir);
  char dir_trim[SCR_DIRECTORY_SIZE];
  // Drops one closing separator, since the prefix format puts in its own.
  snprintf(dir_trim, sizeof dir_trim, "%.*s",
           (int)(dl > 0 && (dir[dl - 1] == '\\' || dir[dl - 1] == '/') ? dl - 1 : dl), dir);
  if (snprintf(g_voice_prefix, sizeof g_voice_prefix, k_voice_prefix_format, dir_trim, folder, stem) >=
      (int)sizeof g_voice_prefix)
    g_voice_prefix[0] = '\0';  // no clip name fits: the lines are timed by their texts
  if (!result) {
    ScriptSymbol* sym = scr_find_symbol(k_dialogue_result_name);
    if (sym) result = static_cast<int32_t*>(scr_symbol_own_int(sym));
  }
  return dialogue_compile(static_cast<const char*>(entry->data), entry->name, result, key, owner) != nullptr;
}

void dialogue_update_all() {
  for (Dialogue* d = g_dialogues; d;) {
    // The timer runs before the step, so a line that ends in this frame lets the next one start in
    // the same call.
    if (d->line_timer > 0) {
      d->line_timer -= g_frame_ticks;
      if (d->line_timer <= 0) {
        d->line_timer = 0;
        d->state &= ~(uint32_t)DLG_PLAYING;
        set_speech_state(1);
      }
    }
    if (d->current != d->end && !(d->state & (DLG_WAITING | DLG_PLAYING))) {
      while (!dialogue_step(d) && d->current != d->end) {
      }
    }
    // Removal waits for the last line to finish. dialogue_remove frees d and gives the one after
    // it, so d must not be read afterwards.
    if (!(d->state & DLG_PLAYING) && d->current == d->end)
      d = dialogue_remove(d);
    else
      d = d->next;
  }
}

// A null key asks whether any dialogue at all is running.
bool dialogue_is_running(const void* key) {
  for (const Dialogue* d = g_dialogues; d; d = d->next)
    if (!key || d->key == key) return true;
  return false;
}

void dialogue_stop_for_object(WorldObject* owner) {
  // Dialogues started by the script have a null owner, so without this test a null argument would
  // stop all of them.
  if (!owner) return;
  for (Dialogue* d = g_dialogues; d;) d = d->owner == owner ? dialogue_remove(d) : d->next;
}

// Does not take the dialogue off the list; dialogue_remove does that first.
void dialogue_free(Dialogue* d) {
  if (!d) return;
  if (g_speaking_object && g_speaking_object == d->owner) g_speaking_object = nullptr;
  free_nodes(d);
  free(d);
}

void dialogue_drop_replies(Dialogue* d) {
  for (DialogueReply** r = &g_dialogue_replies; *r;) {
    if ((*r)->dialogue == d) {
      DialogueReply* gone = *r;
      *r = gone->next;
      free(gone);
    } else {
      r = &(*r)->next;
    }
  }
}

Dialogue* dialogue_remove(Dialogue* d) {
  Dialogue** at = &g_dialogues;
  while (*at && *at != d) at = &(*at)->next;
  if (!*at) return nullptr;
  *at = d->next;
  // Its pending replies go with it: they point into its graph.
  dialogue_drop_replies(d);
  // The options on show may include replies that were just freed, so they are gathered again for
  // the same addressee.
  if (g_reply_addressee) dialogue_collect_replies(g_reply_addressee);
  Dialogue* next = d->next;
  dialogue_free(d);
  return next;
}

void dialogue_stop_all() {
  while (g_dialogues) dialogue_remove(g_dialogues);
  dialogue_clear_replies();
  // These pointed at replies that have just been cleared.
  for (DialogueReply*& o : g_reply_options) o = nullptr;
  g_reply_option_count = 0;
  if (g_voice_sample && g_voice_sample->data) snd_stop(static_cast<SoundSlot*>(g_voice_sample->data));
  g_voice_sample = nullptr;
  g_speaking_object = nullptr;
  g_reply_hover = -1;
}

void dialogue_register_hooks() {
  g_scr_hooks.dialogue_is_running = dialogue_is_running;
  g_scr_hooks.dialogue_stop_all = dialogue_stop_all;
  // The script's two integers are not used. The null result makes dialogue_start look up the
  // script's named variable, and a refusal is not passed back.
  g_scr_hooks.dialogue_start = [](void* entry, int32_t, const void* key, int32_t) {
    dialogue_start(static_cast<ResourceEntry*>(entry), nullptr, key, nullptr);
  };
  g_world_hooks.dialogue_init = dialogue_init;
  g_world_hooks.dialogue_stop_for_object = dialogue_stop_for_object;
}
