// Tables that mission scripts fill for the AI: a value per craft class and per side
// (set_class_value, set_side_value). Both start at 0 and keep their values across levels.
#pragma once

#include <cstdint>

constexpr int32_t AI_CLASS_VALUES = 19;
constexpr int32_t AI_SIDE_VALUES = 8;
extern int32_t g_class_values[AI_CLASS_VALUES];
extern float g_side_values[AI_SIDE_VALUES];
