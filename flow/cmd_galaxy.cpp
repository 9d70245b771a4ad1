// The mission commands of the galaxy: the space set-up, the change of star system and the
// pending jump's target; and the galaxy's entries in the tables of the game and the
// modules below it (the jump of the game frame, the starfield and backdrop commands, the
// jump's arrival, the HUD's body names).
#include <cstdio>

#include "cockpit/hud.h"
#include "cockpit/starmap.h"
#include "flow/cmd_world.h"
#include "flow/game.h"
#include "scene/backdrop.h"
#include "scene/planet.h"
#include "script/commands.h"
#include "script/hooks.h"
#include "script/keywords.h"
#include "script/readers.h"
#include "script/triggers.h"
#include "world/galaxy.h"
#include "world/hooks.h"
#include "world/readouts.h"
#include "world/system.h"

namespace {

void cmd_space_init(ScrExec*) {
  g_planet_contacts = 0;
  space_init();
}

// The star-system change: the player's system becomes the star's, at the body; the old
// system's objects are parked relative to its sun and the new one's brought back relative
// to the new sun; the arrival routine of the new system runs at once.
void cmd_goto_system(ScrExec* x) {
  const char* star = scr_arg_text(&x->cursor);
  const char* body = scr_arg_text(&x->cursor);
  if (!system_change(star, body)) {
    char where[160];
    scr_cell_location(x->ip, where, sizeof where);
    dbg_printf("scripts: %s: goto_system: no body \"%s\" of the star \"%s\"; the world stays as it is", where,
               body ? body : "", star ? star : "");
  }
  scr_check_triggers(&x->cursor);
}

void cmd_set_jump_target(ScrExec* x) {
  const int32_t system = scr_trunc(scr_arg_number(&x->cursor));
  const char* body = scr_arg_text(&x->cursor);
  g_jump_target_system = int16_t(system >= 0 && system <= GALAXY_SYSTEMS ? system : 0);
  const CelestialBody* b = cbody_find_in_system(system, body);
  g_jump_target_body = b ? b->number : 0;
}

// The star and the named bodies of its system become known: the star map labels them,
// select/go cycles through the known bodies, and the route links between known stars light.
void cmd_reveal_star(ScrExec* x) {
  const char* star = scr_arg_text(&x->cursor);
  const int32_t n = scr_trunc(scr_arg_number(&x->cursor));
  star_mark_known(star);
  for (int32_t i = 0; i < n; i++) cbody_mark_known(scr_arg_text(&x->cursor), star);
  route_links_update();
}

// The star map takes the links and ring colours again at its next paint.
void cmd_starmap_refresh(ScrExec*) { g_starmap_refresh = 255; }

}  // namespace

void galaxy_register_commands() {
  scr_set_command(OP_REVEAL_STAR, cmd_reveal_star);
  scr_set_command(OP_STARMAP_REFRESH, cmd_starmap_refresh);
  scr_set_command(OP_SPACE_INIT, cmd_space_init);
  scr_set_command(OP_GOTO_SYSTEM, cmd_goto_system);
  scr_set_command(OP_SET_JUMP_TARGET, cmd_set_jump_target);
}

void galaxy_register_hooks() {
  // The player's jump has arrived: the game frame carries it out.
  g_world_hooks.jump_arrive_player = [](int32_t) { g_jump_pending = 1; };
  g_hud_hooks.body_name = cbody_name_by_number;
}
