// The game's shade tables.
#include "gfx/shade.h"

ShadeTable g_shade_table;
