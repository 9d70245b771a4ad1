/*
 * Storage for the script-filled AI tables; static initialisation makes them zero.
 */
#include "ai/script_values.h"

int32_t g_class_values[AI_CLASS_VALUES];
float g_side_values[AI_SIDE_VALUES];
