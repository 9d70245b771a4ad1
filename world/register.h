// The world's entries in the hook tables of the modules below it (the script core's
// object queries, the sound's positional calls); the game fills them at start-up.
#pragma once

void world_register_hooks();
