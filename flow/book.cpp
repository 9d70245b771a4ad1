// The manual: twelve page screens. Each page plays one of three full-screen movies, or
// shows its picture when none plays, and turns to a neighbouring page when the mouse
// enters its left or right edge zone. Widget names, for page N (1..12):
//   bkN_page   the page widget (a picture widget: its picture is the fallback)
//   bkN_a      bkN_b   the page's two buttons (hot areas: the page's picture and its
//                      movies, which cover the whole screen, show them)
#include <array>
#include <cstdio>
#include <utility>

#include "app/app.h"
#include "app/input.h"
#include "audio/movie.h"
#include "cockpit/player.h"
#include "flow/frontend.h"
#include "flow/game.h"
#include "flow/screens.h"
#include "gfx/random.h"
#include "ui/widget.h"

int16_t g_book_last_page = -1;
uint8_t g_book_movie_running;
int16_t g_book_variant;

namespace {
constexpr int32_t ZONE_BOTTOM = 440;  // the zones end above the buttons' row
constexpr int32_t ZONE_LEFT = 100;
constexpr int32_t ZONE_RIGHT = 540;
const char* const k_page_movie_format = "manual_p%02d_%d.mkv";  // page 1..12, variant 0..2
const char* const k_turn_left_movie = "manual_turn_l.mkv";
const char* const k_turn_right_movie = "manual_turn_r.mkv";
const char* const k_front_end_screen = "main_menu";

enum Button : int8_t { STUB_A, STUB_B, STUB_C, COCKPIT };
struct PageInfo {
  Button buttons[2];
};
// The pages' buttons. Every page turns as a book does: its left edge back to the page
// before, its right edge on to the next; the first page has no page before it and the
// last none after it.
constexpr PageInfo k_pages[BOOK_PAGES] = {
    {{STUB_A, COCKPIT}}, {{STUB_A, STUB_B}},  {{STUB_A, STUB_C}}, {{STUB_A, COCKPIT}},
    {{COCKPIT, STUB_C}}, {{COCKPIT, STUB_B}}, {{STUB_B, STUB_C}}, {{COCKPIT, STUB_B}},
    {{STUB_A, STUB_B}},  {{STUB_B, STUB_C}},  {{STUB_A, STUB_C}}, {{COCKPIT, STUB_C}},
};

char s_screen_names[BOOK_PAGES][8];
int8_t s_zone;  // the edge the mouse was in at the last tick: 0 none, 1 left, 2 right
// Movies that could not be started are named once and not tried again: the pages' (by
// page and variant) and the two turns'.
bool s_page_movie_failed[BOOK_PAGES][BOOK_VARIANTS];
bool s_turn_movie_failed[2];

const char* page_screen(int32_t page) {  // page 1..12
  snprintf(s_screen_names[page - 1], sizeof s_screen_names[0], "book%d", (int)page);
  return s_screen_names[page - 1];
}

// From the front end the manual goes back to the main menu; in flight, to the cockpit.
void book_leave(Widget*) {
  if (g_front_end_active) {
    screen_switch(k_front_end_screen);
    menu_request_state(2);
  } else {
    flight_return_to_cockpit(nullptr);
  }
}

UiHandlerFn handler(Button b) { return b == COCKPIT ? book_leave : flight_button_stub; }

void turn(int32_t side, int32_t target) {
  const char* movie = side == 0 ? k_turn_left_movie : k_turn_right_movie;
  bool started = !s_turn_movie_failed[side] && movie_play(movie);
  if (!started) s_turn_movie_failed[side] = true;
  if (started) g_movie_mode = 255;
  screen_switch(page_screen(target));
}

template <int P>
uint8_t page_click(Widget* w) {
  const bool left = P > 0, right = P + 1 < BOOK_PAGES;  // pages 0..11
  const bool in_zone = g_mouse_y < ZONE_BOTTOM;
  const int8_t zone = in_zone && g_mouse_x < ZONE_LEFT ? 1 : in_zone && g_mouse_x > ZONE_RIGHT ? 2 : 0;
  // One turn each time the mouse comes into an edge: resting there turns no further.
  const bool entered = zone != 0 && zone != s_zone;
  s_zone = zone;
  if (entered && zone == 1 && left)
    turn(0, P);  // page numbers 1..12: P is the page before
  else if (entered && zone == 2 && right)
    turn(1, P + 2);
  return ui_widget_default_tick(w);
}

template <int P>
void page_setup() {
  char name[16];
  snprintf(name, sizeof name, "bk%d_page", P + 1);
  if (Widget* w = ui_bind_tick(name, page_click<P>)) {
    w->paint = book_page_update;
    w->level = P;
    w->flags |= WIDGET_MANUAL;
  }
  for (int b = 0; b < 2; b++) {
    snprintf(name, sizeof name, "bk%d_%c", P + 1, 'a' + b);
    ui_bind_on_select(name, handler(k_pages[P].buttons[b]));
  }
}

template <int... P>
constexpr std::array<ScreenSetupFn, BOOK_PAGES> page_setups(std::integer_sequence<int, P...>) {
  return {page_setup<P>...};
}
constexpr std::array<ScreenSetupFn, BOOK_PAGES> k_page_setups =
    page_setups(std::make_integer_sequence<int, BOOK_PAGES>{});
}  // namespace

void book_page_update(Widget* w) {
  ui_repaint(w);
  if (g_movie_mode) return;
  int16_t page = w->level;
  if (page < 0 || page >= BOOK_PAGES) return;
  if (page != g_book_last_page || !g_book_movie_running) {
    if (g_book_movie_running) movie_stop();
    g_book_movie_running = 0;
    g_book_variant = (int16_t)(sw_rand() % BOOK_VARIANTS);
    char movie[32];
    snprintf(movie, sizeof movie, k_page_movie_format, (int)page + 1, (int)g_book_variant);
    bool& failed = s_page_movie_failed[page][g_book_variant];
    g_book_movie_running = !failed && movie_play(movie) ? 255 : 0;
    if (!g_book_movie_running) {
      failed = true;
      ui_paint_picture(w);
      ui_invalidate_overlapping(w);  // whatever lies over the picture shows again
      return;
    }
    // The page stays on show until the movie's first frame replaces it: no blank screen
    // before each loop.
    g_movie_first_frame = 0;
    g_book_last_page = page;
  }
  // A key or a click waiting is the page's (Esc goes back, the buttons answer), not a skip
  // of its movie: the frame on show stays this time round.
  if (input_event_count() > 0) {
    g_skip_present = 255;
    return;
  }
  // The movie has drawn the screen, its last frame too: the game frame does not present
  // the back buffer over it.
  g_skip_present = 255;
  if (!movie_step()) g_book_movie_running = 0;
}

void flight_button_stub(Widget*) {}

ScreenSetupFn book_page_setup(int32_t page) { return page >= 0 && page < BOOK_PAGES ? k_page_setups[page] : nullptr; }
