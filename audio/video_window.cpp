// The video window: plays any video file the movie reader opens, in the game's window,
// while the game runs no frame (g_mci_playing), and reports the end of each file to the
// main window as a stopped-mode notification, as a media window would. The video-list
// mode plays a list of files through it and ends the program after the last.
//
// Frames show scaled to the display's size with their aspect kept, in an 8-bit picture:
// a paletted clip through its own palette, any other through a fixed palette of 3 bits
// of red, 3 of green and 2 of blue (the window owns the display while it plays, so the
// game's palette is not needed).
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/app.h"
#include "app/dbg.h"
#include "audio/movie.h"
#include "audio/sound.h"
#include "display/display.h"
#include "platform/os_display.h"

const char* const* g_video_list;
int16_t g_video_list_index;

namespace {
constexpr intptr_t MCI_MODE_STOP = 525;
constexpr int32_t DEFAULT_WIDTH = 640, DEFAULT_HEIGHT = 480;

OsMovie s_video;  // the file the window has open, null when none
std::vector<uint8_t> s_picture;
int32_t s_picture_w, s_picture_h;
uint8_t s_palette[1024];
bool s_have_picture;
bool s_window;  // the window exists (it is never destroyed)

void close_media() {
  os_movie_close(s_video);
  s_video = nullptr;
}

// The frame, scaled to fit the picture (nearest pixel), as 8-bit colours.
void draw_frame() {
  OsMovieFrame f{};
  os_movie_frame(s_video, &f);
  s_picture_w = g_display_mode.width > 0 ? g_display_mode.width : DEFAULT_WIDTH;
  s_picture_h = g_display_mode.height > 0 ? g_display_mode.height : DEFAULT_HEIGHT;
  s_picture.assign((size_t)s_picture_w * (size_t)s_picture_h, 0);
  if (f.palette) {
    for (int i = 0; i < 256; i++) {
      s_palette[i * 4] = f.palette[i * 3];
      s_palette[i * 4 + 1] = f.palette[i * 3 + 1];
      s_palette[i * 4 + 2] = f.palette[i * 3 + 2];
      s_palette[i * 4 + 3] = 0;
    }
  } else {
    for (int i = 0; i < 256; i++) {
      s_palette[i * 4] = (uint8_t)(((i >> 5) & 7) * 255 / 7);
      s_palette[i * 4 + 1] = (uint8_t)(((i >> 2) & 7) * 255 / 7);
      s_palette[i * 4 + 2] = (uint8_t)((i & 3) * 255 / 3);
      s_palette[i * 4 + 3] = 0;
    }
  }
  // Fit: the larger scale that keeps the whole frame inside, centred.
  int64_t w = s_picture_w, h = (int64_t)f.height * s_picture_w / f.width;
  if (h > s_picture_h) {
    h = s_picture_h;
    w = (int64_t)f.width * s_picture_h / f.height;
  }
  if (w <= 0 || h <= 0) return;
  int64_t ox = (s_picture_w - w) / 2, oy = (s_picture_h - h) / 2;
  for (int64_t y = 0; y < h; y++) {
    const uint8_t* row = f.pixels + (size_t)(y * f.height / h) * (size_t)f.pitch;
    uint8_t* out = s_picture.data() + (size_t)(oy + y) * (size_t)s_picture_w + (size_t)ox;
    for (int64_t x = 0; x < w; x++) {
      int64_t sx = x * f.width / w;
      if (f.palette) {
        out[x] = row[sx];
      } else {
        const uint8_t* p = row + sx * 3;
        out[x] = (uint8_t)((p[0] & 0xE0) | ((p[1] >> 3) & 0x1C) | (p[2] >> 6));
      }
    }
  }
  s_have_picture = true;
}

void present() {
  if (s_have_picture) os_display_present(s_picture.data(), s_picture_w, s_picture_w, s_picture_h, s_palette);
}

// Opens a file in the window: 0 when it opened (the media window's answer), else 1.
int32_t open_file(const char* name) {
  close_media();
  char why[256] = "";
  s_video = name ? os_movie_open(name, why, sizeof why) : nullptr;
  if (!s_video) {
    dbg_printf("%s: the video cannot be played: %s", name ? name : "(no name)", name ? why : "no file name");
    return 1;
  }
  return 0;
}

}  // namespace

// One step of the playing file, from the main loop: a due frame is drawn and shown (one
// not yet due shows the last again, at the display's pace); after the last the media
// stops and the main window hears of it.
void video_window_step() {
  if (!s_video) return;
  if (os_movie_wait(s_video)) {
    present();
    return;
  }
  draw_frame();
  present();
  if (!os_movie_next(s_video)) {
    close_media();
    os_post_message(g_main_window, OS_MCIWNDM_NOTIFYMODE, 0, MCI_MODE_STOP);
  }
}

void video_window_create() {
  s_window = true;
  g_mci_window = g_main_window;  // plays in the game's window
}

int32_t video_window_play(const char* name) {
  g_mci_playing = 255;
  if (!s_window) video_window_create();
  os_movie_use_sound(g_sound_enabled && g_dsound ? g_dsound : nullptr);
  int32_t r = open_file(name);
  // A file that does not open plays nothing: the game goes on (no stop would ever come).
  if (r != 0) g_mci_playing = 0;
  return r;
}

void video_window_next() {
  const char* name = g_video_list ? g_video_list[g_video_list_index] : nullptr;
  if (name) {
    g_video_list_index++;
    if (open_file(name) != 0) {
      // Skipped: the next file is asked for at once, as its stop would have.
      os_post_message(g_main_window, OS_MCIWNDM_NOTIFYMODE, 0, MCI_MODE_STOP);
    }
    return;
  }
  close_media();
  g_movie_mode = 0;
  g_mci_playing = 0;
  g_menu_quit = 255;
  g_video_list_mode = 0;
}

bool video_window_play_list(const char* const* list) {
  if (!list || !list[0]) return false;
  FILE* f = fopen(list[0], "rb");
  if (!f) {
    dbg_printf("%s: the video list's first file cannot be opened", list[0]);
    return false;
  }
  fclose(f);
  os_show_cursor(false);
  g_video_list_index = 0;
  g_mci_playing = 255;
  if (!s_window) video_window_create();
  os_movie_use_sound(g_sound_enabled && g_dsound ? g_dsound : nullptr);
  g_video_list = list;
  video_window_next();
  return s_window;
}

void video_window_close(OsWindow) { close_media(); }
