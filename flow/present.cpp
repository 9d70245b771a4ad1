// The presentation commands: sounds, movies, texts, spoken lines and paged blocks.
#include "flow/present.h"

#include <cstring>

#include "app/app.h"
#include "app/dbg.h"
#include "audio/movie.h"
#include "audio/sound.h"
#include "display/display.h"
#include "flow/game.h"
#include "flow/htext.h"
#include "flow/screens.h"
#include "flow/switches.h"
#include "flow/tbox.h"
#include "gfx/picture.h"
#include "gfx/raster.h"
#include "res/file.h"
#include "res/res.h"
#include "script/commands.h"
#include "script/hooks.h"
#include "script/interp.h"
#include "script/readers.h"
#include "script/scr.h"
#include "script/triggers.h"
#include "ui/widget.h"
#include "world/obj.h"
#include "cockpit/hud.h"
#include "cockpit/player.h"

uint8_t g_pres_seen[4];
ScriptCell* g_pres_pages[PRES_PAGES];
uint8_t g_pres_prompt;
const Palette* g_pres_palette;
uint8_t g_pres_first_request;
uint8_t g_line_pending;
MovieHandle* g_wmovie;

const char* const k_pres_screen = k_shell_screen_names[SHELL_FLIGHT_COCKPIT];

static_assert(sizeof g_pres_seen == SCR_BLOCKS);

namespace {
constexpr int32_t START_DELAY_TICKS = 10;
constexpr int16_t FLIGHT_STATE_PRESENTATION = 1;

void run_timer_down() {
  if (g_tbox_voice_time > 0) g_tbox_voice_time -= g_frame_ticks;
}

bool movie_frames_left() { return movie_windowed_live(g_wmovie) && g_wmovie->frame_num < g_wmovie->frames; }

void close_page_movie() {
  movie_close_windowed(g_wmovie);
  g_wmovie = nullptr;
  g_htext_movie_shown = 0;  // the slot held a page's movie, or none
}

// The cell after the running block's end mark (its return), null when the block has none.
ScriptCell* block_end_cell() {
  int32_t i = g_scr_block_index;
  return i >= 0 && i < SCR_BLOCKS ? g_scr_block_resumes[i] : nullptr;
}

// A skip request inside a block: the box is cleared and the run goes on at the block's end.
bool skipped(ScrExec* x) {
  if (!g_pres_skip) return false;
  ScriptCell* end = block_end_cell();
  if (!end) return false;
  tbox_clear();
  x->cursor = end;
  return true;
}

// The page mark of page k, or of the nearest earlier page that has run; null when none.
ScriptCell* page_cell(int32_t k) {
  for (int32_t i = k < 0 ? 0 : k; i >= 0; i--)
    if (g_pres_pages[i]) return g_pres_pages[i];
  return nullptr;
}

void go_back(ScrExec* x, int32_t page) {
  g_tbox_voice_time = 0;
  g_pres_back = 0;
  if (ScriptCell* c = page_cell(page)) x->cursor = c;
}

// The cell after the rest of the instruction's line: its line marker.
ScriptCell* line_end(ScriptCell* c) {
  while (c->code != TOK_LINE && c->code != TOK_END) c++;
  return c;
}

void restore_palette() {
  if (!g_pres_palette) return;
  g_palette = const_cast<Palette*>(g_pres_palette);
  display_update_palette(g_palette);
}

// ---- Sounds and movies ----

SoundSlot* sound_of(ResourceEntry* e) {
  if (!e || e->type != RES_SOUND) return nullptr;
  return static_cast<SoundSlot*>(res_get_data(e));
}

// 244 play_sound R [volume] [frequency] [pan]
void cmd_play_sound(ScrExec* x) {
  ResourceEntry* e = scr_arg_resource(&x->cursor, SCR_TYPE_RESOURCE);
  int32_t a = scr_trunc(scr_arg_opt_number(&x->cursor));
  int32_t b = scr_trunc(scr_arg_opt_number(&x->cursor));
  int32_t c = scr_trunc(scr_arg_opt_number(&x->cursor));
  if (SoundSlot* s = sound_of(e)) {
    s->volume = a;
    snd_play(s, a, b, c, 0);
  }
}

// 245 attach_sound O R: a looping sound the world's placement sets the volume of.
void cmd_attach_sound(ScrExec* x) {
  WorldObject* o = scr_arg_object(&x->cursor);
  ResourceEntry* e = scr_arg_resource(&x->cursor, SCR_TYPE_RESOURCE);
  SoundSlot* s = sound_of(e);
  if (!s || !s->data) return;
  if (o && o->controller) o->controller->sound = s;
  snd_play(s, SND_SILENT, 0, 0, 1);
}

// 498 play_movie "name" | R
void cmd_play_movie(ScrExec* x) {
  ScriptCell* c = x->cursor;
  const char* name = nullptr;
  if (c->code == TOK_LITERAL && c->aux == SCR_LIT_STRING) {
    name = scr_arg_text(&x->cursor);
  } else if (ResourceEntry* e = scr_arg_resource(&x->cursor, SCR_TYPE_RESOURCE)) {
    name = e->name;
  }
  if (movie_play_muted(name)) {
    g_start_delay = START_DELAY_TICKS;
    g_movie_mode = 255;
  } else {
    g_movie_mode = 0;
  }
}

// 499 play_video_file "file"
// The name is a game path like every file a script names (separators, the case of each
// component), and one that leaves the data and player folders stops the run.
void cmd_play_video_file(ScrExec* x) {
  ScriptCell* at = x->cursor;
  const char* name = scr_arg_text(&x->cursor);
  char path[FILE_HOST_PATH_MAX];
  if (!file_host_path(name ? name : "", path, sizeof path)) {
    scr_host_path(name ? name : "", path, sizeof path, at);  // names the line and stops the run
    return;
  }
  if (g_back_buffer) gfx_clear(g_back_buffer, 0);
  display_present();
  display_lock();
  ui_invalidate_all();
  if (video_window_play(path) == 0) g_movie_mode = 255;
}

// 323 show_text "text"
void cmd_show_text(ScrExec* x) {
  const char* text = scr_arg_text(&x->cursor);
  if (g_opt_text_at_once) tbox_show(text, 1);
}

// ---- Spoken lines ----

// 234 say_line, 235 say_line_b: R [names]
void cmd_say_line(ScrExec* x) {
  if (g_opt_skip_presentation) {
    x->cursor = line_end(x->cursor);
    return;
  }
  if (g_msgbox_open) {
    if (!g_pres_next && (!tbox_fully_typed() || g_tbox_voice_time > 0)) {
      run_timer_down();
      scr_yield_at(x, x->ip);
      return;
    }
    ScriptCell* at = x->cursor;
    ResourceEntry* e = scr_arg_resource(&x->cursor, SCR_TYPE_RESOURCE);
    const char* key = at->code == TOK_NAME ? ((const ScriptSymbol*)at->value)->name : nullptr;
    dialogue_say(e, nullptr, key, nullptr);
    x->cursor = line_end(x->cursor);
    return;
  }
  if (g_line_pending) {
    // The line started in the frame before: the rest of the instruction is passed over.
    x->cursor = line_end(x->cursor);
    g_line_pending = 0;
    return;
  }
  ScriptCell* at = x->cursor;
  ResourceEntry* e = scr_arg_resource(&x->cursor, SCR_TYPE_RESOURCE);
  const char* key = at->code == TOK_NAME ? ((const ScriptSymbol*)at->value)->name : nullptr;
  int32_t* parameter = nullptr;
  WorldObject* speaker = nullptr;
  bool cancelled = false;
  while (ScriptSymbol* s = scr_arg_opt_data(&x->cursor)) {
    if (s->type == SCR_TYPE_INT) {
      parameter = reinterpret_cast<int32_t*>(s->value);
    } else {
      speaker = scr_symbol_object(s);
      if (!speaker) cancelled = true;
    }
  }
  if (cancelled || !dialogue_say(e, parameter, key, speaker)) return;
  g_line_pending = 255;
  scr_yield_at(x, x->ip);
}

// ---- Blocks ----

int32_t block_of_start(const ScriptCell* ip) {
  for (int32_t i = 0; i < SCR_BLOCKS; i++)
    if (g_scr_block_starts[i] == ip) return i;
  return -1;
}

// 497 request_block [n]
void cmd_request_block(ScrExec* x) {
  ScriptCell* at = x->cursor;
  float n = scr_arg_opt_number(&x->cursor);
  if (!(n >= 0.0f && n < (float)SCR_BLOCKS))
    scr_run_error(SCR_STOP_NO_OPERAND, at, "block %g does not exist (blocks 0 to %d)", (double)n, SCR_BLOCKS - 1);
  g_scr_block_index = (int16_t)n;
  if (g_opt_no_block_requests) return;
  if (!g_pres_first_request) {
    g_pres_first_request = 255;
    scr_yield_at(x, x->ip);
    return;
  }
  if (pres_request_block(g_scr_block_index)) scr_yield_at(x, x->cursor);
}

// 328 block_start
void cmd_block_start(ScrExec* x) {
  int32_t i = block_of_start(x->ip);
  if (i < 0) return;
  if (!g_pres_seen[i]) {
    g_pres_seen[i] = 255;
  } else if (g_scr_block_marks[i]) {
    x->cursor = g_scr_block_marks[i];
  }
}

// 329 block_resume
void cmd_block_resume(ScrExec*) { g_tbox_voice_time = 0; }

// 330 page N
void cmd_page(ScrExec* x) {
  if (skipped(x)) return;
  ScriptCell* at = x->cursor;
  int32_t p = scr_arg_int_in(&x->cursor, 0, PRES_PAGES - 1, "page");
  (void)at;
  g_pres_page = p;
  g_pres_pages[p] = x->ip;
  g_pres_prompt = 0;
  // The player's next request ends the page's time too, and its voice with it.
  if (g_pres_next && g_tbox_voice_time > 0) {
    g_tbox_voice_time = 0;
    snd_release_oneoff();
  }
  if (!g_message_waiting && g_tbox_voice_time <= 0 && (g_pres_next || pres_page_finished())) {
    if (g_pres_next && movie_windowed_live(g_wmovie)) {
      close_page_movie();
    }
    g_pres_next = 0;
  } else {
    scr_yield_at(x, x->ip);
    if (tbox_fully_typed() && g_movie_ops == &k_movie_dd_ops) g_pres_prompt = 255;
  }
  if (g_pres_back)
    go_back(x, p - 2);
  else
    run_timer_down();
}

// 331 page_movie R [start] [hold]
void cmd_page_movie(ScrExec* x) {
  if (skipped(x)) return;
  if (movie_frames_left()) {
    scr_yield_at(x, x->ip);
    return;
  }
  ResourceEntry* e = scr_arg_resource(&x->cursor, SCR_TYPE_RESOURCE);
  int32_t start = scr_trunc(scr_arg_opt_number(&x->cursor));
  int32_t hold = scr_trunc(scr_arg_opt_number(&x->cursor));
  if (hold <= 0) hold = -1;
  if (start <= 0 && movie_windowed_live(g_wmovie)) close_page_movie();
  if (!e) return;
  if (start > INT16_MAX) start = INT16_MAX;
  if (hold > INT16_MAX) hold = INT16_MAX;
  movie_open_windowed(&g_wmovie, e->name, (int16_t)start, (int16_t)hold, 0, 0);
}

// 332 page_hold
void cmd_page_hold(ScrExec* x) {
  if (!g_opt_presentation_timer) {
    g_tbox_voice_time += PRES_HOLD_TICKS;
    return;
  }
  if (g_pres_back) return;
  if (g_tbox_voice_time > 0) {
    run_timer_down();
    scr_yield_at(x, x->ip);
    return;
  }
  if (g_pres_next) return;
  if (pres_page_finished()) {
    g_message_waiting = 255;
    return;
  }
  scr_yield_at(x, x->ip);
}

// 333 wait_text, 334 wait_page_movie
void cmd_wait_page(ScrExec* x) {
  if (skipped(x)) return;
  if (!g_pres_next && !g_pres_back) {
    bool waiting = x->ip->code == OP_WAIT_TEXT ? g_tbox_voice_time > 0 || !tbox_fully_typed() : movie_frames_left();
    if (waiting) {
      run_timer_down();
      scr_yield_at(x, x->ip);
      return;
    }
  }
  g_pres_next = 255;
}

// 335 block_end
void cmd_block_end(ScrExec* x) {
  if (skipped(x)) return;
  // A back request ends the wait as well: it is served below.
  if (!g_pres_next && !g_pres_back && !pres_page_finished()) {
    run_timer_down();
    scr_yield_at(x, x->ip);
    return;
  }
  close_page_movie();
  g_pres_next = 0;
  if (g_pres_back) {
    // The last page shows: back goes to the page before it.
    go_back(x, g_pres_page - 1);
    return;
  }
  g_msgbox_open = 0;
  g_msgbox_closed_ticks = g_time_ticks;
  // The objectives follow a block that ran to its end (a skipped one goes straight on);
  // the world waits under them until the player closes the panel (Esc, its key or lamp).
  g_objectives_panel_open = 255;
  g_freeze_world = 0;
  tbox_clear();
  restore_palette();
  snd_resume_all();
  ui_invalidate_all();
  run_timer_down();
}

void reset_state() {
  memset(g_pres_seen, 0, sizeof g_pres_seen);
  memset(g_pres_pages, 0, sizeof g_pres_pages);
  g_pres_prompt = 0;
  g_pres_first_request = 0;
  g_line_pending = 0;
  // The palette a request saved is a resource of the level that goes: a block the cockpit
  // calls again in the next level with no request of its own puts back none.
  g_pres_palette = nullptr;
  close_page_movie();
}
}  // namespace

bool pres_page_finished() { return g_tbox_voice_time <= 0 && tbox_fully_typed() && !movie_frames_left(); }

bool pres_request_block(int32_t block) {
  if (block < 0 || block >= SCR_BLOCKS || !g_scr_block_starts[block] || g_msgbox_open) return false;
  g_scr_block_index = (int16_t)block;
  htext_close_movie();  // the block's page movies take the windowed movie slot
  g_pres_palette = g_palette;
  screen_switch(k_pres_screen);
  g_flight_screen_state = FLIGHT_STATE_PRESENTATION;
  g_scr_block_request = 255;
  return true;
}

void scr_stop_presentation() {
  g_pres_skip = 255;
  if (g_msgbox_open) g_msgbox_closed_ticks = g_time_ticks;
  g_msgbox_open = g_message_waiting = g_pres_next = g_pres_back = g_freeze_world = 0;
  g_pres_page = 0;
  close_page_movie();
  tbox_clear();
  snd_release_oneoff();
  restore_palette();
  snd_resume_all();
  ui_invalidate_all();
}

void pres_paint_page_movie(Widget* widget) {
  int16_t x, y;
  if (!ui_layout(widget, &x, &y)) return;
  // Only while a movie plays: the widgets under it show again when it is gone.
  static Widget* s_showing;
  // A movie in a hypertext page is stepped where the page shows it.
  if (movie_windowed_live(g_wmovie) && !g_htext_movie_shown) {
    movie_step_windowed(g_wmovie, &widget->rect);
    s_showing = widget;
  } else if (s_showing == widget) {
    s_showing = nullptr;
    ui_invalidate_below(widget);
  }
  ui_repaint(widget);
}

void pres_register_commands() {
  scr_set_command(OP_PLAY_SOUND, cmd_play_sound);
  scr_set_command(OP_ATTACH_SOUND, cmd_attach_sound);
  scr_set_command(OP_PLAY_MOVIE, cmd_play_movie);
  scr_set_command(OP_PLAY_VIDEO_FILE, cmd_play_video_file);
  scr_set_command(OP_SHOW_TEXT, cmd_show_text);
  scr_set_command(OP_SAY_LINE, cmd_say_line);
  scr_set_command(OP_SAY_LINE_B, cmd_say_line);
  scr_set_command(OP_REQUEST_BLOCK, cmd_request_block);
  scr_set_command(OP_BLOCK_START, cmd_block_start);
  scr_set_command(OP_BLOCK_RESUME, cmd_block_resume);
  scr_set_command(OP_PAGE, cmd_page);
  scr_set_command(OP_PAGE_MOVIE, cmd_page_movie);
  scr_set_command(OP_PAGE_HOLD, cmd_page_hold);
  scr_set_command(OP_WAIT_TEXT, cmd_wait_page);
  scr_set_command(OP_WAIT_PAGE_MOVIE, cmd_wait_page);
  scr_set_command(OP_BLOCK_END, cmd_block_end);
  static bool s_reset_registered;
  if (!s_reset_registered) s_reset_registered = scr_register_reset(reset_state);
}

void pres_register_hooks() {}
