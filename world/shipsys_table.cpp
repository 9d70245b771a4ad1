// The 35 ship systems of the demo fighter: what each record is, what it reads, which rules
// drive it, the pilot damage bit it owns and how long a repair takes. The constants of
// the rules are in shipsys_tuning.h.
//
// The network, by what feeds what:
//   fuel (9) and coolant (12) gate the reactor (0); the reactor feeds the power bus (1),
//   which powers nearly everything else. The coolant loop's temperature follows the
//   reactor's heat against its own output; the gauge (13) shows it.
//   Flight: the thrusters (23-25) and main engine (26) follow the bus, with the backup
//   thrusters (10) as the thrusters' floor; the governor (27) caps speed by the engine;
//   the drive (29) spools up from the bus; the flight computer (2) needs every flight
//   and gun system above the minimum, and the jump computer (28) needs the flight computer.
//   Jump: the capacitor (17) charges from the bus while the jump computer is up; the jump
//   drive (16) delivers the capacitor's charge times its own health.
//   Weapons: the weapons bus (3) charges the gun capacitor (4) while armed (33); the four
//   guns (19-22) deliver the capacitor's charge, heat under fire and lose output when hot.
//   The turret stations (30 lower, 31 upper) need life support (15) and set the turret
//   crews' skill; hits their side absorbs strain them as shots heat a gun.
//
// Damage bits are the pilot's damaged-systems bits: 0x01 attitude (thrusters), 0x02
// engines, 0x04 launchers, 0x08 and 0x10 the two turret crews, 0x20 drive, 0x40 jump,
// 0x80 flight computer, 0x100 the rest that the information panels show. Repair times are
// seconds for a whole repair by one slot of rate 1.
#include "world/shipsys.h"

namespace {

constexpr int8_t N = -1;  // no input

constexpr uint8_t ON = 255;
constexpr uint8_t OFF = 0;

}  // namespace

// clang-format off
const std::array<ShipsysDesign, SHIPSYS_COUNT> k_shipsys_design = {{
    // name               inputs 1..4         active rule         steady rule                      on   active damage repair no repair
    /*  0 */ {"Reactor",         {12, 9, N, N},  SHIPSYS_NO_RULE, SHIPSYS_RULE_CHARGE_GATED,      ON,  0, 0x100, 60, 0},
    /*  1 */ {"Power bus",       {0, N, N, N},   SHIPSYS_NO_RULE, SHIPSYS_RULE_SCALE_INPUT,       ON,  0, 0x100, 30, 0},
    /*  2 */ {"Flight computer", {1, N, N, N},   SHIPSYS_NO_RULE, SHIPSYS_RULE_DRIVE_POWER,       ON,  0, 0x80,  40, 0},
    /*  3 */ {"Weapons bus",     {1, N, N, N},   SHIPSYS_NO_RULE, SHIPSYS_RULE_SCALE_INPUT,       ON,  0, 0x04,  20, 0},
    /*  4 */ {"Gun capacitor",   {3, 33, 3, 12}, SHIPSYS_NO_RULE, SHIPSYS_RULE_STORE,             ON,  0, 0x04,  20, 0},
    /*  5 */ {"Targeting",       {N, 1, N, N},   SHIPSYS_NO_RULE, SHIPSYS_RULE_CHARGE,            ON,  0, 0x100, 25, 0},
    /*  6 */ {"Fire control",    {3, 5, N, N},   SHIPSYS_NO_RULE, SHIPSYS_RULE_FOLLOW_GATED,      ON,  0, 0x100, 25, 0},
    /*  7 */ {"Missile rack",    {N, 3, 10, N},  SHIPSYS_NO_RULE, SHIPSYS_RULE_SUPPLY_FLOOR,      ON,  0, 0x04,  30, 0},
    /*  8 */ {"Decoys",          {3, N, N, N},   SHIPSYS_NO_RULE, SHIPSYS_RULE_SCALE_INPUT,       ON,  0, 0x100, 15, 0},
    /*  9 */ {"Fuel",            {0, N, N, N},   SHIPSYS_NO_RULE, SHIPSYS_RULE_CONSUME_BY_HEALTH, ON,  0, 0x100, 40, 1},
    /* 10 */ {"Backup thrusters",{N, N, N, N},   SHIPSYS_NO_RULE, SHIPSYS_RULE_NONE,              ON,  0, 0x01,  20, 0},
    /* 11 */ {"ECM",             {1, N, N, N},   SHIPSYS_NO_RULE, SHIPSYS_RULE_EXCITE,            OFF, 0, 0x100, 20, 0},
    /* 12 */ {"Coolant",         {N, N, 1, 0},   SHIPSYS_NO_RULE, SHIPSYS_RULE_HEAT,              ON,  0, 0x100, 40, 0},
    /* 13 */ {"Heat gauge",      {N, N, N, N},   SHIPSYS_NO_RULE, SHIPSYS_RULE_COPY_HEAT,         ON,  0, 0,     10, 0},
    /* 14 */ {"Oxygen",          {15, N, N, N},  SHIPSYS_NO_RULE, SHIPSYS_RULE_CONSUME,           ON,  0, 0,     40, 1},
    /* 15 */ {"Life support",    {N, 1, N, N},   SHIPSYS_NO_RULE, SHIPSYS_RULE_CHARGE,            ON,  0, 0x100, 30, 0},
    /* 16 */ {"Jump drive",      {N, 17, N, N},  SHIPSYS_NO_RULE, SHIPSYS_RULE_COPY_INPUT,        ON,  0, 0x40,  50, 0},
    /* 17 */ {"Jump capacitor",  {1, 28, N, N},  SHIPSYS_NO_RULE, SHIPSYS_RULE_CHARGE_GATED,      ON,  0, 0x40,  30, 0},
    /* 18 */ {"Scanner",         {1, N, N, N},   SHIPSYS_NO_RULE, SHIPSYS_RULE_SCALE_INPUT,       ON,  0, 0x100, 20, 0},
    /* 19 */ {"Gun 2",           {33, 4, 10, N}, SHIPSYS_NO_RULE, SHIPSYS_RULE_GUN_HEAT,          ON,  0, 0x04,  15, 0},
    /* 20 */ {"Gun 1",           {33, 4, 10, N}, SHIPSYS_NO_RULE, SHIPSYS_RULE_GUN_HEAT,          ON,  0, 0x04,  15, 0},
    /* 21 */ {"Gun 3",           {33, 4, 10, N}, SHIPSYS_NO_RULE, SHIPSYS_RULE_GUN_HEAT,          ON,  0, 0x04,  15, 0},
    /* 22 */ {"Gun 4",           {33, 4, 10, N}, SHIPSYS_NO_RULE, SHIPSYS_RULE_GUN_HEAT,          ON,  0, 0x04,  15, 0},
    /* 23 */ {"Yaw thrusters",   {1, 10, N, N},  SHIPSYS_NO_RULE, SHIPSYS_RULE_FOLLOW_FLOOR_ON,   ON,  0, 0x01,  20, 0},
    /* 24 */ {"Pitch thrusters", {1, 10, N, N},  SHIPSYS_NO_RULE, SHIPSYS_RULE_FOLLOW_FLOOR_ON,   ON,  0, 0x01,  20, 0},
    /* 25 */ {"Roll thrusters",  {1, 10, N, N},  SHIPSYS_NO_RULE, SHIPSYS_RULE_FOLLOW_FLOOR_ON,   ON,  0, 0x01,  20, 0},
    /* 26 */ {"Main engine",     {1, N, N, N},   SHIPSYS_NO_RULE, SHIPSYS_RULE_FOLLOW_FLOOR_ON,   ON,  0, 0x02,  30, 0},
    /* 27 */ {"Governor",        {26, N, N, N},  SHIPSYS_NO_RULE, SHIPSYS_RULE_SCALE_INPUT,       ON,  0, 0x02,  20, 0},
    /* 28 */ {"Jump computer",   {2, N, N, N},   SHIPSYS_NO_RULE, SHIPSYS_RULE_SWITCH,            ON,  0, 0x40,  30, 0},
    /* 29 */ {"Drive",           {1, N, N, N},   SHIPSYS_NO_RULE, SHIPSYS_RULE_FOLLOW_FLOOR,      ON,  0, 0x20,  40, 0},
    /* 30 */ {"Lower turret",    {15, 10, N, N}, SHIPSYS_NO_RULE, SHIPSYS_RULE_GUNNER_A,          ON,  0, 0x08,  25, 0},
    /* 31 */ {"Upper turret",    {15, 10, N, N}, SHIPSYS_NO_RULE, SHIPSYS_RULE_GUNNER_B,          ON,  0, 0x10,  25, 0},
    // The hull's health is the craft's health percentage; it is mended only in dock.
    /* 32 */ {"Hull",            {N, N, N, N},   SHIPSYS_NO_RULE, SHIPSYS_RULE_EXPORT_LEVEL,      ON,  0, 0,     120, 1},
    /* 33 */ {"Master arm",      {1, N, N, N},   SHIPSYS_NO_RULE, SHIPSYS_RULE_SWITCH,            ON,  0, 0x04,  10, 0},
    /* 34 */ {"Comms",           {1, N, N, N},   SHIPSYS_NO_RULE, SHIPSYS_RULE_SCALE_INPUT,       ON,  0, 0x100, 20, 0},
}};

// The set-up calls in their order (the order of the craft's list and of the first order
// table): record, kind, subkind (the repair priority group), index within the group,
// level at set-up (fuel 1000 units, oxygen 4000 units, the backup thrusters' fixed 20 %).
const std::array<ShipsysSetupRow, SHIPSYS_COUNT> k_shipsys_setup_order = {{
    {32, 0, 5, 1, 1.0f},    {19, 0, 4, 1, 1.0f},  {20, 0, 4, 0, 1.0f},  {21, 0, 4, 2, 1.0f},
    {22, 0, 4, 3, 1.0f},    {30, 1, 4, 4, 1.0f},  {31, 1, 4, 5, 1.0f},  {23, 2, 3, 4, 1.0f},
    {24, 2, 3, 5, 1.0f},    {25, 2, 3, 6, 1.0f},  {26, 2, 3, 7, 1.0f},  {34, 3, 5, 2, 1.0f},
    {2, 3, 3, 0, 1.0f},     {27, 3, 3, 1, 1.0f},  {29, 4, 3, 2, 1.0f},  {13, 4, 1, 7, 1.0f},
    {12, 5, 1, 8, 1.0f},    {14, 5, 1, 9, 4000.0f}, {28, 5, 3, 3, 1.0f}, {3, 5, 2, 0, 1.0f},
    {4, 5, 2, 1, 1.0f},     {5, 5, 2, 2, 1.0f},   {6, 5, 2, 3, 1.0f},   {7, 5, 2, 4, 1.0f},
    {8, 5, 2, 5, 1.0f},     {10, 5, 2, 6, 0.2f},  {11, 5, 2, 6, 1.0f},  {0, 6, 1, 3, 1.0f},
    {1, 6, 1, 2, 1.0f},     {9, 6, 1, 4, 1000.0f}, {15, 6, 1, 5, 1.0f}, {16, 6, 1, 1, 95000.0f},
    {17, 7, 1, 6, 0.0f},    {18, 7, 1, 0, 500.0f}, {33, 8, 5, 0, 1.0f},
}};
// clang-format on

// Three slots repair at once: enough to mend a few systems together, few enough that the
// priority order of the groups matters after heavy damage.
const int32_t g_repair_slot_count = 3;
