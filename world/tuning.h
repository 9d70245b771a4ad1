// The world's design constants for the step, the message handler, the flight model and
// the steering controller, in one place. Units: world units (a fighter is about 1,500
// long), seconds unless said to be ticks (1/100 s), degrees, deflections -100..100.
// Changing a value here changes how every craft flies; the flight and steering tests
// pin the behaviour that these values give.
#pragma once

#include <cstdint>

// ---- World step ---------------------------------------------------------------------------
// Slow motion on the ship-systems screen: the seconds delta is divided by this and the
// tick delta by WORLD_SLOW_MOTION_TICKS, so both slow down by the same factor.
constexpr float WORLD_SLOW_MOTION_DIVISOR = 5.0f;
constexpr int32_t WORLD_SLOW_MOTION_TICKS = 5;
// The level's two fixed looping sounds (audio/sound.h SND_AMBIENT and SND_AMBIENT_DRIVE):
// the ambience plays at this volume; the drive roar is silenced, then takes the engine
// volume of the controlled craft.
constexpr int32_t WORLD_AMBIENT_VOLUME = -3000;  // hundredths of a decibel
constexpr int32_t WORLD_SILENT_VOLUME = -10000;
// The objective's idle routine: reaction routine WORLD_IDLE_ROUTINE_FIRST + rand() % 2.
constexpr int32_t WORLD_IDLE_ROUTINE_FIRST = 5;
// Re-placed objects (body flag BODY_REPLACE) look for a free spot within this range.
constexpr float WORLD_REPLACE_RANGE = 100000.0f;
// The floating-origin cells: the player craft is kept within one cell of the origin on
// every axis; under the drive it covers a cell in a few frames, so its cell is larger.
constexpr double WORLD_CELL = 1.0e8;
constexpr double WORLD_DRIVE_CELL = 1.0e9;
// The proximity beeper: threats nearer than this beep, every distance / divisor ticks.
constexpr float WORLD_BEEP_RANGE = 1000000.0f;
constexpr float WORLD_BEEP_DIVISOR = 100.0f;
constexpr int16_t WORLD_BEEP_SOUND = 44;

// ---- Message handler ----------------------------------------------------------------------
// A launched object whose target is within this gap (surface to surface) lives on at its
// lifetime check; farther, or with no target, it ends through its hit function.
constexpr float MSG_KEEP_ALIVE_GAP = 200000.0f;
constexpr int32_t MSG_JUMP_DELAY = 70;         // ticks from the jump out to the arrival
constexpr int32_t MSG_SHAKE_POSTPONE = 300;    // ticks a second shake pushes the end back to
constexpr int32_t MSG_SHAKE_LENGTH = 250;      // ticks of a fresh shake
constexpr int32_t MSG_HIGHLIGHT_LENGTH = 200;  // ticks of a highlight
constexpr int32_t MSG_HIT_SOUND = 10;          // the hit sound and its pitch spread
constexpr int32_t MSG_HIT_SOUND_SPREAD = 8000;
constexpr int32_t MSG_IMPACT_SOUND = 20;  // the collision thud
constexpr int32_t MSG_IMPACT_SOUND_SPREAD = 2000;
constexpr int32_t MSG_COUPLE_SOUND = 30;
constexpr int32_t MSG_COUPLE_SOUND_SPREAD = 2000;
constexpr int16_t MSG_IMPACT_EFFECT = 14;     // the impact effect kind of an unpiloted object
extern const char* const k_msg_jump_movie;    // played when the player craft arrives

// ---- Flight model -------------------------------------------------------------------------
// A deflection of 100 asks for the full turn rate.
constexpr float FLIGHT_K_DEFL = 0.01f;
// Maximum speed := speed parameter x K1: the speed parameter is the cruise speed itself.
constexpr float FLIGHT_K1 = 1.0f;
// The derived coefficients c1..c4 have no reader in the world; their constants only fix
// what the records hold (c1: seconds to pitch 90 degrees less the roll time, c3: thrust
// per degree of pitch, c4: the manoeuvring thrust).
constexpr float FLIGHT_K2 = 90.0f;
constexpr float FLIGHT_K3 = 90.0f;
constexpr float FLIGHT_K4 = 180.0f;
constexpr float FLIGHT_K5 = 1.0f;
constexpr float FLIGHT_K6 = 1.0f;
constexpr float FLIGHT_K7 = 1.0f;
// Pilot rating: f = K_r0 - (skill - 50) / (skill < 50 ? K_r1 : K_r2). The divisors are
// negative so that skill improves a craft: skill 0 flies at half the nominal figures,
// skill 100 at 1.25 times.
constexpr float FLIGHT_K_R0 = 1.0f;
constexpr float FLIGHT_K_R1 = -100.0f;
constexpr float FLIGHT_K_R2 = -200.0f;
// Initial values of a new flight model.
constexpr float FLIGHT_SPOOL_UP = 300.0f;  // ticks from engaging the drive to full drive motion
constexpr float FLIGHT_FIELD19 = 0.1f;
constexpr float FLIGHT_THROTTLE_STEP = 0.3f;  // the player's throttle steps
constexpr float FLIGHT_JUMP_LEVEL = 100.0f;

// The drive. Its speed D grows exponentially: by the factor r = growth / K_growth per
// second, from the minimum drive speed Vmin (where it starts) to the model's top speed.
constexpr float DRIVE_VMIN = 100000.0f;
constexpr float DRIVE_K_GROWTH = 1000.0f;  // a growth of 2,500 multiplies D by 2.5 a second
// dD/dt = ln(r) x r^t x K_time with r^t = D / Vmin: K_time = Vmin makes the time unit 1 s.
constexpr float DRIVE_K_TIME = DRIVE_VMIN;
// The blend between the velocity and the drive motion: the drive takes over during the
// last DRIVE_K_SPOOL ticks of the spool-up and hands back over the whole 100-tick drop-out,
// so the position moves continuously through both.
constexpr float DRIVE_K_SPOOL = 100.0f;
constexpr float DRIVE_K_SPOOL_HI = 100.0f;   // blend while 0 < countdown < this
constexpr float DRIVE_K_SPOOL_LO = -100.0f;  // blend while this < countdown < 0
constexpr float DRIVE_K_ONE = 1.0f;
constexpr int32_t DRIVE_DROP_OUT = -100;    // the countdown a shaken craft drops out from
constexpr float DRIVE_SET_SPEED = 1.0e10f;  // engaging asks for as much as the drive gives
// Time runs faster at drive speeds for the player: with lt = log10(D) above K_ts0 the
// game speed is (lt - K_ts0) x k - K_ts2, k the gap to the set speed in decades (1..4).
constexpr float DRIVE_K_TS0 = 5.0f;  // log10(Vmin): real time at the slowest drive speed
constexpr float DRIVE_K_TS1 = 4.0f;
constexpr float DRIVE_K_TS2 = -1.0f;  // so that the factor starts at 1
// Director kinds and sounds of the drive.
constexpr int16_t DRIVE_DIRECTOR_ENGAGE = 8;
constexpr int16_t DRIVE_DIRECTOR_DISENGAGE = 9;
constexpr int16_t DRIVE_SOUND_ENGAGE = 31;
constexpr int16_t DRIVE_SOUND_DISENGAGE = 33;

// The engine level (what the engine's look and the sound of others follow): an idle
// engine still shows K_lvl; an inverted engine (controller flag) shows K_lvl less a
// K_lvl2 share of the level.
constexpr float ENGINE_K_LVL = 500.0f;
constexpr float ENGINE_K_LVL2 = 0.01f;
// Animation value 2: K_anim at full main thrust; an unpiloted object shows the same 32.
constexpr float ENGINE_K_ANIM = 32.0f;
constexpr intptr_t ENGINE_ANIM_UNPILOTED = 32;
constexpr intptr_t ENGINE_ANIM_MAX = 1000000000;  // the level's bound (the share far beyond 1 under the drive)
// The engine volume of the controlled craft: V = ((X / main thrust) x K_v2 - (S / K_v3)
// x K_v4 - K_v5) x K_v6, X the forward thrust less 1/K_v1 of the lateral, S the turn
// inputs: idle is at half volume, full thrust at full, hard turning takes a fifth off.
constexpr float ENGINE_K_V1 = 2.0f;
constexpr float ENGINE_K_V2 = 0.5f;
constexpr float ENGINE_K_V3 = 300.0f;
constexpr float ENGINE_K_V4 = 0.2f;
constexpr float ENGINE_K_V5 = -0.5f;
constexpr float ENGINE_K_V6 = 10000.0f;
constexpr float ENGINE_K_V7 = 10000.0f;  // above this the volume is full

// The motion update's blast damage range (body flag BODY_BLAST) and the health below
// which a crippled craft damages itself.
constexpr float FLIGHT_BLAST_RANGE = 2.5e7f;
constexpr int32_t FLIGHT_CRIPPLED_HEALTH = 45;

// ---- Steering -----------------------------------------------------------------------------
// Axis angles from a direction's sideways component s and forward component c.
constexpr float STEER_K_DEAD = 0.001f;  // |s| below this with c > K_ahead is straight ahead
constexpr float STEER_K_AHEAD = 0.0f;
constexpr float STEER_K_FRONT = 0.0f;       // c above this: the angle is -asin(s); else beside or behind
constexpr float STEER_A_NEG = 90.0f;        // the fixed angles beside or behind: a full quarter turn,
constexpr float STEER_A_POS = -90.0f;       // continuous with -asin(s) at c = 0
constexpr float STEER_K_ROLL_DEAD = 0.05f;  // roll angle 0 while both components are below this
// The smoothing law: factors (K_one - |angle / K_ang|)^n fall from 1 at 0 to 0 at K_ang;
// each think tick halves the gap between a deflection and the full deflection.
constexpr float STEER_K_ANG = 180.0f;
constexpr float STEER_K_ONE = 1.0f;
constexpr float STEER_D_NEG = -100.0f;  // full deflections for a negative and a positive turn
constexpr float STEER_D_POS = 100.0f;
constexpr float STEER_K_HALF = 2.0f;
constexpr float STEER_K_FINE = 10.0f;       // roll deflection fades in below this many degrees
constexpr float STEER_K_ROLL_DONE = 15.0f;  // roll-then-yaw: yaw once the roll is below this
constexpr float STEER_K_ALIGNED = 0.5f;     // face_direction: below this the roll is left alone
constexpr float STEER_K_STILL = 1.0f;       // a velocity shorter than this gives no facing
constexpr float STEER_K_MATCH = 500.0f;     // match_velocity: closeness 0 beyond this change
constexpr float STEER_K_FOLLOW = 1000.0f;   // follow_velocity: closeness 0 beyond this change
constexpr float STEER_K_MIN_FWD = 4.0f;     // forward thrust at least main thrust / this
// turn_and_burn: it burns once the nose is within acos(BURN_ON) of the change and turns
// again only below acos(BURN_OFF); after a switch the mode holds for BURN_HOLD calls, so a
// change near either edge cannot flip the mode every frame.
constexpr float STEER_BURN_ON = 0.95f;
constexpr float STEER_BURN_OFF = 0.8f;
constexpr int16_t STEER_BURN_HOLD = 10;
constexpr float STEER_K_STOP = 10.0f;       // brake: speeds below this snap to rest
constexpr float STEER_K_IDLE = 10.0f;       // brake: thrust below this snaps to 0
constexpr float STEER_K_IDLE_PENALTY = 0.25f;
constexpr float STEER_K_LAT = 0.1f;          // cancel_velocity: lateral thrust share of the main thrust
constexpr float STEER_K_NEAR = 5000.0f;      // steer: nearer than this it faces the target's velocity
constexpr float STEER_K_LAG = 0.1f;          // seconds taken off the turn time of the second prediction
constexpr float STEER_K_CLOSE = DRIVE_VMIN;  // steer's closeness falls to 0 at this distance
constexpr float STEER_LOOK_AHEAD = 0.25f;    // seconds of the first prediction
// The braking profile: v = sqrt(d x main thrust x K_brake). K_brake = 2 is exactly the
// stopping speed; 1 leaves half the thrust in hand for the turn lag and the corrections.
constexpr float STEER_K_BRAKE = 1.0f;
constexpr float STEER_K_FLOOR = 500.0f;  // min500: a slower profile speed becomes 500
constexpr float STEER_K_CONST = 2000.0f;
constexpr float STEER_NO_TURN = 36000.0f;  // seconds a turn costs about an axis that cannot turn

// ---- Weapons: guided missiles, blasts and homing charges ----
constexpr float WEAPON_K_MIN_DRIVE = 2500000.0f;   // K_min: a slower drive reads as this speed (A)
constexpr float WEAPON_TRIGGER_FAR = 2500000.0f;   // the A a missile without a drive reading takes
constexpr float WEAPON_TRIGGER_NEAR = 1000000.0f;  // the trigger distance against a target off its drive
constexpr float WEAPON_K_A = -1.0f;  // set speed = burn_param x (u.z - K_a) / K_b - K_c: full on the nose,
constexpr float WEAPON_K_B = 2.0f;   // nothing straight behind
constexpr float WEAPON_K_C = 0.0f;
constexpr float WEAPON_K_FLOOR = 1.0f;            // a set speed at or below this is 0
constexpr float WEAPON_K_E = 2.0f;                // a target setting more than K_e times its speed slows down
constexpr float WEAPON_K_F = 0.5f;                // the share of its speed taken off then
constexpr int32_t WEAPON_BLAST_HIT_DELAY = 4000;  // ticks from the blast to its own end
constexpr int32_t WEAPON_BLAST_PERIOD = 200;      // ticks between two shakes of a blast
constexpr float WEAPON_K_BURN = 240.0f;    // burn ticks lost per second = thrust / this: 24,000 burns in real time
constexpr float WEAPON_K_NEAR = 20000.0f;  // the impact effect needs the target nearer than both
constexpr float WEAPON_K_HIT = 15000.0f;
constexpr uint32_t WEAPON_ROLE_IMPACT = 0x4000;  // guided weapons that burst at the target
constexpr float WEAPON_SPIN_STRENGTH = 1000.0f;
constexpr uint8_t WEAPON_FLASH_COLOUR = 64;
constexpr int16_t WEAPON_IMPACT_SOUND = 8;
constexpr int32_t WEAPON_IMPACT_SOUND_SPREAD = 2000;
constexpr float WEAPON_K_TRIGGER = 30000.0f;  // a homing charge bursts with an enemy craft this near
constexpr float WEAPON_K_BLAST = 60000.0f;    // its blast reaches this far
constexpr float WEAPON_K_DMG = 400.0f;        // the impact value at the centre of the blast
constexpr int32_t WEAPON_BLAST_DAMAGE = 60;
constexpr float WEAPON_HOMING_SPEED = 250000.0f;
constexpr float WEAPON_K_IMPACT = 1.0f;  // impact offsets are divided by this
constexpr int32_t WEAPON_IMPACT_DELAY = 4;
// The fast object: it grows while more than FAST_GROW_TICKS are left, its growth rate
// losing this fraction of every growth; its mesh is one unit across, scaled by the radius.
constexpr int16_t FAST_GROW_TICKS = 200;
constexpr float FAST_K_DECAY = 0.5f;
constexpr float FAST_K_SCALE = 1.0f;
// The clear colour: 164 + rand() % 16 while the player craft is inside; over the last
// FAST_FADE_TICKS k = (countdown x K_in)^2 below 200 ticks, else (250 - countdown) x
// K_out, and the colour is K_c0 - k x K_c1 (175 at both ends, 164 at 200 ticks).
constexpr uint8_t FAST_INSIDE_COLOUR = 164;
constexpr int16_t FAST_FADE_TICKS = 250;
constexpr float FAST_K_IN = 0.005f, FAST_K_OUT = 0.02f, FAST_K_C0 = 175.0f, FAST_K_C1 = 11.0f;
// The spin jitter of a shaken craft under the drive.
constexpr float WEAPON_K_J1 = 5.0f, WEAPON_K_J2 = 2000.0f, WEAPON_K_J3 = 2000.0f, WEAPON_K_J4 = 500.0f;
constexpr float WEAPON_K_J5 = 100.0f, WEAPON_K_J6 = 5.0f;

// ---- The pursuit check ------------------------------------------------------------------
// The distance a pursuer covers while it turns is PURSUIT_TURN_DIST x (PURSUIT_TURN /
// (roll rate + yaw rate)): a craft of 30 + 30 degrees a second allows 1 x 1,000.
constexpr float PURSUIT_TURN_DIST = 1000.0f;
constexpr float PURSUIT_TURN = 60.0f;
constexpr float PURSUIT_MIN_RATES = 0.001f;  // turn rates summed below this allow no turn
// The drive is asked for when the gap takes longer than this (seconds) at the top cruise
// speed, or is farther than PURSUIT_FAR beyond the target's radius.
constexpr float PURSUIT_FAR_TIME = 30.0f;
constexpr float PURSUIT_FAR = 1000000.0f;
// ... or when the two draw apart faster than PURSUIT_TURN_DIST a second with more than
// this between them.
constexpr float PURSUIT_SEP = 100000.0f;

// ---- Orbits -----------------------------------------------------------------------------
// The circular-orbit speed about a planet of mass M at centre distance a is
// sqrt(M x ORBIT_K_GRAV / a) x ORBIT_K_ORBIT. ORBIT_K_GRAV is the gravitational constant
// (world units are metres, masses kilograms); the planets' pull (the combat module's
// planet contact) is derived from it, so an orbit at that speed stays round.
constexpr float ORBIT_K_GRAV = 6.674e-11f;
constexpr float ORBIT_K_ORBIT = 1.0f;
// Below this approximate speed the orbit along the velocity goes along the nose instead.
constexpr float ORBIT_K_SLOW = 1.0f;

// ---- Collision avoidance ------------------------------------------------------------------
// No avoidance of a partner that the craft outweighs more than AVOID_K_MASS times.
constexpr float AVOID_K_MASS = 20.0f;
// Under the drive two craft nearer than AVOID_K_GAP x their radii summed are pushed apart
// by AVOID_K_PUSH x the overlap a second, an overlap above AVOID_K_PUSH_MAX / AVOID_K_PUSH
// pushing at AVOID_PUSH_CAP.
constexpr float AVOID_K_GAP = 1.5f;
constexpr float AVOID_K_PUSH = 2.0f;
constexpr float AVOID_K_PUSH_MAX = 1000000.0f;
constexpr float AVOID_PUSH_CAP = 500000.0f;
// The danger range is (closing - AVOID_K_CLOSE_DOT) x 2 x the radii summed while the two
// close (from half a radii sum when they slide past to 2.5 head on), 2 radii sums while
// they part; inside AVOID_K_SAFE of it the craft turns away with all its thrust. A wider
// range keeps attackers off the targets they close on.
constexpr float AVOID_K_CLOSE_DOT = -0.25f;
constexpr float AVOID_K_SAFE = 0.5f;
// Closing straight on, the craft thrusts straight back.
constexpr float AVOID_K_TINY = 0.01f;
