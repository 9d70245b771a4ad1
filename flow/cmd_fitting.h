// The mission commands that fit out the craft a script makes (flight models, hull, skill,
// launchers and their clips, turret crews, lights, pre-damage, the ship-systems switches;
// flow/cmd_fitting.cpp), the scene and effects commands (flow/cmd_scene.cpp), and what
// they share: the note of an object that is missing.
#pragma once

#include <cstdint>

#include "script/interp.h"

struct WorldObject;

// Launcher kinds of add_launcher (the kind keyword's index): the preset that attaches it
// and the payload it is given. A kind without a preset attaches nothing.
typedef struct Launcher* (*FitLauncherPresetFn)(WorldObject* obj, float x, float y, float z, int32_t payload,
                                                int16_t direction);
struct FitLauncherKind {
  FitLauncherPresetFn preset;
  int32_t payload;
};
constexpr int32_t FIT_LAUNCHER_KINDS = 18;
extern const FitLauncherKind k_fit_launcher_kinds[FIT_LAUNCHER_KINDS];
// The mount direction bits of each launcher option keyword (ORed over the three given).
constexpr int32_t FIT_LAUNCHER_OPTIONS = 18;
extern const int16_t k_fit_launcher_options[FIT_LAUNCHER_OPTIONS];
// damage_system: a system whose health is set below this marks its damage bit on the
// player craft's pilot.
constexpr float FIT_SYSTEM_DAMAGE_LIMIT = 0.5f;

// Installs the fitting commands and the conditions' entries they serve (the launcher-empty
// and periodic-timer tests). Idempotent.
void fit_register_commands();
// Installs the attach-point and docking commands (flow/cmd_dock.cpp). Idempotent.
void dock_register_commands();
// Installs the scene and effects commands. Idempotent.
void scene_cmd_register_commands();
// Installs the vector display's shape commands (flow/cmd_shapes.cpp). Idempotent.
void shape_cmd_register_commands();

// A command that wants an object (or a craft with a pilot) found none: the file, line and
// command go to the game's log, once per instruction, and the command does nothing.
void cmd_note_missing(const ScrExec* x, const char* what);
