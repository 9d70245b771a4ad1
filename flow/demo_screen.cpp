// Stand-ins for the cockpit's in-flight screen until that module exists: the input
// handler of the in-flight screens (Esc ends the mission) and the setup of the screen a
// mission starts on, which binds the demo's buttons by their widget names:
//   demo_hello   a text button that shows a banner
//   demo_quit    a text button that ends the mission (and with it the program, when the
//                mission was started without the front end)
// Each stand-in is installed only where no module has registered its own.
#include "app/input.h"
#include "flow/frontend.h"
#include "flow/game.h"
#include "flow/screens.h"
#include "ui/widget.h"

namespace {
constexpr int32_t BANNER_TICKS = 250;
const char* const k_demo_banner = "Hello, pilot. Press Quit or Esc to end the flight.";

// The manual pages share this handler: there, Esc goes back to where they were opened.
void demo_flight_keys(InputEventCode event) {
  if ((event >> 8) != INPUT_SCAN_ESC) return;
  if (g_front_end_active)
    flight_enter_cockpit(nullptr);
  else
    game_request_end();
}

void demo_quit(Widget*) { game_request_end(); }
void demo_hello(Widget*) { ui_show_banner(k_demo_banner, BANNER_TICKS); }

void demo_first_screen_setup() {
  if (ui_bind_on_select("demo_hello", demo_hello)) ui_bind_paint("demo_hello", ui_paint_text_button);
  if (ui_bind_on_select("demo_quit", demo_quit)) ui_bind_paint("demo_quit", ui_paint_text_button);
}
}  // namespace

void demo_register_stand_ins() {
  ScreenHooks& h = g_game_hooks.screens;
  if (!h.flight_key_command) h.flight_key_command = demo_flight_keys;
  if (!h.setups[SHELL_FLIGHT_COCKPIT]) h.setups[SHELL_FLIGHT_COCKPIT] = demo_first_screen_setup;
}
