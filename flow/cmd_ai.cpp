// The mission commands that drive the AI:
//   set_class O class_N                 the pilot's class (and its statistics entry's)
//   set_goal slot prerequisite O "preset" cool_down time_limit weight target score
//                                       goal slot 0..7 from a named preset (ai/presets.cpp):
//                                       the preset's condition scores it with the target (an
//                                       object name or a number) and the last number; slot 1
//                                       is selected at once. O becomes last_object.
//   set_goal_args slot O a b c          the slot's behaviour keeps its id with these arguments
//                                       (numbers, or names: an object name gives the object)
//   autopilot "preset" Otarget [on|off] the player craft flies the preset's behaviour at
//                                       Otarget; on engages the drive, off drops out of it
//   select_goal slot O                  clear_goal slot O
//   set_target O Otarget                set_second_target O Otarget [on|off]
//   ignore_object O                     forget_object O   (AI searches skip O for 500 ticks)
//   set_group g [O]                     without O: craft made next join group g; with O: O
//                                       joins it (a wingman when it is the player's group)
//   new_group                           craft made next join a fresh group
//   set_leader O                        leave_group O          find_leader g Oresult
//   set_patrol_option [on|off]          set_blast_flags O [on|off] [on|off]
//   find_by_roles Oresult role_N ...    find_next_by_roles Oresult role_N ...
//   stats_query V stats_hit|stats_killed subject
//                                       V := how many tracked objects of the subject were hit
//                                       (or killed): an object, a class_N (but the last), a
//                                       side_N (but the last), or a number (a group)
// Goal slots are 0..7, groups 0..32767: other numbers stop the script at their line.
#include "flow/cmd_ai.h"

#include <cstdio>

#include "ai/goals.h"
#include "ai/pilot.h"
#include "ai/presets.h"
#include "audio/sound.h"
#include "combat/contacts.h"
#include "combat/groups.h"
#include "combat/stats.h"
#include "flow/cmd_fitting.h"
#include "flow/cmd_world.h"
#include "script/commands.h"
#include "script/hooks.h"
#include "script/interp.h"
#include "script/keywords.h"
#include "script/readers.h"
#include "script/sym.h"
#include "world/flight.h"
#include "world/handler.h"
#include "world/obj.h"

namespace {

constexpr int32_t GROUP_MAX = INT16_MAX;

// ---- Operands -------------------------------------------------------------------------------------

int16_t arg_slot(ScrExec* x) { return (int16_t)scr_arg_int_in(&x->cursor, 0, AI_GOALS - 1, "goal slot"); }

AiPilot* need_pilot(ScrExec* x, WorldObject* obj) {
  if (!obj || !obj->body) {
    cmd_note_missing(x, "the name holds no object; nothing is done");
    return nullptr;
  }
  if (!obj->body->pilot) {
    cmd_note_missing(x, "the object has no pilot; nothing is done");
    return nullptr;
  }
  return obj->body->pilot;
}

WorldObject* need_object(ScrExec* x, WorldObject* obj) {
  if (!obj || !obj->body) {
    cmd_note_missing(x, "the name holds no object; nothing is done");
    return nullptr;
  }
  return obj;
}

// A preset by name; a name no preset has stops the script at its line.
const ScriptBehaviourPreset* arg_preset(ScrExec* x) {
  ScriptCell* at = x->cursor;
  const char* name = scr_arg_text(&x->cursor);
  const ScriptBehaviourPreset* e = ai_preset_find(name);
  if (!e) scr_run_error(SCR_STOP_BAD_BEHAVIOUR, at, "no goal preset is named \"%s\"", name);
  return e;
}

bool is_name(const ScriptCell* c) { return c->code == TOK_NAME || c->code == TOK_NEW_NAME; }
bool is_number(const ScriptCell* c) { return c->code == TOK_LITERAL && c->aux == SCR_LIT_NUMBER; }

// ---- Commands -------------------------------------------------------------------------------------

void cmd_set_class(ScrExec* x) {
  WorldObject* obj = scr_arg_object(&x->cursor);
  int32_t cls = scr_arg_keyword(&x->cursor, KW_CLASS_FIRST, KW_CLASS_LAST);
  AiPilot* p = need_pilot(x, obj);
  if (!p) return;
  p->pilot_class = (int16_t)cls;
  if (obj->controller)
    if (StatsEntry* e = stats_find((int32_t)obj->controller->slot[SLOT_STATS_SERIAL])) e->pilot_class = cls;
}

void cmd_set_goal(ScrExec* x) {
  int16_t slot = arg_slot(x);
  int8_t prerequisite = (int8_t)scr_arg_int_in(&x->cursor, 0, AI_GOALS - 1, "prerequisite slot");
  WorldObject* obj = scr_arg_object(&x->cursor);
  if (g_sym_last_object) {
    g_sym_last_object->value = reinterpret_cast<intptr_t>(obj);
    scr_decoded_forget();
  }
  const ScriptBehaviourPreset* e = arg_preset(x);
  int32_t a = scr_trunc(scr_arg_number(&x->cursor));
  int32_t b = scr_trunc(scr_arg_number(&x->cursor));
  int32_t c = scr_trunc(scr_arg_number(&x->cursor));
  // The target: an object name gives its object; a number or another name its value.
  AiArg target = 0;
  ScriptCell* t = x->cursor;
  if (is_name(t)) {
    ScriptSymbol* s = scr_arg_variable(&x->cursor, 0);
    target = (s->type & SCR_TYPE_OBJECT) ? ai_arg_from_object(scr_symbol_object(s)) : (AiArg)scr_symbol_int(s);
  } else if (is_number(t)) {
    target = scr_trunc(scr_arg_number(&x->cursor));
  } else {
    scr_arg_expected(t, SCR_STOP_NO_OPERAND, "an object name or a number");
  }
  int32_t weight = scr_trunc(scr_arg_number(&x->cursor));
  AiPilot* p = need_pilot(x, obj);
  if (!p) return;
  p->goals[slot].name = e->name;
  ai_goal_set_condition(p, slot, prerequisite, a, b, c, e->condition, target, weight);
  ai_goal_set_behaviour(p, slot, e->behaviour, e->a, e->b, e->c);
  if (slot == 1) ai_goal_select(obj, 1);
}

// A behaviour argument: a name that holds an object gives the object (a pointer read as
// a 32-bit number would be cut short), any other name or a number its value.
AiArg arg_behaviour(ScrExec* x) {
  ScriptCell* t = x->cursor;
  if (t->code == TOK_NAME) {
    ScriptSymbol* s = reinterpret_cast<ScriptSymbol*>(t->value);
    if (s && (s->type & SCR_TYPE_OBJECT)) {
      x->cursor = t + 1;
      return ai_arg_from_object(scr_symbol_object(s));
    }
  }
  return scr_arg_integer(&x->cursor);
}

void cmd_set_goal_args(ScrExec* x) {
  int16_t slot = arg_slot(x);
  WorldObject* obj = scr_arg_object(&x->cursor);
  AiArg args[3];
  for (AiArg& a : args) a = arg_behaviour(x);
  AiPilot* p = need_pilot(x, obj);
  if (!p) return;
  ai_goal_set_behaviour(p, slot, p->goals[slot].behaviour, args[0], args[1], args[2]);
  if (slot == p->current_goal) ai_goal_select(obj, slot);
}

void cmd_autopilot(ScrExec* x) {
  const ScriptBehaviourPreset* e = arg_preset(x);
  WorldObject* target = scr_arg_object(&x->cursor);
  int32_t sw = scr_arg_opt_keyword(&x->cursor, KW_SWITCH_FIRST, KW_SWITCH_LAST);
  WorldObject* player = g_player_craft;
  AiPilot* p = obj_pilot(player);
  if (!p) {
    cmd_note_missing(x, "the player craft has no pilot to fly it; the autopilot is not engaged");
    return;
  }
  WorldObject* controlled = g_controlled_object && g_controlled_object->body ? g_controlled_object : nullptr;
  if (sw == 0) {
    player->body->flags |= BODY_DRIVE;
    snd_play_id(AUTOPILOT_SOUND_ENGAGE, 0, 0, 0, 0);
    if (controlled) {
      Body* b = controlled->body;
      obj_stop_thrust(controlled);
      b->burn_time = b->flight_model ? (int32_t)b->flight_model->drive_spool_up : 0;
      b->thrust[2] = AUTOPILOT_DRIVE_SPEED;
      b->set_speed = AUTOPILOT_DRIVE_SPEED;
    }
  } else if (sw == 1) {
    snd_play_id(AUTOPILOT_SOUND_DROP, 0, 0, 0, 0);
    if (controlled) {
      controlled->body->burn_time = AUTOPILOT_DROP_BURN;
      controlled->body->set_speed = 0.0f;
    }
  }
  p->goals[1].name = e->name;
  ai_goal_set_condition(p, 1, 0, 0, 0, AUTOPILOT_SCORE, ai_score_constant, AUTOPILOT_SCORE, 0);
  ai_goal_set_behaviour(p, 1, e->behaviour, e->a, e->b, e->c);
  ai_goal_select(player, 1);
  player->body->second_target = target;
  player->body->flags |= BODY_AUTOPILOT;
}

void cmd_select_goal(ScrExec* x) {
  int16_t slot = arg_slot(x);
  WorldObject* obj = scr_arg_object(&x->cursor);
  if (need_pilot(x, obj)) ai_goal_select(obj, slot);
}

void cmd_clear_goal(ScrExec* x) {
  int16_t slot = arg_slot(x);
  AiPilot* p = need_pilot(x, scr_arg_object(&x->cursor));
  if (!p) return;
  GoalSlot& g = p->goals[slot];
  g.condition = nullptr;
  g.cond_a = g.cond_b = 0;
  g.behaviour = 0;
  for (AiArg& a : g.behaviour_args) a = 0;
  g.saved_target = g.saved_second_target = nullptr;
}

void cmd_set_target(ScrExec* x) {
  const bool second = x->ip->code == OP_SET_SECOND_TARGET;
  WorldObject* a = scr_arg_object(&x->cursor);
  WorldObject* b = scr_arg_object(&x->cursor);
  int32_t sw = scr_arg_opt_keyword(&x->cursor, KW_SWITCH_FIRST, KW_SWITCH_LAST);
  if (!need_object(x, a) || !need_object(x, b)) return;
  AiPilot* p = a->body->pilot;
  GoalSlot* g = p && p->current_goal >= 0 && p->current_goal < AI_GOALS ? &p->goals[p->current_goal] : nullptr;
  if (second) {
    a->body->second_target = b;
    if (g) g->saved_second_target = b;
    if (a == g_player_craft && sw == 0) contacts_select_target(b);
  } else {
    a->body->target = b;
    if (g) g->saved_target = b;
    contacts_select_target(b);
  }
}

void cmd_ignore_object(ScrExec* x) {
  WorldObject* obj = need_object(x, scr_arg_object(&x->cursor));
  if (!obj) return;
  if (x->ip->code == OP_FORGET_OBJECT)
    world_forget_object(obj);
  else
    world_forget_second_target(obj);
  g_ai_ignore_ticks = AI_IGNORE_TICKS;
  g_ai_ignored_object = obj;
}

void cmd_set_group(ScrExec* x) {
  int32_t g = scr_arg_int_in(&x->cursor, 0, GROUP_MAX, "group");
  ScriptSymbol* s = scr_arg_opt_data(&x->cursor);
  if (!s) {
    g_spawn_group = g;
    if (g_group_id_counter <= g) g_group_id_counter = g + 1;
    return;
  }
  WorldObject* obj = scr_symbol_object(s);
  AiPilot* p = need_pilot(x, obj);
  if (!p) return;
  p->group = (int16_t)g;
  AiPilot* pp = obj_pilot(g_player_craft);
  if (pp && g_player_craft != obj && pp->group == g) wing_add(obj);
}

void cmd_new_group(ScrExec*) {
  if (g_group_id_counter > GROUP_MAX) g_group_id_counter = 1;  // the numbers go round, never above 16 bits
  g_spawn_group = g_group_id_counter;
  g_group_id_counter++;
}

void cmd_set_leader(ScrExec* x) {
  WorldObject* obj = scr_arg_object(&x->cursor);
  AiPilot* p = need_pilot(x, obj);
  if (!p || p->group == 0) return;
  p->flags |= PILOT_LEADER;
  obj->body->flags |= AI_LEADER_TACTICS;
  for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next) {
    AiPilot* op = obj_pilot(o);
    if (o != obj && op && op->group == p->group) op->leader = obj;
  }
}

void cmd_leave_group(ScrExec* x) {
  WorldObject* obj = need_object(x, scr_arg_object(&x->cursor));
  if (obj) group_leave(obj);
}

void cmd_find_leader(ScrExec* x) {
  int32_t g = scr_arg_int_in(&x->cursor, 0, GROUP_MAX, "group");
  ScriptSymbol* v = scr_arg_variable(&x->cursor, SCR_TYPE_OBJECT);
  WorldObject* found = nullptr;
  for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next) {
    AiPilot* p = obj_pilot(o);
    if (p && p->group == g && (p->flags & PILOT_LEADER)) found = o;
  }
  if (found) scr_store_object(v, found);
}

void cmd_set_patrol_option(ScrExec* x) {
  g_patrol_option = scr_arg_opt_keyword(&x->cursor, KW_SWITCH_FIRST, KW_SWITCH_LAST) == 1 ? 0 : 0xFF;
}

void cmd_set_blast_flags(ScrExec* x) {
  WorldObject* obj = scr_arg_object(&x->cursor);
  int32_t a = scr_arg_opt_keyword(&x->cursor, KW_SWITCH_FIRST, KW_SWITCH_LAST);
  int32_t b = scr_arg_opt_keyword(&x->cursor, KW_SWITCH_FIRST, KW_SWITCH_LAST);
  g_blast_option = b == 1 ? 0 : 0xFF;
  if (!need_object(x, obj)) return;
  if (a == 1)
    obj->body->flags &= ~(uint32_t)BODY_BLAST;
  else
    obj->body->flags |= BODY_BLAST;
}

void cmd_find_by_roles(ScrExec* x) {
  ScriptSymbol* v = scr_arg_variable(&x->cursor, SCR_TYPE_OBJECT);
  uint32_t mask = scr_arg_keyword_mask(&x->cursor, KW_ROLE_FIRST, KW_ROLE_LAST, true);
  if (x->ip->code == OP_FIND_BY_ROLES)
    scr_store_object(v, world_find_by_faction(mask));
  else
    scr_store_object(v, world_find_next_by_faction(scr_symbol_object(v), mask));
}

void cmd_stats_query(ScrExec* x) {
  ScriptSymbol* v = scr_arg_variable(&x->cursor, SCR_TYPE_INT);
  int32_t mode = scr_arg_keyword(&x->cursor, KW_STATS_MODE_FIRST, KW_STATS_MODE_LAST);
  ScriptCell* s = x->cursor;
  if (s->code == TOK_LINE || s->code == TOK_END) scr_arg_expected(s, SCR_STOP_NO_OPERAND, "a statistics subject");
  x->cursor = s + 1;
  int16_t kind = -1;
  intptr_t value = 0;
  if (is_name(s)) {
    const ScriptSymbol* sym = reinterpret_cast<const ScriptSymbol*>(s->value);
    if (sym->type == SCR_TYPE_OBJECT) {
      kind = 0;
      value = sym->value;
    }
  } else if (is_number(s)) {
    kind = 3;
    float f;
    memcpy(&f, reinterpret_cast<const void*>(s->value), sizeof f);
    value = scr_trunc(f);
  } else if (s->code >= KW_CLASS_FIRST && s->code < KW_CLASS_LAST) {
    kind = 1;
    value = s->code - KW_CLASS_FIRST;
  } else if (s->code >= KW_SIDE_FIRST && s->code < KW_SIDE_LAST) {
    kind = 2;
    value = s->code - KW_SIDE_FIRST;
  }
  if (kind < 0) {
    cmd_note_missing(x, "the subject is no object, number, class or side; the variable keeps its value");
    return;
  }
  scr_symbol_store_int(v, stats_query(kind, (uint8_t)mode, value), x->ip);
}

// Each level starts with no wingmen and no ignored object.
void forget_level() {
  wing_reset();
  g_ai_ignore_ticks = 0;
  g_ai_ignored_object = nullptr;
}

}  // namespace

void ai_cmd_register_commands() {
  static bool s_reset_registered;
  if (!s_reset_registered) s_reset_registered = scr_register_reset(forget_level);
  ai_groups_register_hooks();
  scr_set_command(OP_SET_CLASS, cmd_set_class);
  scr_set_command(OP_SET_GOAL, cmd_set_goal);
  scr_set_command(OP_SET_GOAL_ARGS, cmd_set_goal_args);
  scr_set_command(OP_AUTOPILOT, cmd_autopilot);
  scr_set_command(OP_SELECT_GOAL, cmd_select_goal);
  scr_set_command(OP_CLEAR_GOAL, cmd_clear_goal);
  scr_set_command(OP_SET_TARGET, cmd_set_target);
  scr_set_command(OP_SET_SECOND_TARGET, cmd_set_target);
  scr_set_command(OP_IGNORE_OBJECT, cmd_ignore_object);
  scr_set_command(OP_FORGET_OBJECT, cmd_ignore_object);
  scr_set_command(OP_SET_GROUP, cmd_set_group);
  scr_set_command(OP_NEW_GROUP, cmd_new_group);
  scr_set_command(OP_SET_LEADER, cmd_set_leader);
  scr_set_command(OP_LEAVE_GROUP, cmd_leave_group);
  scr_set_command(OP_FIND_LEADER, cmd_find_leader);
  scr_set_command(OP_SET_PATROL_OPTION, cmd_set_patrol_option);
  scr_set_command(OP_SET_BLAST_FLAGS, cmd_set_blast_flags);
  scr_set_command(OP_FIND_BY_ROLES, cmd_find_by_roles);
  scr_set_command(OP_FIND_NEXT_BY_ROLES, cmd_find_by_roles);
  scr_set_command(OP_STATS_QUERY, cmd_stats_query);
}
