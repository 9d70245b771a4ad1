// The ship systems' design constants: the shared limits that every rule and the repair
// logic use, then the constants of each update rule. Together with the 35 records of
// shipsys_table.cpp they make the demo fighter's systems behave as a player expects: the
// reactor and power bus sit near full, the jump capacitor charges in about four seconds,
// guns heat under fire and lose output until they cool, a weak coolant loop overheats the
// reactor, and damaged thrusters and engines slow the craft.
//
// Units: outputs, levels and health are fractions of full (1.0) unless a record's level
// says otherwise (fuel units, oxygen units); temperatures are kelvin; rates are per
// second (dt is the frame time in seconds). A rule of the form v := v - (target - v) x dt
// x k follows its target when k is negative (the level closes |k| of the gap a second);
// the negative constants below are those.
#pragma once

#include <cstdint>

// ---- Shared limits ----------------------------------------------------------------------------
constexpr float SHIPSYS_Z = 0.0f;    // zero: a dead system, an empty store
constexpr float SHIPSYS_H = 0.999f;  // repair limit: below it a system is repaired; above it health snaps to 1.0
constexpr float SHIPSYS_F = 1.0f;    // full: an intact system (schematic colour 36)
constexpr float SHIPSYS_P = 0.5f;    // breakdown limit (a system above it knocked straight to 0 breaks down
                                     // with its sound) and the base of the heat penalties
constexpr float SHIPSYS_M = 0.0f;    // floor of the heat margin; the "empty" level of shipsys_warn_levels
constexpr float SHIPSYS_L = 0.05f;   // minimum output: an emergency floor, and what the flight computer needs
constexpr float SHIPSYS_D1 = 0.5f;   // first damage limit: schematic colour 64, and the wear step
constexpr float SHIPSYS_D2 = 0.25f;  // second damage limit: colour 54, launchers refuse below it
// Drive speed at drive-system output o < H: 10^((log10(top) - C1) x o - C2), so that o = 1
// gives the whole top speed and o = 0 leaves 10^0.5, about 3 units a second. C1 is also the
// fuel burn of the consume-by-health rule: 0.5 units a second at full reactor output, so
// the 1000 units at set-up last over half an hour (a damaged reactor burns faster).
constexpr float SHIPSYS_C1 = 0.5f;
constexpr float SHIPSYS_C2 = -0.5f;
constexpr float SHIPSYS_R = 327680.0f;  // wear divisor: a wear step loses up to 32767 x D1 / R = 0.05 health
constexpr float SHIPSYS_V1 = 1000.0f;   // gun heat: a shot a frame at 0.07 s (14 a second) heats 1.4 % a frame
constexpr float SHIPSYS_V2 = 1000.0f;   // gunner station strain per shot rate, as the guns
constexpr float SHIPSYS_W1 = 400.0f;    // coolant temperature warnings, kelvin (normal running is about 310)
constexpr float SHIPSYS_W2 = 500.0f;
constexpr float SHIPSYS_W3 = 650.0f;              // the last one also sounds the alarm
constexpr float SHIPSYS_W4 = 100.0f;              // fuel low warning, fuel units (1000 at set-up)
constexpr float SHIPSYS_W5 = 360.0f;              // gun heat warning, kelvin (the output penalty starts at 380)
constexpr float SHIPSYS_HEALTH_PERCENT = 100.0f;  // rule 1: hull health to the body's health percentage
// The charge of the jump drive (record 16's output) above which the drive counts as
// charged: the jump compares it with its no-jump value. A damaged drive (health below
// it) cannot charge enough to jump.
constexpr float SHIPSYS_JUMP_READY = 0.9f;

// ---- Sounds and texts -------------------------------------------------------------------------
constexpr int16_t SHIPSYS_SOUND_BREAKDOWN = 15;  // a system knocked out at once
constexpr int32_t SHIPSYS_BREAKDOWN_VOLUME = -6000;
constexpr int16_t SHIPSYS_SOUND_HEAT_ALARM = 16;  // a temperature crossed W3
constexpr int16_t SHIPSYS_SOUND_REPAIRED = 18;    // a repair finished
constexpr int32_t SHIPSYS_TICKER_TICKS = 200;     // how long a warning stays on the ticker
// Schematic colours by health (palette indices).
constexpr uint8_t SHIPSYS_COLOUR_INTACT = 36;
constexpr uint8_t SHIPSYS_COLOUR_DAMAGED = 160;
constexpr uint8_t SHIPSYS_COLOUR_D1 = 64;
constexpr uint8_t SHIPSYS_COLOUR_D2 = 54;
// Launcher flags set by the launcher status of a weapon system.
constexpr uint32_t SHIPSYS_LAUNCHER_FAILING = 0x8;
constexpr uint32_t SHIPSYS_LAUNCHER_WORKING = 0x10;

// ---- Per-rule constants -----------------------------------------------------------------------
// The letters of the rule descriptions; a rule reads only the ones its formula names.
struct ShipsysRuleK {
  float a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, k = 0, m = 0, q = 0, r = 0, s = 0;
};

// 2, store (the gun capacitor): charges towards input 3 while input 1 is at least a.
constexpr ShipsysRuleK K_STORE{
    .a = 0.3f,   // the weapons bus must deliver 30 % to charge
    .b = -2.0f,  // closes the gap to input 3 at 2 a second (full in about 2 s)
    .c = 0.2f,   // without supply it loses 20 % of its charge a second
};
// 4, follow gated (fire control): follows input 2 - c x input 3 while on and input 1 > a.
constexpr ShipsysRuleK K_FOLLOW_GATED{
    .a = 0.3f,   // needs 30 % from the weapons bus
    .b = -2.0f,  // follows at 2 a second
    .c = 1.0f,   // input 3 (jamming) counts in full against input 2
    .d = 0.5f,   // otherwise decays at 50 % a second
};
// 5, follow floor (the drive): follows input 1, never below input 2.
constexpr ShipsysRuleK K_FOLLOW_FLOOR{
    .a = -0.5f,  // spools slowly: 2 s time constant
};
// 6, follow floor when on (thrusters, main engine).
constexpr ShipsysRuleK K_FOLLOW_FLOOR_ON{
    .a = -3.0f,  // thrusters answer the bus quickly: 95 % in one second
};
// 7, excite (ECM): builds towards D2 while input 1 exceeds D1.
constexpr ShipsysRuleK K_EXCITE{
    .d = 1.0f,   // below the excitation threshold it decays by the shortfall x d a second
    .e = -1.0f,  // so v := v x (1 + x d dt), x negative
    .f = 0.5f,   // switched off it fades at 50 % a second
};
// 8, drive power (the flight computer): needs every flight and gun system above L.
constexpr ShipsysRuleK K_DRIVE_POWER{
    .d = 1.0f,   // starved of power it decays by the shortfall a second
    .e = -1.0f,  // v := v x (1 + x d dt)
    .g = 0.25f,  // with a feeding system down it drains 25 % a second (4 s to empty)
};
// 11, heat (the coolant loop): cools towards k through input 3 (pump power) and this
// output, and heats by the factor 1 + input 4 (reactor output) x dt / d. With full
// pumps and reactor it settles near 310 K; at half output near 420 K; below about 29 %
// output the heat runs away.
constexpr ShipsysRuleK K_HEAT{
    .a = -1.0f,   // the loop spins up at 1 a second
    .b = 0.5f,    // switched off it runs down at 50 % a second
    .c = 2.0f,    // cooling time constant, seconds
    .d = 10.0f,   // heating time constant of the reactor's load, seconds
    .e = -1.0f,   // the heating factor is 1 + i4 dt / d
    .k = 250.0f,  // coolant temperature, kelvin
    .m = 800.0f,  // meltdown: above it the craft is hit
};
// 12, charge gated (the reactor, the jump capacitor): charges towards H while on,
// input 2 delivers and input 1 exceeds a.
constexpr ShipsysRuleK K_CHARGE_GATED{
    .a = 0.1f,   // input 1 (coolant, the power bus) must exceed 10 %
    .b = -0.8f,  // charges at 0.8 a second: the jump capacitor passes 0.9 after about 3 s
    .c = 0.5f,   // otherwise loses 50 % a second
};
// 14, consume (oxygen): used up at input 1 x a units a second.
constexpr ShipsysRuleK K_CONSUME{
    .a = 1.0f,  // life support at full uses one unit a second (4000 at set-up)
};
// 15, charge (life support, targeting): charges towards H while on and input 2 delivers.
constexpr ShipsysRuleK K_CHARGE{
    .a = -1.0f,  // at 1 a second
    .b = 0.05f,  // otherwise fades at 5 % a second
};
// 18, gun heat (the four guns): output from the capacitor (input 2) while armed (input 1),
// L from the backup (input 3) when the capacitor is flat; shots heat, the gun cools
// towards k, and above m the output falls linearly to 0 at q.
constexpr ShipsysRuleK K_GUN_HEAT{
    .c = -0.3f,   // cools 30 % of its excess heat a second
    .e = -1.0f,   // a frame's shots heat by the factor 1 + (n / dt) / V1
    .k = 273.0f,  // ambient, kelvin
    .m = 380.0f,  // the output penalty starts here
    .q = 480.0f,  // and reaches 0 here
    .r = 50.0f,   // P x (q - m): with s, the factor P - (r - x) / s is (q - T) / (q - m)
    .s = 100.0f,  // q - m
};
// 19, turret stations (their crews): the crew works at full when cool and at P (half) at or above q;
// a station below health a works at 0.75.
constexpr ShipsysRuleK K_GUNNER{
    .a = 0.5f,    // below half health the station's crew works at 0.75
    .b = 100.0f,  // output to the turret crew's skill (0..100)
    .c = -0.3f,   // strain eases 30 % a second
    .e = -1.0f,   // a frame's shots strain by 1 + (n / dt) / V2
    .k = 273.0f,  // rested
    .q = 420.0f,  // exhausted
    .r = -0.5f,   // P - x r / s is 1 at rest (x = q - k) and P when exhausted (x = 0)
    .s = 147.0f,  // q - k
};
// 20, switch (master arm, jump computer): 1 while input 1 delivers and health is at least a.
constexpr ShipsysRuleK K_SWITCH{
    .a = 0.25f,
};
