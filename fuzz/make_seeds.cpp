// Writes the seed inputs that no demo file gives: scene node files in both encodings, a
// small i386 driver image, and pilot and records files. fuzz/run.sh runs it into the
// seed folders of the targets: make_seeds DIR writes DIR/r3d_node/, DIR/r3d_image/,
// DIR/roster/ and DIR/movie/ (movies of a few small frames: the demo movies take too long
// to decode for a fuzzing run).
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "flow/roster.h"
#include "platform/os_movie.h"
#include "r3d/core/r3d.h"
#include "r3d/scene/r3d_file3d.h"
#include "r3d/scene/r3d_module.h"

namespace {
// Builds small inputs in memory and writes each into the seed folder of its target. One scene tree
// is saved twice, in binary and in text, while the r3d library is open; the driver image is
// assembled byte by byte; pilot, records and movie files go through the program's own encoders.
// Once the library has started, main gathers the results in one flag without stopping, so a failed
// seed does not keep the later ones from being written, and the exit code tells whether all
// succeeded.
void report(const char* message) { fprintf(stderr, "make_seeds: %s\n", message); }
const ErrorHandler s_handler = {0, report, report};

// A failed close counts as a failed write, because buffered bytes may reach the disk only then.
// After a short write the file is still closed.
bool write_bytes(const std::string& path, const void* bytes, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  const bool ok = f && fwrite(bytes, 1, size, f) == size;
  if (f && fclose(f) != 0) return false;
  return ok;
}

// A tree of every node type and transform kind.
SceneNode* make_tree() {
  // Clears the whole transform data before setting the kind, so members that a caller leaves alone
  // are zero. The type's own data stays as r3d_node_allocate left it.
  auto make = [](uint8_t type, const char* name, uint8_t kind) {
    SceneNode* n = r3d_node_allocate(type, nullptr);
    n->name = name;
    memset(&n->transform.data, 0, sizeof n->transform.data);
    n->transform.kind = kind;
    return n;
  };
  SceneNode* root = make(R3D_NODE_GROUP, "root", R3D_XFORM_EULER);
  root->transform.data.euler.angles = {1024, 2048, 4096, 0x11};
  SceneNode* light = make(R3D_NODE_LIGHT, "lamp", R3D_XFORM_LOOK_UP);
  // type_data carries no type of its own, so the cast has to match the node type given to make,
  // here R3D_NODE_LIGHT with Light.
  auto* l = static_cast<Light*>(light->type_data);
  l->flags = R3D_LIGHT_CONE, l->colour = 0xFFEEDD, l->outer_angle = 4096, l->inner_angle = 2048;
  light->transform.data.look = {{0, 0, -1}, {0, 1, 0}, {}, {5, 6, 7}};
  SceneNode* camera = make(R3D_NODE_CAMERA, "eye", R3D_XFORM_QUATERNION);
  auto* c = static_cast<Camera*>(camera->type_data);
  c->type = R3D_CAMERA_PERSPECTIVE, c->fov = 12288, c->hither = 0.5f, c->yon = 900.0f, c->aspect = 1.25f;
  // A unit quaternion: 0.6 squared plus 0.8 squared is 1. The clip plane's normal below uses the
  // same pair.
  camera->transform.data.quat.q = {0.0f, 0.6f, 0.0f, 0.8f};
  SceneNode* box = make(R3D_NODE_BOUNDS_ALL, "box", R3D_XFORM_IDENTITY);
  auto* b = static_cast<Bounds*>(box->type_data);
  b->min[0] = -1, b->max[0] = 4;
  SceneNode* clip = make(R3D_NODE_CLIP_PLANE, "cut", R3D_XFORM_TRANSLATION);
  auto* p = static_cast<ClipPlane*>(clip->type_data);
  p->plane[0] = 0.6f, p->plane[1] = 0.8f, p->plane[3] = -2.5f;
  SceneNode* ship = make(R3D_NODE_MODEL, "ship", R3D_XFORM_MATRIX);
  ship->model = r3d_model_allocate("hull", 3, 1);
  ship->material = r3d_mtl_allocate("paint");
  r3d_m34_scale(&ship->transform.data.matrix, 2.0f, 3.0f, 4.0f);
  SceneNode* turret = make(R3D_NODE_MODEL, "turret", R3D_XFORM_LP_MATRIX);
  r3d_m34_rotate_y(&turret->transform.data.matrix, 16384);
  r3d_node_add(ship, turret);
  // The turret is absent here because it already hangs under the ship, which gives the tree three
  // levels.
  for (SceneNode* n : {ship, clip, box, camera, light}) r3d_node_add(root, n);
  return root;
}

// A small i386 DLL with exports, one import and one relocation block.
std::vector<uint8_t> make_image() {
  // 0x200 bytes of headers, then 0x400 bytes of section data. The zero fill matters: fields not
  // written below, table terminators and padding all rely on it.
  std::vector<uint8_t> b(0x600, 0);
  // Both writers store the low byte first whatever the host's byte order, so 0x10B becomes 0B 01.
  auto u16 = [&](size_t at, uint16_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); };
  auto u32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  auto text = [&](size_t at, const char* s) { memcpy(&b[at], s, strlen(s) + 1); };
  // The section header starts at 64 + 4 + 20 + 224 = 312 and takes 40 bytes, so the headers end at
  // 352, below DATA.
  constexpr size_t PE = 64, FILE_HEADER = PE + 4, OPT = FILE_HEADER + 20, SECTION = OPT + 224, DATA = 0x200;
  // Turns an address relative to the image base into a file offset: 0x1140 becomes 0x200 + 0x140 =
  // 0x340. It holds only for 0x1000 to 0x13FF, the part of the section stored in the file.
  auto at = [](uint32_t rva) { return DATA + rva - 0x1000; };
  b[0] = 'M', b[1] = 'Z';
  u32(60, PE);
  text(PE, "PE");
  u16(FILE_HEADER, 332);
  u16(FILE_HEADER + 2, 1);
  // The optional header's size, which must equal the distance from OPT to SECTION.
  u16(FILE_HEADER + 16, 224);
  u16(FILE_HEADER + 18, 0x2102);
  u16(OPT, 0x10B);
  u32(OPT + 28, 0x10000000);
  u32(OPT + 32, 0x1000);
  u32(OPT + 36, 0x200);
  u32(OPT + 56, 0x2000);
  // Sixteen directory entries of 8 bytes after 96 bytes of fields make up the 224. Entry 0 is the
  // exports, entry 1 the imports and entry 5, at 96 + 5 * 8 = 136, the relocations.
  u32(OPT + 92, 16);
  u32(OPT + 96, 0x1000), u32(OPT + 100, 0x100);
  u32(OPT + 104, 0x1100), u32(OPT + 108, 0x40);
  u32(OPT + 136, 0x1200), u32(OPT + 140, 12);
  memcpy(&b[SECTION], ".data\0\0\0", 8);
  // The size in memory exceeds the 0x400 bytes stored at +16; a loader zero-fills the rest.
  u32(SECTION + 8, 0x1000);
  u32(SECTION + 12, 0x1000);
  u32(SECTION + 16, 0x400);
  u32(SECTION + 20, DATA);
  const size_t e = at(0x1000);
  u32(e + 12, 0x1080);
  u32(e + 16, 1);
  u32(e + 20, 6);
  u32(e + 24, 3);
  u32(e + 28, 0x1040);
  u32(e + 32, 0x1060);
  u32(e + 36, 0x1070);
  // These addresses lie past the stored bytes but inside the section's memory size. They must also
  // stay outside the export directory, 0x1000 to 0x10FF, or they would count as forwarders.
  for (uint32_t i = 0; i < 6; i++) u32(at(0x1040) + 4 * i, 0x1500 + i);
  const uint32_t name_rvas[3] = {0x10A0, 0x1090, 0x10B0};
  const uint16_t ordinals[3] = {0, 4, 2};
  // Name i belongs to function ordinals[i], an index without the base of 1: _DriverEntry@4 has
  // index 4, so its address is 0x1504 and its export ordinal 5.
  for (size_t i = 0; i < 3; i++) u32(at(0x1060) + 4 * i, name_rvas[i]), u16(at(0x1070) + 2 * i, ordinals[i]);
  text(at(0x1080), "drv.dll");
  text(at(0x1090), "_DriverEntry@4");
  text(at(0x10A0), "zeta");
  text(at(0x10B0), "alpha");
  const size_t d = at(0x1100);
  u32(d, 0x1140);
  u32(d + 12, 0x1180);
  u32(d + 16, 0x1160);
  // The lookup and address tables start out equal: one import by name, one by ordinal 5 (top bit
  // set), then a zero entry as the end. The name's text starts at 0x1192 because a two-byte hint
  // precedes it.
  for (size_t t : {at(0x1140), at(0x1160)}) u32(t, 0x1190), u32(t + 4, 0x80000005u);
  text(at(0x1180), "KERNEL32.dll");
  text(at(0x1192), "ExitProcess");
  u32(at(0x1200), 0x1000);
  // Twelve bytes: an 8-byte block header and two 2-byte entries. The first refers to 0x1000 +
  // 0x010; the second stays zero as padding.
  u32(at(0x1200) + 4, 12);
  u16(at(0x1200) + 8, 0x3010);
  return b;
}

// A movie of a few frames of w x h: paletted (indices with a palette that changes) or RGB,
// with a short sound track when audio_rate is not 0.
bool make_movie(const std::string& path, int32_t w, int32_t h, bool paletted, int32_t audio_rate) {
  OsMovieWriterDesc desc{path.c_str(), w, h, 10, paletted, audio_rate};
  char why[256] = "";
  OsMovieWriter m = os_movie_writer_open(&desc, why, sizeof why);
  if (!m) {
    fprintf(stderr, "make_seeds: %s: %s\n", path.c_str(), why);
    return false;
  }
  bool ok = true;
  std::vector<uint8_t> px((size_t)(w * h) * (paletted ? 1 : 3));
  // Samples handed over with each frame: 11025 / 10 gives 1102, and a rate of 0 gives an empty
  // buffer that is never passed on.
  std::vector<int16_t> sound((size_t)(audio_rate / 10));
  uint8_t pal[768];
  for (int32_t n = 0; n < 4 && ok; n++) {
    for (size_t i = 0; i < px.size(); i++) px[i] = (uint8_t)(i * 7 + (size_t)n * 40);
    // Each entry gets three equal components, raised by 16 per frame and wrapping at 256: entry
    // 250 in frame 3 is 298 - 256 = 42.
    for (int i = 0; i < 768; i++) pal[i] = (uint8_t)(i / 3 + n * 16);
    for (size_t i = 0; i < sound.size(); i++) sound[i] = (int16_t)((i % 40) * 800 - 16000);
    ok = os_movie_writer_frame(m, px.data(), paletted ? pal : nullptr) &&
         (!audio_rate || os_movie_writer_audio(m, sound.data(), (int32_t)sound.size()));
  }
  // The close comes first in the condition so that the writer is closed even after a frame has
  // failed.
  if (!os_movie_writer_close(m, why, sizeof why) || !ok) {
    fprintf(stderr, "make_seeds: %s: %s\n", path.c_str(), why);
    return false;
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_seeds DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  // The empty name creates DIR itself, which must exist before its subfolders. Results are
  // ignored, since the folders may be there already; a real failure shows when a seed is written.
  for (const char* sub : {"", "/r3d_node", "/r3d_image", "/roster", "/movie"}) mkdir((dir + sub).c_str(), 0755);
  r3d_err_handler_set(&s_handler);
  if (r3d_lib_begin() != R3D_OK) return 1;
  r3d_err_handler_set(&s_handler);
  bool ok = true;
  SceneNode* tree = make_tree();
  // The mode is a setting of the library, not of a save call, so it has to be chosen before each
  // save.
  r3d_cfile_write_mode_set(R3D_CFILE_BINARY);
  ok &= r3d_node_save((dir + "/r3d_node/tree.nod").c_str(), tree) == 1;
  r3d_cfile_write_mode_set(R3D_CFILE_TEXT);
  ok &= r3d_node_save((dir + "/r3d_node/tree_text.nod").c_str(), tree) == 1;
  r3d_lib_end();

  const std::vector<uint8_t> image = make_image();
  ok &= write_bytes(dir + "/r3d_image/drv.dll", image.data(), image.size());

  RecordsFile records = {};
  records.pilot_index = 3, records.mission_slot = 7, records.substitute = -1;
  for (int32_t i = 0; i < ROSTER_MISSIONS; i++) records.best_score[i] = 100 * i, records.best_time[i] = 60000;
  uint8_t records_bytes[RECORDS_FILE_SIZE];
  records_encode(&records, records_bytes);
  ok &= write_bytes(dir + "/roster/records.dat", records_bytes, sizeof records_bytes);
  PilotFile pilot = {};
  snprintf(pilot.name, sizeof pilot.name, "%s", "Pilot One");
  // The count matches the two history entries, and the same missions, 1 and 5, are marked done
  // below.
  pilot.total_score = 1234, pilot.history_count = 2, pilot.history[0] = 1, pilot.history[1] = 5;
  pilot.done[1] = pilot.done[5] = -1;
  uint8_t pilot_bytes[PILOT_FILE_SIZE];
  pilot_encode(&pilot, pilot_bytes);
  ok &= write_bytes(dir + "/roster/pilot0.dat", pilot_bytes, sizeof pilot_bytes);
  ok &= make_movie(dir + "/movie/paletted.mkv", 16, 12, true, 0);
  ok &= make_movie(dir + "/movie/rgb_sound.mkv", 20, 10, false, 11025);
  ok &= make_movie(dir + "/movie/rgb.avi", 12, 8, false, 0);
  if (!ok) fprintf(stderr, "make_seeds: a seed could not be written under %s\n", dir.c_str());
  return ok ? 0 : 1;
}
