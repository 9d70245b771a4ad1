// The demo's widgets on the cockpit screen, which the missions' scripts use beside the
// cockpit's own (bound by the cockpit's setup, cockpit/flight_screens.cpp):
//   demo_hello     a text button that shows a banner
//   demo_quit      a text button that ends the mission (and with it the program, when the
//                  mission was started without the front end)
//   demo_page      the page panel: hypertext pages, scrolled with its arrows, links clicked
//   demo_names     the reply panel's list of names (shown while replies are pending)
//   demo_reply1..5 its five option widgets, demo_said the option under the mouse
//   demo_debrief   the whole screen: the debriefing while it waits for the player
//   demo_briefing  a text button that starts presentation block 0 (the briefing)
//   demo_message   the message box (painted while it shows a text)
//   demo_page_movie  the page movie of a presentation (painted while it plays)
// While a presentation block runs, Enter or Space asks for the next page, Backspace for
// the one before, and Esc skips the block (the in-flight keys, cockpit/flight_keys.cpp).
#include <cstdio>

#include <initializer_list>

#include "app/input.h"
#include "cockpit/comms.h"
#include "cockpit/player.h"
#include "cockpit/sysview.h"
#include "flow/dialogue.h"
#include "flow/frontend.h"
#include "flow/game.h"
#include "flow/htext.h"
#include "flow/objectives.h"
#include "flow/present.h"
#include "flow/tbox.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "flow/screens.h"
#include "ui/widget.h"

namespace {
constexpr int32_t BANNER_TICKS = 250;
constexpr uint8_t PANEL_COLOUR = 0;
const char* const k_demo_banner = "Hello, pilot. Press Quit or Esc to end the flight.";

void demo_quit(Widget*) { game_end_flight(); }
void demo_hello(Widget*) { ui_show_banner(k_demo_banner, BANNER_TICKS); }
void demo_briefing(Widget*) { pres_request_block(0); }
uint8_t repaint_every_frame(Widget* w) {
  ui_repaint(w);
  return ui_widget_default_tick(w);
}

// Clears the widget's rectangle; false when it is laid out off the screen.
bool clear_widget(Widget* w) {
  int16_t x, y;
  if (!ui_layout(w, &x, &y)) return false;
  const ClipRect clip = ui_screen_clip();
  ui_fill(&clip, PANEL_COLOUR, w->rect.left, w->rect.top, w->rect.right, w->rect.bottom);
  ui_repaint(w);
  return true;
}

// The reply panel's procedures draw over what they drew in the last frame.
void paint_names(Widget* w) {
  if (clear_widget(w)) dialogue_replies_draw(w);
}
void paint_option(Widget* w) {
  if (clear_widget(w)) dialogue_replies_hover(w);
}
void paint_said(Widget* w) {
  if (clear_widget(w) && g_dialogue_replies) dialogue_replies_leave(w);
}
// Over a screen's 3D view the reply widgets show, and take clicks, only while replies wait.
bool replies_wait() { return g_dialogue_replies != nullptr; }
void paint_names_over(Widget* w) {
  if (replies_wait()) paint_names(w);
}
void paint_option_over(Widget* w) {
  if (replies_wait()) paint_option(w);
}
void paint_said_over(Widget* w) {
  if (replies_wait()) paint_said(w);
}
uint8_t hit_while_replies(Widget* w, int32_t x, int32_t y) { return replies_wait() ? ui_hit_rect(w, x, y) : 0; }

// The dialogue's and the comms panel's widgets of a screen, named from its prefix: P_names
// (whom to answer; a click picks the name), P_reply1..5 (the options), P_said (the option
// under the mouse, when with_said), the comms panel P_comms with the two widgets shown
// while it plays (P_comms_busy) or not (P_comms_idle). Over a 3D view (over_view) the
// reply widgets show only while replies wait.
void bind_comms_widgets(const char* prefix, bool over_view, bool with_said) {
  char name[32];
  snprintf(name, sizeof name, "%s_names", prefix);
  if (Widget* w = ui_bind_on_select(name, dialogue_replies_click)) {
    w->paint = over_view ? paint_names_over : paint_names;
    // The cockpit's list is the one a pick repaints; over a view the view's repaint shows it.
    if (over_view)
      w->hit_test = hit_while_replies;
    else
      g_reply_list_repaint = &w->redraw;
  }
  snprintf(name, sizeof name, "%s_comms", prefix);
  if (Widget* w = ui_bind_tick(name, comms_panel_widget)) {
    w->flags |= WIDGET_VIEW;
    view3d_register_unlisted(w);
  }
  for (int32_t i = 0; i < DIALOGUE_OPTIONS_MAX; i++) {
    snprintf(name, sizeof name, "%s_reply%d", prefix, (int)(i + 1));
    if (Widget* w = ui_bind_on_select(name, dialogue_reply_pick)) {
      w->user = i;
      w->paint = over_view ? paint_option_over : paint_option;
      if (over_view) w->hit_test = hit_while_replies;
    } else if (i == 0) {
      break;  // without the first option the screen has none
    }
  }
  snprintf(name, sizeof name, "%s_said", prefix);
  if (with_said) ui_bind_paint(name, over_view ? paint_said_over : paint_said);
  const struct {
    const char* suffix;
    const uint8_t* gate;
  } lamps[2] = {{"comms_busy", &g_comms_active}, {"comms_idle", &g_comms_idle}};
  for (const auto& l : lamps) {
    snprintf(name, sizeof name, "%s_%s", prefix, l.suffix);
    if (Widget* w = ui_bind_on_select(name, ui_noop)) {
      w->flags |= WIDGET_GATED;
      w->gate = l.gate;
    }
  }
}

// The page over the whole screen; the mission's result text types in the message box over
// its head (the screen's own box lies under the page).
void paint_debrief(Widget* w) {
  if (!clear_widget(w)) return;
  debrief_draw(w);
  ui_draw_page_box(tbox_draw, w->rect.left, w->rect.top, w->w);
}

void demo_first_screen_setup() {
  if (ui_bind_on_select("demo_hello", demo_hello)) ui_bind_paint("demo_hello", ui_paint_text_button);
  if (ui_bind_on_select("demo_quit", demo_quit)) ui_bind_paint("demo_quit", ui_paint_text_button);
  if (ui_bind_on_select("demo_page", htext_click_widget)) ui_bind_paint("demo_page", htext_paint_widget);
  bind_comms_widgets("demo", false, true);
  // Hit and painted only while the debriefing waits, so that it takes no clicks before.
  if (Widget* w = ui_bind_paint("demo_debrief", paint_debrief)) {
    w->flags |= WIDGET_GATED;
    w->gate = &g_debrief_waiting;
  }
  if (ui_bind_on_select("demo_briefing", demo_briefing)) ui_bind_paint("demo_briefing", ui_paint_text_button);
  // The box and the movie lie over the page and the main view: clicks go through them.
  for (const char* name : {"demo_message", "demo_page_movie"}) {
    if (Widget* w = ui_bind_paint(name, name[5] == 'm' ? tbox_paint : pres_paint_page_movie)) {
      ui_bind_tick(name, repaint_every_frame);
      w->hit_test = [](Widget*, int32_t, int32_t) -> uint8_t { return 0; };
    }
  }
}
}  // namespace

ScreenSetupFn flight_screen_setup(int32_t screen) {
  // The in-flight screens' setups, each with the dialogue's and the comms panel's widgets
  // (the navigation screen's without the option under the mouse).
  switch (screen) {
    case SHELL_FLIGHT_FULL: return flight_screen_full_bind;
    case SHELL_FLIGHT_NAV:
      return [] {
        flight_screen_nav_bind();
        bind_comms_widgets("fn", true, false);
      };
    case SHELL_FLIGHT_SYSTEMS:
      return [] {
        flight_screen_systems_bind();
        bind_comms_widgets("fs", true, true);
      };
    case SHELL_FLIGHT_WEAPONS:
      return [] {
        flight_screen_weapons_bind();
        bind_comms_widgets("fw", true, true);
      };
    case SHELL_FLIGHT_COCKPIT:
      return [] {
        flight_screen_cockpit_bind();
        demo_first_screen_setup();
      };
    default: return nullptr;
  }
}
