// The mission set piece that takes a craft out of the star system: it flies to an object
// (a jump point or a waypoint beside one) and jumps out there to another system. The jump
// itself is the message handler's: the craft leaves the active list for the other
// system's objects.
#include <cmath>

#include "ai/beh.h"
#include "ai/beh_tuning.h"
#include "world/msg.h"
#include "world/steer.h"

using namespace beh;

BehaviourResult* ai_step_go_and_jump(BEH_ROUTINE_ARGS) {
  WorldObject* to = ai_arg_object(arg_a);
  if (!living(to) || !obj->controller) return end(out, 0.0f);
  switch (step) {
    case 0:
    case 1: {
      const Vec3d& p = to->body->position;
      const Vec3d& q = obj->body->position;
      const double dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
      if ((float)std::sqrt(dx * dx + dy * dy + dz * dz) <= BEH_JUMP_REACH) return yield(out, 2);
      // The routine steers there itself: the go-to behaviour keeps station at its distance
      // from an object that never moves and would never hand back.
      {
        StandoffFor keep(obj, BEH_JUMP_GO_TO);
        pilot_steer(obj, render_translation(to), &to->body->velocity, nullptr, speed_profile_follow);
      }
      return yield(out, 1);
    }
    default: {
      // A craft the mission counts never leaves it: it ends here instead.
      const int32_t system = (int32_t)arg_b;
      if (obj->flags & OBJ_COUNTED)
        msg_post(obj->mailbox, obj->mailbox, 0, MSG_DESTROY, 0, nullptr);
      else
        msg_post(obj->mailbox, obj->mailbox, 0, MSG_JUMP_OUT, (int32_t)sizeof system, &system);
      return end(out, 1.0f);
    }
  }
}
