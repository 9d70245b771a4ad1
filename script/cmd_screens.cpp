// The screen commands: select, set-up and switch go to the screen manager of the flow
// module (through the hooks it fills), clone copies a widget tree of another screen, and
// the shake-and-reswitch command returns to the flight screen of the current state.
#include "app/dbg.h"
#include "script/commands.h"
#include "script/hooks.h"
#include "script/interp.h"
#include "script/readers.h"
#include "ui/widget.h"

const char* const k_scr_reswitch_screens[4] = {"flight_cockpit", "flight_weapons", "flight_systems", "flight_full"};

namespace {
void no_manager(const char* what, const char* name) {
  dbg_printf("scripts: no screen manager; %s \"%s\" does nothing", what, name);
}

void cmd_select_screen(ScrExec* x) {
  const char* name = scr_arg_text(&x->cursor);
  if (g_scr_hooks.screen_select) {
    g_scr_hooks.screen_select(name);
  } else {
    no_manager("select_screen", name);
  }
}

void cmd_run_screen_setup(ScrExec* x) {
  const char* name = scr_arg_text(&x->cursor);
  if (g_scr_hooks.screen_run_setup) {
    g_scr_hooks.screen_run_setup(name);
  } else {
    no_manager("run_screen_setup", name);
  }
}

void cmd_switch_screen(ScrExec* x) {
  const char* name = scr_arg_text(&x->cursor);
  if (g_scr_hooks.screen_switch) {
    g_scr_hooks.screen_switch(name);
  } else {
    no_manager("switch_screen", name);
  }
}

// 74 clone_screen_widget: screen name, destination name, source widget, [x], [y].
void cmd_clone_screen_widget(ScrExec* x) {
  const char* screen = scr_arg_text(&x->cursor);
  ScriptSymbol* dest = scr_arg_variable(&x->cursor, SCR_TYPE_WIDGET);
  Widget* source = scr_symbol_widget(scr_arg_variable(&x->cursor, SCR_TYPE_WIDGET));
  int32_t nx = scr_trunc(scr_arg_opt_number(&x->cursor));
  int32_t ny = scr_trunc(scr_arg_opt_number(&x->cursor));
  if (dest->type & ~(uint32_t)(SCR_TYPE_WIDGET | SCR_TYPE_OTHER)) {
    scr_run_error(SCR_STOP_NO_OPERAND, x->ip, "\"%s\" is no widget name; it cannot hold a widget", dest->name);
  }
  const UiScreen* list = g_scr_hooks.screen_widgets ? g_scr_hooks.screen_widgets(screen) : nullptr;
  Widget* copy = source ? ui_clone_widget_tree(list, source) : nullptr;
  dest->value = (intptr_t)copy;
  scr_decoded_forget();
  if (copy && (nx != 0 || ny != 0)) {
    copy->x = (int16_t)nx;
    copy->y = (int16_t)ny;
  }
}

// 258 shake_and_reswitch: jitter ticks.
void cmd_shake_and_reswitch(ScrExec* x) {
  int32_t n = scr_trunc(scr_arg_number(&x->cursor));
  g_ui_jitter_ticks = (int16_t)(n < 0 ? 0 : n > UI_JITTER_MAX ? UI_JITTER_MAX : n);
  int16_t state = g_scr_hooks.flight_screen_state ? g_scr_hooks.flight_screen_state() : 0;
  const char* name = (state >= 2 && state <= 4) ? k_scr_reswitch_screens[state - 2] : k_scr_reswitch_screens[3];
  // No screen is current, so the switch always takes place.
  g_current_screen = nullptr;
  if (g_scr_hooks.screen_switch) g_scr_hooks.screen_switch(name);
  // The widget manager always has a list to work on.
  if (!g_current_screen) g_current_screen = &g_default_screen;
}
}  // namespace

void scr_register_screen_commands() {
  scr_set_command(OP_SELECT_SCREEN, cmd_select_screen);
  scr_set_command(OP_RUN_SCREEN_SETUP, cmd_run_screen_setup);
  scr_set_command(OP_SWITCH_SCREEN, cmd_switch_screen);
  scr_set_widget_command(OP_CLONE_SCREEN_WIDGET, cmd_clone_screen_widget);
  scr_set_command(OP_SHAKE_AND_RESWITCH, cmd_shake_and_reswitch);
}
