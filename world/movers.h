// Simple movers: the move and think functions of objects that do not fly under the flight
// model (debris, wrecks, decoys, effect objects, some cameras), which integrate their
// position directly with the step's g_frame_seconds; and the usual controller update.
#pragma once

struct WorldObject;

// Velocity into the body's own axes, position += velocity dt, then the matrix turned
// about its y axis by pitch dt degrees and about its x axis by yaw dt degrees (the two
// deflections read as turn rates); the translation follows the position.
void beh_turn_by_rates(WorldObject* obj);
// The same, then a further turn by pitch and yaw degrees not scaled by the frame time.
void beh_tumble(WorldObject* obj);
// The matrix translation moves by velocity dt; the double position stays.
void beh_drift(WorldObject* obj);

// The usual controller update: the controller's velocity, render matrix and position
// copies follow the body.
void obj_sync_node(WorldObject* obj);
