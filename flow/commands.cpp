// Every script command of the game in one table (see flow/game.h).
#include "flow/campaign.h"
#include "flow/cmd_ai.h"
#include "flow/cmd_fitting.h"
#include "flow/cmd_world.h"
#include "flow/game.h"
#include "flow/objectives.h"
#include "flow/present.h"
#include "script/commands.h"

// Runs each subsystem's registration in turn, so that its script opcodes get their handlers.
void game_register_commands() {
  scr_register_flow_commands();
  camp_register_commands();
  goal_register_commands();
  pres_register_commands();
  obj_register_commands();
  place_register_commands();
  fit_register_commands();
  scene_cmd_register_commands();
  // Also registers the shapes' level-end cleanup; once that succeeds, a repeated call sets only
  // the handlers again.
  shape_cmd_register_commands();
  galaxy_register_commands();
  ai_cmd_register_commands();
}
