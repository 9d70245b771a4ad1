// Game data of the sound effects: the 50 numbered table slots (file names under the sound
// folder, and which load at start-up), the path format and the message texts. The files
// are made by `swtool sound synth` from data/sounds/sounds.txt.
#include <array>

#include "audio/sound.h"

const char* const k_snd_path_format = "sound\\%s";

namespace {

struct SoundName {
  const char* name;
  uint8_t preload;
};

constexpr SoundName k_sound_names[SND_SLOT_COUNT] = {
    {"ambient.wav", 1},     // 0: level ambience, looped
    {nullptr, 0},           // 1
    {"drive_roar.wav", 1},  // 2: drive roar, looped
    {nullptr, 0},           // 3
    {nullptr, 0},           // 4
    {"missile.wav", 0},     // 5: a missile leaves its launcher
    {"gun_player.wav", 0},  // 6: the player's guns
    {"gun.wav", 0},         // 7: others' guns
    {"shield_hit.wav", 0},  // 8: a hit absorbed by a shield, a hard contact
    {nullptr, 0},           // 9
    {"explosion.wav", 0},   // 10: an object destroyed
    {"cockpit.wav", 0},     // 11: entering the cockpit
    {"checkpoint.wav", 0},  // 12: a checkpoint passed
    {"leave.wav", 0},       // 13: leaving the flight screens
    {nullptr, 0},           // 14
    {"damage.wav", 0},      // 15: a ship system fails
    {"alarm.wav", 0},       // 16: a system overheats
    {"click.wav", 1},       // 17: a widget click
    {"refuse.wav", 0},      // 18: a refused action, a repaired system
    {nullptr, 0},           // 19
    {"collision.wav", 0},   // 20: a collision
    {nullptr, 0},           // 21
    {nullptr, 0},           // 22
    {nullptr, 0},           // 23
    {nullptr, 0},           // 24
    {nullptr, 0},           // 25
    {"jump.wav", 0},        // 26: a jump
    {nullptr, 0},           // 27
    {nullptr, 0},           // 28
    {nullptr, 0},           // 29
    {"dock.wav", 0},        // 30: docking
    {"drive_on.wav", 0},    // 31: the drive engages
    {nullptr, 0},           // 32
    {"drive_off.wav", 0},   // 33: the drive drops out
    {nullptr, 0},           // 34
    {nullptr, 0},           // 35
    {nullptr, 0},           // 36
    {nullptr, 0},           // 37
    {"flare.wav", 0},       // 38: a star flares
    {nullptr, 0},           // 39
    {nullptr, 0},           // 40
    {nullptr, 0},           // 41
    {"undock.wav", 0},      // 42: undocking
    {nullptr, 0},           // 43
    {"beep.wav", 0},        // 44: the proximity beeper
    {nullptr, 0},           // 45
    {nullptr, 0},           // 46
    {nullptr, 0},           // 47
    {nullptr, 0},           // 48
    {nullptr, 0},           // 49
};

constexpr std::array<SoundSlot, SND_SLOT_COUNT> make_slots() {
  std::array<SoundSlot, SND_SLOT_COUNT> slots{};
  for (int i = 0; i < SND_SLOT_COUNT; i++) {
    slots[(size_t)i].name = k_sound_names[i].name;
    slots[(size_t)i].preload = k_sound_names[i].preload;
  }
  return slots;
}

}  // namespace

constinit std::array<SoundSlot, SND_SLOT_COUNT> g_sound_slots = make_slots();
