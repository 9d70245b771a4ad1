// Remote control: the player takes over another craft (a launched probe or drone, a craft
// whose flight computer is knocked out), flies it with the player's controls and hands
// back. While it lasts the player's own craft only watches the range, and the view takes
// the remote view's palette when the scripts gave one.
#include "ai/pilot.h"
#include "app/app.h"
#include "cockpit/comms.h"
#include "cockpit/player.h"
#include "combat/contacts.h"
#include "display/display.h"
#include "gfx/picture.h"
#include "res/res.h"
#include "script/hooks.h"
#include "script/sym.h"
#include "ui/widget.h"
#include "world/obj.h"
#include "world/step.h"

ObjFn g_remote_saved_own_think;
ObjFn g_remote_saved_think;
int16_t g_remote_view;
void* g_remote_palette_symbol;
Palette* g_remote_palette;
Palette* g_remote_saved_palette;

namespace {

// A craft of these sides is taken over only with its flight computer knocked out.
constexpr uint32_t REMOTE_GUARDED_SIDES = 0x700;
constexpr uint16_t REMOTE_FLIGHT_COMPUTER = 0x80;  // the pilot's damaged-subsystem bit
constexpr int16_t REMOTE_SPEED_MODE = 1;           // cruise with orbit matching

void say(int16_t text) { ticker_post(flight_game_text(text), FLIGHT_TICKER_TICKS); }

void refuse(int16_t text) {
  g_remote_state = 3;
  say(text);
}

// The remote view's palette, from the resource the scripts load under its name.
Palette* remote_palette() {
  if (!g_remote_palette_symbol) g_remote_palette_symbol = scr_symbol_data(REMOTE_PALETTE_NAME);
  ResourceEntry* e = static_cast<ResourceEntry*>(g_remote_palette_symbol);
  return e ? static_cast<Palette*>(res_get_data(e)) : nullptr;
}

}  // namespace

void remote_take(WorldObject* own, WorldObject* other) {
  if (g_remote_object) {
    remote_release(own);
    refuse(3);
    return;
  }
  const Body* b = other && other->body ? other->body : nullptr;
  const AiPilot* pilot = b ? b->pilot : nullptr;
  if (!pilot || !own) return refuse(1);
  if (g_blast_marker) return refuse(4);
  if (!(pilot->damaged_bits & REMOTE_FLIGHT_COMPUTER) && other->controller &&
      (other->controller->role_bits & REMOTE_GUARDED_SIDES))
    return refuse(1);
  g_remote_object = other;
  g_controlled_object = other;
  g_remote_saved_own_think = own->think_fn;
  own->think_fn = beh_remote_watch;
  g_remote_saved_think = other->think_fn;
  other->think_fn = beh_player;
  other->body->speed_mode = REMOTE_SPEED_MODE;
  g_remote_state = 1;
  say(2);
  g_remote_view = 1;
  g_contact_next_refresh = g_time_ticks;
  Palette* p = remote_palette();
  if (!p) return;  // no remote palette: the view keeps its own
  g_remote_saved_palette = g_palette;
  g_remote_palette = p;
  g_palette = p;
}

void remote_release(WorldObject* own) {
  if (WorldObject* r = g_remote_object) {
    r->think_fn = g_remote_saved_think;
    if (r->body) r->body->flags &= ~(uint32_t)BODY_AUTOPILOT;
    g_remote_object = nullptr;
    if (own) own->think_fn = g_remote_saved_own_think;
  }
  g_controlled_object = g_player_craft;
  g_remote_view = 0;
  g_contact_next_refresh = g_time_ticks;
  if (g_remote_palette && g_palette == g_remote_palette) {
    ui_clear_screen_buffers();
    display_update_palette(g_remote_saved_palette);
    g_palette = g_remote_saved_palette;
    ui_invalidate_all();
  }
}

void beh_remote_watch(WorldObject* own) {
  if (!g_remote_object || obj_distance(own, g_remote_object, nullptr) <= REMOTE_RANGE) return;
  remote_release(own);
  refuse(4);
}

void view_refresh() {
  ui_clear_screen_buffers();
  display_update_palette(g_remote_palette);
}

void remote_level_reset() {
  // The level's end forgets the controlled objects: the palette in force goes back, and
  // the next level looks the remote palette up again.
  if (g_remote_palette && g_palette == g_remote_palette) g_palette = g_remote_saved_palette;
  g_remote_palette = g_remote_saved_palette = nullptr;
  g_remote_palette_symbol = nullptr;
  g_remote_saved_own_think = g_remote_saved_think = nullptr;
  g_remote_view = 0;
}
