// Sprites: frame sequences on the shared camera-facing square.
#include "scene/fx_sprite.h"

#include "gfx/random.h"
#include "math/mat4.h"
#include "r3d/scene/r3d_material.h"
#include "r3d/scene/r3d_model.h"
#include "r3d/scene/r3d_module.h"
#include "r3d/scene/r3d_node.h"
#include "r3d/scene/r3d_traverse.h"
#include "scene/fx_mesh.h"
#include "scene/scene.h"
#include "world/handler.h"
#include "world/movers.h"
#include "world/msg.h"
#include "world/obj.h"
#include "world/part.h"

// Sprites run on one shared square and one frame counter per object. vfx_spawn_sprite creates the
// object, gives it motion from its owner, and lets vfx_sprite_anim_start bind a table entry's
// material and the drawing callback to the square. From then on drawing drives the animation:
// vfx_sprite_anim_step reads the object's counter, shifts the shared material's map to that frame,
// draws and counts up, and past the end it posts a destroy message. Independently,
// vfx_face_camera_update rebuilds the object's axes towards the view object.
SpriteSequence g_sprite_sequences[SPRITE_SEQUENCES] = {
    {"sw_sprite_burst", 0, 0, 4, 0.0f, nullptr},  // a spark that flares and dies away
};

namespace {

constexpr float RAND_DIVISOR = 32767.0f;

// Finds the entry by the material it was last started with. Entries not yet started have a null
// bound, so the test of m keeps a null material from matching one of them.
const SpriteSequence* sequence_of(const Material* m) {
  for (const SpriteSequence& s : g_sprite_sequences)
    if (m && s.bound == m) return &s;
  return nullptr;
}

}  // namespace

// The counter is rewound before the sequence is checked, so a refused sequence still restarts the
// count. The material must be found and the frame count positive before anything shared is
// changed.
void vfx_sprite_anim_start(WorldObject* obj, int16_t n) {
  if (!obj || !obj->controller) return;
  obj->controller->slot[SPRITE_SLOT_FRAME] = 0;
  if (n < 0 || n >= SPRITE_SEQUENCES) return;
  SpriteSequence& e = g_sprite_sequences[n];
  Material* m = r3d_mtl_find(e.material);
  if (!m || e.frames <= 0) return;
  e.bound = m;
  e.width = int16_t(m->colour_map ? m->colour_map->width : 0);
  e.height = int16_t(m->colour_map ? m->colour_map->height : 0);
  // With 4 frames the step is 0.25: the map transform's v scale then makes the square cover a
  // quarter of the map's height, and offsets of 0.25 move it frame by frame.
  const float step = VFX_UNIT / float(e.frames);
  r3d_m23_identity(&m->map_transform);
  m->map_transform.m[1][1] = step;
  e.step = step;
  r3d_mtl_update(m, R3D_MTL_UPD_ALL);
  Model* quad = g_billboard_quad;
  if (PartNode* root = obj->controller->root) {
    root->model = quad;
    // vfx_spawn_sprite calls this before part_attach_render, so the render node may not exist yet.
    if (root->node) root->node->model = quad;
  }
  if (!quad) return;
  for (int32_t f = 0; f < quad->face_count; f++) quad->faces[f].material = m;
  quad->flags |= R3D_MODEL_CUSTOM_RENDER;
  quad->render_callback = vfx_sprite_anim_step;
  r3d_model_update(quad, R3D_UPD_ALL);
}

// The material is read from face 0, which stands for the whole square because
// vfx_sprite_anim_start gives all faces the same one. Without a matching sequence or an owning
// object with a controller, the model is drawn as it is and no frame is counted.
int32_t vfx_sprite_anim_step(void* node_p, Model* model, Material* material, void* buckets, uint8_t style,
                             uint32_t code) {
  SceneNode* node = static_cast<SceneNode*>(node_p);
  Material* m = model && model->face_count ? model->faces[0].material : nullptr;
  const SpriteSequence* e = sequence_of(m);
  PartNode* part = node ? reinterpret_cast<PartNode*>(node->user) : nullptr;
  WorldObject* obj = part ? part->owner : nullptr;
  if (!e || !obj || !obj->controller) {
    r3d_model_render_ot(node, model, material, buckets, style, code, 0);
    return 0;
  }
  const int16_t f = int16_t(obj->controller->slot[SPRITE_SLOT_FRAME]);
  // With 4 frames and a step of 0.25, counts 0 to 3 give offsets 0, 0.25, 0.5 and 0.75; the fifth
  // call finds 4 and ends the sprite.
  if (f < e->frames) {
    m->map_transform.m[2][1] = e->step * float(f);
  } else {
    // The last frame has been shown: the sprite shows nothing and ends in the next
    // message pass.
    if (PartNode* root = obj->controller->root)
      if (root->node) root->node->model = scene_null_model();
    msg_post(obj->mailbox, obj->mailbox, 0, MSG_DESTROY, 0, nullptr);
  }
  obj->controller->slot[SPRITE_SLOT_FRAME] = f + 1;
  // The material is shared, so this sprite's offset has to be applied before its own draw; another
  // sprite may have left a different one.
  r3d_mtl_update(m, R3D_MTL_UPD_TRANSFORM);
  if (f < e->frames) r3d_model_render_ot(node, model, material, buckets, style, code, 0);
  return 0;
}

// Builds the matrix axes from the direction to the eye. Position stays untouched, and the parts
// are updated even when the axes are kept.
void vfx_face_camera_update(WorldObject* obj) {
  if (!obj || !obj->body || !obj->controller) return;
  Mat4& mx = obj->body->matrix;
  const Vec3 p{mx.m[12], mx.m[13], mx.m[14]};
  const WorldObject* v = g_view_object;
  if (v && v->body) {
    const Vec3 eye{v->body->matrix.m[12], v->body->matrix.m[13], v->body->matrix.m[14]};
    Vec3 d{eye.x - p.x, eye.y - p.y, eye.z - p.z};
    // An eye at the sprite's own place gives no direction: the square keeps its axes.
    if (vec3_normalize(&d) > 0.0f) {
      const Vec3 down{0.0f, -1.0f, 0.0f};
      Vec3 w, r, u;
      vec3_rotate_z_deg(&w, float(obj->controller->slot[SPRITE_SLOT_TWIST]), &down);
      vec3_cross(&d, &w, &r);
      // If the line of sight runs along the twisted down vector, the cross product has no length
      // and the old axes stay. Otherwise d and r are perpendicular unit vectors, so u needs no
      // normalising.
      if (vec3_normalize(&r) > 0.0f) {
        vec3_cross(&d, &r, &u);
        const float s = float(obj->controller->slot[SPRITE_SLOT_SCALE]) / SPRITE_DEPTH;
        mx.m[0] = r.x, mx.m[1] = r.y, mx.m[2] = r.z;
        mx.m[4] = u.x, mx.m[5] = u.y, mx.m[6] = u.z;
        mx.m[8] = d.x * s, mx.m[9] = d.y * s, mx.m[10] = d.z * s;
      }
    }
  }
  obj_update_parts(obj);
}

WorldObject* vfx_spawn_sprite(WorldObject* owner, const Vec3* offset, int16_t sequence, float scale) {
  if (!owner || !owner->body || !offset || sequence < 0 || sequence >= SPRITE_SEQUENCES) return nullptr;
  PartNode* root = nullptr;
  WorldObject* obj = obj_create_with_body(beh_drift, &root);
  if (!obj || !root) return nullptr;
  obj_link(obj, OBJ_TAIL);
  obj_set_think(obj, nullptr);
  obj_set_controller_fns(obj, obj_sync_node, vfx_face_camera_update);

  // The owner's motion at the offset point: its velocity and the turn of its rates.
  const Body* ob = owner->body;
  Vec3 l, l1, l2, l3, dl, turn;
  // The offset is taken into the owner's axes, turned by its rates about z, x and y, and the
  // difference is turned back to world axes. With zero rates the difference is zero and only the
  // owner's velocity remains.
  mat4_unrotate_dir(&l, offset, &ob->matrix);
  vec3_rotate_z_deg(&l1, ob->angular_rates[2], &l);
  vec3_rotate_x_deg(&l2, ob->angular_rates[0], &l1);
  vec3_rotate_y_deg(&l3, ob->angular_rates[1], &l2);
  dl = Vec3{l3.x - l.x, l3.y - l.y, l3.z - l.z};
  mat4_rotate_dir(&turn, &dl, &ob->matrix);
  Body* b = obj->body;
  b->velocity = Vec3{ob->velocity.x + turn.x, ob->velocity.y + turn.y, ob->velocity.z + turn.z};
  b->matrix = ob->matrix;
  b->matrix.m[12] += offset->x, b->matrix.m[13] += offset->y, b->matrix.m[14] += offset->z;
  b->prev_matrix = ob->matrix;
  b->mass = ob->mass;

  root->flags = (root->flags & ~uint32_t(PART_COLLIDABLE)) | PART_VISIBLE;
  root->model = g_billboard_quad;
  obj_enable_messages(obj, obj_message_handler);
  vfx_sprite_anim_start(obj, sequence);
  part_attach_render(root, root->model, 0);
  // Slots hold integers, so fractions are dropped: a random draw of 16384 gives 180 degrees, and a
  // scale of 2.7 is stored as 2, while the root's radius keeps 2.7.
  obj->controller->slot[SPRITE_SLOT_TWIST] = intptr_t(float(sw_rand()) * 360.0f / RAND_DIVISOR);
  obj->controller->slot[SPRITE_SLOT_SCALE] = intptr_t(scale);
  obj->controller->slot[SPRITE_SLOT_FRAME] = 0;
  root->radius = scale;
  return obj;
}
