// Objectives: the table loaded from a text, its setters and queries, the current
// objective, the objectives panel and the debriefing page.
#include "flow/objectives.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app.h"
#include "app/dbg.h"
#include "flow/campaign.h"
#include "flow/game.h"
#include "gfx/font.h"
#include "gfx/line.h"
#include "gfx/raster.h"
#include "gfx/text.h"
#include "combat/fire.h"
#include "combat/stats.h"
#include "script/commands.h"
#include "script/hooks.h"
#include "script/sym.h"
#include "ui/widget.h"
#include "world/hooks.h"
#include "world/obj.h"
#include "world/step.h"
#include "flow/tbox.h"

// Only the first g_objective_count entries are live. Everything here works with the index in this
// table, while scripts name an objective by its id, which goal_find turns into an index.
Objective g_objectives[GOAL_MAX];
int16_t g_objective_count;
// An index into g_objectives, not an id; -1 means that none has been picked since the last
// goal_clear.
int16_t g_current_objective = -1;
// Stays 255 until the first objective is completed; a failed one leaves it alone. It chooses
// between the two announcement texts in goal_announce_current.
uint8_t g_objectives_untouched = 255;
uint8_t g_goal_blink;

// The kinds in the order of the craft classes that the scripts give (the class set-up
// table, flow/spawn.cpp): a kill of a class_9 craft, a carrier, is listed as a carrier.
const char* const k_goal_kind_names[GOAL_KINDS] = {
    "Fighters",  "Interceptors", "Bombers",  "Scouts",   "Freighters",   "Tankers",
    "Shuttles",  "Liners",       "Cruisers", "Carriers", "Stations",     "Drones",
    "Derelicts", "Torpedoes",    "Buoys",    "Gunships", "Patrol craft", "Transports",
};
// Indexed directly by Objective::state in debrief_draw, so the order must follow the values of the
// state constants.
const char* const k_goal_state_words[3] = {"Open", "Failed", "Completed"};

namespace {
int32_t s_blink_ticks;
// Either character ends an id, and only the first one on a line counts: "3:Meet at 10:00" gives id
// 3 and the text "Meet at 10:00".
const char k_separators[] = ":|";

// Built-in texts of the slots that scripts may load others into.
struct SlotText {
  int32_t slot;
  const char* text;
};
constexpr SlotText k_slot_texts[] = {
    {93, "Current objective: %s"},
    {94, "Your first objective: %s"},
    {200, "Debriefing: %s"},
    {202, "Objectives"},
    {203, "Enemy craft destroyed"},
    {204, "Friendly craft lost"},
    {205, "Gun hits"},
    {206, "Missile hits"},
    {207, "Mission score"},
    {208, "Mission accomplished"},
    {209, "Mission failed"},
    {210, "Click or press a key to go on"},
    {211, "Time bonus"},
    {212, "The mission is over"},
    {213, "Your craft was destroyed"},
    {214, "You ended the flight"},
    {215, "The mission has a fault and cannot be flown"},
};
const char* const k_panel_title = "Objectives";
const char* const k_panel_hint = "Esc or F4: fly on";

// Checks against the table's size, not the loaded count, so the setters below also accept a slot
// that holds no loaded objective.
bool valid(int32_t index) { return index >= 0 && index < GOAL_MAX; }
}  // namespace

// A text loaded by a script wins over the built-in one. An unknown slot gives an empty string and
// not null, so callers can draw or format the result without a check.
const char* goal_text_slot(int32_t slot) {
  if (const char* t = scr_text_slot(slot)) return t;
  for (const SlotText& s : k_slot_texts)
    if (s.slot == slot) return s.text;
  return "";
}

// Expands the format by hand, because it may come from a script's text slot and must not reach
// printf. Only the first %s takes the argument and %% gives one percent sign; anything else, such
// as %d or a second %s, is copied as it stands. Null strings count as empty.
void goal_format(char* out, int32_t size, const char* format, const char* argument) {
  if (size <= 0) return;
  int32_t n = 0;
  bool used = false;
  auto put = [&](char c) {
    // The last byte is kept for the terminator, and what does not fit is dropped: "Debriefing: %s"
    // with "Alpha" in 16 bytes gives "Debriefing: Alp".
    if (n < size - 1) out[n++] = c;
  };
  for (const char* f = format ? format : ""; *f; f++) {
    if (f[0] == '%' && f[1] == '%') {
      put('%');
      f++;
    } else if (f[0] == '%' && f[1] == 's' && !used) {
      for (const char* a = argument ? argument : ""; *a; a++) put(*a);
      used = true;
      f++;
    } else {
      put(*f);
    }
  }
  out[n] = '\0';
}

void mission_stats(MissionStats* out) {
  // One loop fills both the kind and the class arrays, and debrief_draw labels them with
  // k_goal_kind_names, so the two counts must agree.
  static_assert(GOAL_KINDS == STATS_CLASSES);
  for (int32_t c = 0; c < STATS_CLASSES; c++) {
    out->enemy_kills[c] = g_kills_by_class[c];
    out->enemy_points[c] = g_score_by_class[c];
    out->friendly_kills[c] = g_friendly_kills_by_class[c];
    out->friendly_points[c] = g_friendly_penalty_by_class[c];
  }
  // Index 0 is guns and 1 is missiles; debrief_draw relies on this order when it adds the index to
  // text slot 205.
  out->shots[0] = g_gun_shots, out->shots[1] = g_missile_shots;
  out->hits[0] = g_gun_hits, out->hits[1] = g_missile_hits;
}

void goal_clear() {
  for (Objective& o : g_objectives) {
    o.text[0] = '\0';
    o.points = GOAL_DEFAULT_POINTS;
  }
  g_objective_count = 0;
  g_objectives_untouched = 255;
  g_current_objective = -1;
}

// Reads one objective a line, as "id:text", "id|text" or the text alone. A null text returns false
// and leaves the old table in place; an empty one clears it and returns true. Faulty lines are
// reported and skipped without failing the load.
bool goal_load(const char* text, const char* file_name) {
  if (!text) return false;
  goal_clear();
  if (!file_name) file_name = "objectives";
  // Wider than the stored id so that it can step past INT32_MAX: after a line with id 2147483647,
  // a line without an id is refused instead of wrapping round.
  int64_t next_id = 1;
  int32_t count = 0, line_number = 0;
  for (const char* p = text; *p && count <= GOAL_MAX;) {
    const char* end = strchr(p, '\n');
    size_t len = end ? (size_t)(end - p) : strlen(p);
    const char* after = end ? end + 1 : p + len;
    line_number++;
    // Drops the carriage return of a CRLF line end, which would otherwise count towards the length
    // and end up in the text.
    if (len > 0 && p[len - 1] == '\r') len--;
    // Tested before the line is parsed, so the message appears only if a further line follows a
    // full table.
    if (count == GOAL_MAX) {
      dbg_printf("%s:%d: only %d objectives are read; the rest is left out", file_name, (int)line_number, GOAL_MAX);
      break;
    }
    // The limit covers the whole line, with its id and separator, because the cut comes before the
    // split.
    if (len > (size_t)GOAL_TEXT_MAX) {
      dbg_printf("%s:%d: the objective is longer than %d characters; it is cut", file_name, (int)line_number,
                 GOAL_TEXT_MAX);
      len = GOAL_TEXT_MAX;
    }
    char line[GOAL_TEXT_MAX + 1];
    memcpy(line, p, len);
    line[len] = '\0';
    // Moves on before any check below can skip the line; a continue without this would read the
    // same line for ever.
    p = after;
    const char* body = line;
    int64_t id = next_id;
    size_t cut = strcspn(line, k_separators);
    // A separator anywhere makes the part before it an id, so a plain text such as "Escort: the
    // liner" is skipped. A line with no separator takes next_id, and so does a blank one, which
    // becomes an objective with an empty text.
    if (line[cut]) {
      // An id the scripts cannot name, or a line without its text, is an authoring
      // mistake: taking it would shift the ids of the objectives after it.
      char* stop = nullptr;
      errno = 0;
      // The digit test refuses the leading spaces and signs that strtoll would accept. Comparing
      // stop with the separator's place then refuses trailing characters, as in "12x:".
      long long v = isdigit((unsigned char)line[0]) ? strtoll(line, &stop, 10) : 0;
      if (!stop || stop != line + cut || errno == ERANGE || v < 1 || v > INT32_MAX) {
        dbg_printf("%s:%d: \"%.*s\" is no objective id from 1 to %d; the line is skipped", file_name, (int)line_number,
                   (int)(cut < 20 ? cut : 20), line, (int)INT32_MAX);
        continue;
      }
      id = v;
      body = line + cut + 1;
      if (!*body) {
        dbg_printf("%s:%d: objective %d has no text; the line is skipped", file_name, (int)line_number, (int)id);
        continue;
      }
    } else if (id > INT32_MAX) {
      dbg_printf("%s:%d: no id is left for the objective; the line is skipped", file_name, (int)line_number);
      continue;
    }
    // Only a written id can clash, since next_id stays above every id taken so far.
    if (goal_find((int32_t)id) >= 0) {
      dbg_printf("%s:%d: objective id %d is given twice; the line is skipped", file_name, (int)line_number, (int)id);
      continue;
    }
    // Automatic ids go on from the highest one: after "5:a" and "2:b", a line without an id gets
    // 6.
    if (id >= next_id) next_id = id + 1;
    Objective& o = g_objectives[count];
    snprintf(o.text, sizeof o.text, "%s", body);
    o.id = (int32_t)id;
    o.shown = 255;
    o.state = GOAL_STATE_OPEN;
    // The count grows with each entry because goal_find looks no further than it; the duplicate
    // check above needs the objectives already read from this text.
    g_objective_count = (int16_t)++count;
  }
  g_objective_count = (int16_t)count;
  return true;
}

// The one place where a completed objective's points enter the mission score, so goal_set_points
// must come before completion to have an effect on it.
void goal_set_state(int32_t index, int32_t state) {
  if (!valid(index)) return;
  // Keeps only the low eight bits, read as signed: 255 is stored as -1 and 258 as 2. The tests
  // below use the stored value.
  g_objectives[index].state = (int16_t)(int8_t)state;
  if (g_objectives[index].state == GOAL_STATE_COMPLETED) {
    g_mission_score += g_objectives[index].points;
    g_objectives_untouched = 0;
  }
  // The timer holds the time limit of the current objective, set by goal_pick_current, so a change
  // of that objective's state ends it.
  if (index == g_current_objective) g_objective_idle_timer = 0;
}

// Hidden objectives keep their open state. Going through goal_set_state also stops the timer if
// the current objective is among those failed.
void goal_fail_open() {
  for (int32_t i = 0; i < g_objective_count; i++)
    if (g_objectives[i].shown && g_objectives[i].state == GOAL_STATE_OPEN) goal_set_state(i, GOAL_STATE_FAILED);
}

bool goal_has_state(int32_t index, int32_t state) { return valid(index) && g_objectives[index].state == state; }

// A hidden objective is passed over by goal_pick_current and goal_fail_open, and left out of the
// panel and the debriefing, but its state can still be set and queried.
void goal_show(int32_t index, uint8_t shown) {
  if (valid(index)) g_objectives[index].shown = shown;
}

void goal_set_points(int32_t index, int32_t points) {
  if (valid(index)) g_objectives[index].points = points;
}

void goal_set_time(int32_t index, int32_t seconds) {
  if (!valid(index)) return;
  // Stored in hundredths of a second: 90 seconds become 9000. The product is made in 64 bits and
  // then clamped to 0 and INT32_MAX, so 21474837 seconds or more give the maximum instead of
  // overflowing.
  int64_t ticks = (int64_t)seconds * 100;
  if (ticks > INT32_MAX) ticks = INT32_MAX;
  if (ticks < 0) ticks = 0;
  g_objectives[index].time_limit = (int32_t)ticks;
}

// Returns the index, or -1 if no loaded objective has the id; the setters and goal_has_state turn
// -1 away, so the result can be passed straight on.
int32_t goal_find(int32_t id) {
  for (int32_t i = 0; i < g_objective_count; i++)
    if (g_objectives[i].id == id) return i;
  return -1;
}

// Takes the first objective in table order that is shown and open. If there is none, the current
// index keeps its value.
void goal_pick_current() {
  for (int32_t i = 0; i < g_objective_count; i++) {
    const Objective& o = g_objectives[i];
    if (!o.shown || o.state != GOAL_STATE_OPEN) continue;
    // The timer starts only when the choice changes; restarting it on each call would keep the
    // limit from running out.
    if (i != g_current_objective) {
      g_current_objective = (int16_t)i;
      g_objective_idle_timer = o.time_limit;
    }
    return;
  }
}

void goal_announce_current() {
  goal_pick_current();
  if (g_current_objective < 0) return;
  char text[GOAL_TEXT_MAX + 256];
  goal_format(text, (int32_t)sizeof text, goal_text_slot(g_objectives_untouched ? 94 : 93),
              g_objectives[g_current_objective].text);
  tbox_show(text, 1);
}

// ---- The objectives panel -------------------------------------------------------------------

void goal_panel_draw(Widget* widget) {
  // Runs before the layout check, so the blink keeps its pace even when nothing can be drawn.
  s_blink_ticks += g_frame_ticks;
  if (s_blink_ticks > GOAL_BLINK_TICKS) {
    g_goal_blink = g_goal_blink ? 0 : 255;
    s_blink_ticks = 0;
  }
  int16_t x0, y0;
  if (!ui_layout(widget, &x0, &y0) || !g_back_buffer || !g_font_text) return;
  const ClipRect screen = ui_screen_clip();
  const ClipRect& r = widget->rect;
  const int16_t x1 = r.right;
  ui_fill(&screen, 0, (int16_t)(r.left + 1), (int16_t)(r.top + 1), (int16_t)(r.right - 1), (int16_t)(r.bottom - 1));
  const int32_t L = g_font_text->line_height;
  // Side of the state box in front of each row, a little smaller than the line but at least 5
  // pixels.
  const int32_t b = L > 7 ? L - 2 : 5;
  ui_line(&screen, (int16_t)(x0 + 10), (int16_t)(y0 + 50), (int16_t)(x1 - 10), (int16_t)(y0 + 51), 166);
  ClipRect clip;
  if (!ui_widget_in_clip(&screen, widget, &clip)) return;
  // The two extra fonts are optional and fall back to the main one, which the check above has made
  // sure of.
  const Font* f2 = g_font_text2 ? g_font_text2 : g_font_text;
  const Font* f3 = g_font_text3 ? g_font_text3 : g_font_text;
  int16_t tx = (int16_t)(x0 + 2 * L + 12), ty = (int16_t)(y0 + L + 20);
  text_draw_wrapped(g_back_buffer, &tx, &ty, k_panel_title, f2, &clip);
  // The world waits while the panel shows: the title's line says how to go on.
  int16_t hw = 0, hh = 0;
  text_measure(k_panel_hint, g_font_text, &hw, &hh);
  int16_t hx = (int16_t)(x1 - 10 - hw), hy = (int16_t)(y0 + L + 20);
  // The hint is set against the right edge, but on a narrow panel it is pushed right to stay one
  // line height clear of tx, where the title's drawing left off.
  if (hx < tx + L) hx = (int16_t)(tx + L);
  text_draw_wrapped(g_back_buffer, &hx, &hy, k_panel_hint, g_font_text, &clip);
  // The shown rows are counted first because the gap between them depends on their number.
  int32_t n = 0;
  for (int32_t i = 0; i < g_objective_count; i++)
    if (g_objectives[i].shown) n++;
  if (n == 0) return;
  int32_t gap = 1;
  if (n > 1) {
    // Spreads the rows over the height left below the heading, with at most two line heights
    // between them. With h 400 and L 12, five rows give 265 / 4 = 66, cut to 24, while twenty give
    // 85 / 19 = 4. A single row is kept out, as it would divide by zero.
    gap = (widget->h - 75 - L * n) / (n - 1);
    if (gap > 2 * L) gap = 2 * L;
  }
  const int32_t x = x0 + 2 * L + 15;
  int32_t y = y0 + L + 65;
  const Font* font = g_font_text2 ? g_font_text2 : g_font_text;
  uint8_t colour = 159;
  bool first_open = true;
  for (int32_t i = 0; i < g_objective_count; i++) {
    const Objective& o = g_objectives[i];
    if (!o.shown) continue;
    switch (o.state) {
      case GOAL_STATE_OPEN:
        font = f2;
        colour = 159;
        // The first open row is the current objective, the same choice goal_pick_current makes, so
        // drawing the panel also updates the index. Only this row blinks.
        if (first_open) {
          g_current_objective = (int16_t)i;
          colour = g_goal_blink ? 159 : 151;
          first_open = false;
        }
        break;
      case GOAL_STATE_FAILED:
        font = f3;
        colour = 57;
        break;
      case GOAL_STATE_COMPLETED:
        font = g_font_text;
        colour = 88;
        break;
      default: break;  // the previous row's look (the first row: an open one's)
    }
    ui_draw_frame(g_back_buffer, 95, (int16_t)x, (int16_t)(y - b), (int16_t)(x + b), (int16_t)y);
    ClipRect row = clip;
    // Moves the clip's left edge to where the text starts, which keeps the text out of the box's
    // column, but never beyond the widget's own clip.
    row.left = (int16_t)(x + 2 * L) > clip.left ? (int16_t)(x + 2 * L) : clip.left;
    int16_t px = (int16_t)(x + 2 * L), py = (int16_t)y;
    if (row.left < row.right) text_draw_wrapped(g_back_buffer, &px, &py, o.text, font, &row);
    ui_fill(&screen, colour, (int16_t)(x + 1), (int16_t)(y - b + 1), (int16_t)(x + b - 1), (int16_t)(y - 1));
    y += L + gap;
  }
}

// ---- The debriefing page --------------------------------------------------------------------

namespace {
// Where the page is being written: the origin and width are fixed, and y moves down as rows are
// added. The clip is borrowed and must outlive the pen.
struct Pen {
  const ClipRect* clip;
  int16_t x0, y0, w;
  int32_t y;
};
// Draws from copies of the position, so the pen stays put and several columns can share a row; the
// caller moves y.
void text_at(const Pen& pen, int32_t column, const char* text, const Font* font) {
  int16_t x = (int16_t)(pen.x0 + column), y = (int16_t)pen.y;
  text_draw_wrapped(g_back_buffer, &x, &y, text, font, pen.clip);
}
// Takes its own y so that the closing line can be placed from the bottom of the page, whatever the
// pen has reached.
void centred(const Pen& pen, int32_t y, const char* text, const Font* font) {
  int16_t w = 0, h = 0;
  text_measure(text, font, &w, &h);
  int16_t x = (int16_t)(pen.x0 + (pen.w - w) / 2), yy = (int16_t)y;
  text_draw_wrapped(g_back_buffer, &x, &yy, text, font, pen.clip);
}
void number_at(const Pen& pen, int32_t column, int32_t value) {
  char text[16];
  snprintf(text, sizeof text, "%d", (int)value);
  text_at(pen, column, text, g_font_text);
}

// Pixel offsets from the page's left edge, shared by all the tables so that their columns line up.
constexpr int32_t COL_HEADING = 20, COL_TEXT = 36, COL_KIND = 320, COL_COUNT = 420, COL_POINTS = 570;

// Rows of kills by kind; the pen ends below them.
void kill_rows(Pen& pen, int32_t slot, const int32_t* kills, const int32_t* points, int32_t line) {
  int32_t sum = 0;
  for (int32_t k = 0; k < GOAL_KINDS; k++) sum += kills[k];
  if (sum <= 0) return;
  text_at(pen, COL_HEADING, goal_text_slot(slot), g_font_text);
  for (int32_t k = 0; k < GOAL_KINDS; k++) {
    if (kills[k] <= 0) continue;
    text_at(pen, COL_KIND, k_goal_kind_names[k], g_font_text);
    number_at(pen, COL_COUNT, kills[k]);
    number_at(pen, COL_POINTS, points[k]);
    pen.y += line;
  }
  pen.y += line;
}
}  // namespace

void debrief_draw(Widget* widget) {
  int16_t x0, y0;
  if (!ui_layout(widget, &x0, &y0) || !g_back_buffer || !g_font_text) return;
  const ClipRect screen = ui_screen_clip();
  ClipRect clip;
  if (!ui_widget_in_clip(&screen, widget, &clip)) return;
  // The row height follows the capital A plus 8 pixels, or the font's line height if it has no
  // such glyph.
  const Picture* a = g_font_text->glyphs['A'];
  const int32_t line = (a ? a->height : g_font_text->line_height) + 8;
  const Font* f2 = g_font_text2 ? g_font_text2 : g_font_text;
  Pen pen{&clip, x0, y0, widget->w, y0 + 2 * line};
  // The page that waits for the player after the mission is the whole page, not its closing line.
  const bool closing = g_presentation_state == 2 && !g_debrief_waiting;
  // While the message box over its head still says how the mission went (the result's
  // text), the waiting page leaves its title and result to the box, and its key waits.
  const bool boxed = g_debrief_waiting && g_tbox_active;
  // A closing page in release mode shows nothing but its last line.
  if (!(closing && g_release_mode)) {
    if (closing || boxed) {
      // The same four lines that the title, result and reason take in the other branch, so the
      // tables below do not jump when the message box goes away.
      pen.y += 4 * line;
    } else {
      char title[256];
      // The catalogue names missions by number; g_current_mission is the catalogue slot
      // the front end launched (the special mission's is 99), or the number itself when
      // the mission was started by its script's name.
      const int32_t number = g_scr_hooks.mission_number ? g_scr_hooks.mission_number() : 0;
      const char* name = camp_mission_name(number > 0 ? number : g_current_mission);
      goal_format(title, (int32_t)sizeof title, goal_text_slot(200), name ? name : "");
      centred(pen, pen.y, title, g_font_text);
      pen.y += 2 * line;
      int16_t code = 0;
      uint8_t won = 0;
      camp_mission_result(&code, &won);
      // Accomplished in the highlight colour; failed in the plain text's, never in the
      // green that reads as success.
      centred(pen, pen.y, goal_text_slot(won ? 208 : 209), won ? f2 : g_font_text);
      pen.y += line;
      // Why a lost mission was lost, on the line below: the reason its script gave (the
      // text of its result code), else how the game ended it.
      const int32_t reason = won                                      ? 0
                             : g_camp_end_reason == CAMP_END_FAULT    ? 215
                             : g_camp_failure_text[0]                 ? -1
                             : g_player_lost                          ? 213
                             : g_camp_end_reason == CAMP_END_BY_PILOT ? 214
                                                                      : 0;
      if (reason) centred(pen, pen.y, reason < 0 ? g_camp_failure_text : goal_text_slot(reason), g_font_text);
      pen.y += line;
    }
    if (g_camp_end_reason == CAMP_END_FAULT) {
      // The author's report, wrapped inside the page's margins.
      ClipRect report = clip;
      report.left = (int16_t)(x0 + COL_HEADING), report.right = (int16_t)(x0 + widget->w - COL_HEADING);
      int16_t x = report.left, y = (int16_t)(pen.y + line);
      text_draw_wrapped(g_back_buffer, &x, &y, g_camp_fault, f2, &report);
      // The drawing moves y on with the wrapped text, so the tables start below the report however
      // long it is.
      pen.y = y + line;
    } else if (g_objective_count > 0) {
      text_at(pen, COL_HEADING, goal_text_slot(202), g_font_text);
      pen.y += line;
      const char* word = k_goal_state_words[0];
      for (int32_t i = 0; i < g_objective_count; i++) {
        const Objective& o = g_objectives[i];
        if (!o.shown) continue;
        // The range test guards the array index; a state outside it repeats the word of the row
        // before, as the panel repeats the look.
        if (o.state >= GOAL_STATE_OPEN && o.state <= GOAL_STATE_COMPLETED) word = k_goal_state_words[o.state];
        text_at(pen, COL_TEXT, o.text, g_font_text);
        text_at(pen, COL_COUNT, word, g_font_text);
        number_at(pen, COL_POINTS, o.state == GOAL_STATE_COMPLETED ? o.points : 0);
        pen.y += line;
      }
    }
    pen.y += line;
    if (g_par_time != 0) {
      text_at(pen, COL_HEADING, goal_text_slot(211), g_font_text);
      // Pays for each whole second left under par: par 30000 and clock 12500 leave 175 seconds,
      // which at a rate of 2 give 350. A late finish comes out negative and is shown as 0. This
      // row only displays the bonus and does not add it to the score.
      int32_t bonus = (int32_t)(((int64_t)g_par_time - g_mission_clock) / 100 * g_time_bonus_rate);
      number_at(pen, COL_POINTS, bonus < 0 ? 0 : bonus);
      pen.y += line;
    }
    MissionStats stats{};
    mission_stats(&stats);
    kill_rows(pen, 203, stats.enemy_kills, stats.enemy_points, line);
    kill_rows(pen, 204, stats.friendly_kills, stats.friendly_points, line);
    for (int32_t k = 0; k < 2; k++) {
      // A weapon that was never fired gets no row, which also avoids dividing by zero.
      if (stats.shots[k] == 0) continue;
      text_at(pen, COL_HEADING, goal_text_slot(205 + k), g_font_text);
      char ratio[32];
      snprintf(ratio, sizeof ratio, "%.0f%%", (double)stats.hits[k] * GOAL_RATIO_FACTOR / stats.shots[k]);
      text_at(pen, COL_COUNT, ratio, g_font_text);
      pen.y += 2 * line;
    }
    text_at(pen, COL_HEADING, goal_text_slot(207), g_font_text);
    number_at(pen, COL_POINTS, g_mission_score);
  }
  // The closing line: what dismisses a page that waits for the player, once it can be.
  const bool over = boxed || (!g_debrief_waiting && (g_player_lost || closing));
  centred(pen, y0 + widget->h - 2 * line, goal_text_slot(over ? 212 : 210), g_font_text);
  ui_repaint(widget);
}

// Must run before scripts, the world or the interface use these hooks, since they reach the
// objectives through them.
void goal_register_hooks() {
  g_scr_hooks.goal_find = goal_find;
  g_scr_hooks.goal_has_state = goal_has_state;
  g_world_hooks.goal_pick_current = goal_pick_current;
  g_ui_hooks.debrief_draw = [] {
    // The debriefing is drawn into the main view, and nothing happens while that widget does not
    // exist.
    if (g_main_view_widget) debrief_draw(g_main_view_widget);
  };
}
