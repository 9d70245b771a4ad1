// Files dropped on the window. The frame queues a drop and hands it over between two
// frames (never inside a nested pump), so the handlers may reset the level.
//
// Dropped paths are the host's absolute paths, which the game-file path rule refuses.
// Only the script handler takes one, and only when it names an existing regular file;
// models and movies keep to game files.
#include <strings.h>
#include <sys/stat.h>

#include <cstring>

#include "app/app.h"
#include "app/dbg.h"
#include "flow/game.h"
#include "res/res.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "script/interp.h"
#include "script/scr.h"
#include "world/coll.h"
#include "world/obj.h"
#include "world/part.h"

const OpenByExtension k_open_by_extension[GAME_OPEN_HANDLERS] = {
    {"lwo", file_attach_model},
    {"mkv", [](const char* path) { file_play_movie(path); }},
    {"scr", file_run_script},
};

void open_by_extension(const char* path) {
  if (!path) return;
  size_t len = strlen(path);
  if (len < 3) return;
  const char* ext = path + len - 3;
  for (const OpenByExtension& e : k_open_by_extension) {
    if (strcasecmp(ext, e.extension) == 0) {
      e.handler(path);
      return;
    }
  }
}

void file_attach_model(const char* path) {
  ResourceEntry* entry = res_load(path, RES_LWO_MODEL);
  if (!entry || !entry->data) return;
  // The model becomes the player craft's own: its root part shows it and collides by its
  // boxes, with the radii it lacks filled.
  WorldObject* craft = g_player_craft;
  if (!craft || !craft->body || !craft->controller || !craft->controller->root) return;
  Model* model = static_cast<Model*>(entry->data);
  obj_set_model(craft, model);
  craft->controller->root->boxes = collision_set_find(model);
  coll_fill_radii(craft->controller->root);
  coll_update_radius(craft);
  craft->body->flags |= BODY_KEEP_ENGINE;
}

bool file_play_movie(const char* path) {
  if (!g_scr_hooks.movie_play || !g_scr_hooks.movie_play(path)) return false;
  g_movie_mode = 255;
  return true;
}

void file_run_script(const char* path) {
  struct stat st;
  if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
    dbg_printf("dropped script ignored: %s is no readable file", path ? path : "");
    return;
  }
  game_release_level();
  scene_init();
  g_scr_current = scr_load_host(path);
  scr_run(&g_scr_current, 0);
  level_start();
}
