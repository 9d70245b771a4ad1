// The world's table of calls into the modules above it.
#include "world/hooks.h"

WorldHooks g_world_hooks;
