// Small object callbacks that scripts give objects in place of the flight model's motion
// or the AI's think (set_routine chooses them by name): an object that does nothing, one
// that only keeps its motion time, one that flies back the way it came, a turning and
// animated showpiece, an object kept inside a box, an object driven by the joystick or the
// mouse with a swarm that follows it, and two objects whose main engine the joystick
// buttons work. They write the body directly; none of them runs the motion update.
//
// The animation counters are the controller's first three slots: slot 0 a turning angle
// that steps 2 degrees a frame and wraps above 360, slot 1 a level that swings between 0
// and 1000 by slot 2, which turns it round at either end.
#pragma once

#include <cstdint>

#include "math/vec.h"

struct WorldObject;

// The object the joystick drives (beh_joystick_drive publishes it each frame, null until
// then) and its matrix translation, which the swarm follows.
extern WorldObject* g_joystick_object;
extern Vec3 g_joystick_object_position;

// Design values.
constexpr float CALLBACK_BOX_MIN[3] = {-30000.0f, -30000.0f, -30000.0f};  // the box of beh_box_bounce
constexpr float CALLBACK_BOX_MAX[3] = {30000.0f, 30000.0f, 30000.0f};
constexpr float CALLBACK_K_BOUNCE = 2.0f;  // a bounce keeps 1 / this of the speed across the wall
// The easing of the joystick drive's deflections toward half the stick: d -= (s / 2 - d) / K,
// so K is negative (a positive one would carry d away from the stick).
constexpr float CALLBACK_K_JOY = -8.0f;
constexpr float CALLBACK_K_JOY_SPEED = 20.0f;  // button 1 lowers the speed by this each frame
// Nearer than this a swarm member takes the whole gap to the leader as a step. It is kept
// below a craft's size: the member then swings through the leader and back no farther out
// than it came from, where a reach of some thousands lets the whole steps pump the swing
// until it flies off.
constexpr float CALLBACK_K_SWARM = 50.0f;
constexpr float CALLBACK_K_MOUSE = 20.0f;  // world units per pixel of the mouse from the screen's centre
constexpr float CALLBACK_TEST_THRUST = 9000.0f;
constexpr float CALLBACK_K_VDAMP = 0.98f;  // the test vehicle keeps this of its velocity each frame
constexpr float CALLBACK_K_BTN = 500.0f;   // the button thrust's step of the main engine
constexpr uint8_t CALLBACK_SCAN_THRUST = 0x39, CALLBACK_SCAN_REVERSE = 0x36;  // space, right shift

// Think or move: nothing.
void beh_idle(WorldObject* obj);
// Move: the body's motion time := now.
void beh_stamp_time(WorldObject* obj);
// Move: the velocity turns round.
void beh_reverse_velocity(WorldObject* obj);
// Move: the matrix turns about y by the pitch deflection and about x by the yaw deflection
// (degrees, as stored, each frame); then the animation counters step.
void beh_turn_and_animate(WorldObject* obj);
// Move: an axis of the matrix translation outside the box is put on the wall it crossed,
// its velocity turned back and cut by CALLBACK_K_BOUNCE, and the body speed becomes 0.
void beh_box_bounce(WorldObject* obj);
// Move: the joystick's object. The deflections ease toward half the stick, the matrix takes
// the attitude they give (about x by -yaw, then y by pitch; the translation stays), the
// velocity is the nose times the body speed; button 1 (or the left mouse button) lowers the
// speed, button 2 (or the right one) stops it; then the animation counters step.
void beh_joystick_drive(WorldObject* obj);
// Move: a member of the joystick object's swarm. Stamps the time; unless it is that object,
// the velocity gains a step of 2 toward it (the whole way once within CALLBACK_K_SWARM) and
// the thrust, and the matrix translation moves by the velocity.
void beh_swarm_follow(WorldObject* obj);
// Move: the mouse's object. Pitch := mouse x, yaw := mouse y; with no mouse button the
// thrust is 0; the right button puts it at a random spot about the mouse's offset from the
// screen's centre, at rest.
void beh_mouse_drive(WorldObject* obj);
// Think: button 1 takes CALLBACK_K_BTN off the main thrust, button 2 stops it.
void beh_button_thrust(WorldObject* obj);
