// Movies: full-screen movies that replace the game frame while g_movie_mode is set,
// windowed movies stepped frame by frame into a rectangle from a widget's paint, and
// plain handles decoded into a caller's buffer (animated textures). Two back ends fill
// the table of movie operations, chosen with the display back end: the frame-buffer one
// decodes into the game's 8-bit back buffer; the exclusive-display one decodes into an
// off-screen surface of its own and blits it to the screen.
//
// The movie library under them is the project's own layer over the platform's movie
// reader (platform/os_movie.h): frames numbered from 1, a frame due against the movie's
// clock, a destination buffer set once and a frame decoded into it (clipped to it),
// colours remapped to the game's palette through the colour map, a loop back to frame 1.
// A movie that cannot be opened, or whose frames cannot be decoded, is a warning naming
// the file on the debug output, and the game goes on as if it had ended.
#pragma once

#include <cstdint>

#include "gfx/picture.h"
#include "platform/os_movie.h"
#include "platform/os_window.h"

struct Widget;

// ---- The movie library -------------------------------------------------------------------

struct MovieHandle {
  OsMovie movie;
  int32_t width;
  int32_t height;
  int32_t frames;        // frame count (lowered when the stream ends early)
  int32_t frame_num;     // the current frame, from 1
  uint8_t new_palette;   // the frame decoded last brought a new palette
  uint8_t palette[768];  // the movie's RGB palette of that frame (paletted clips)
  void* user;            // the owner's pointer (a windowed movie's picture)
  // Destination of the decoded frames: left, top inside a buffer of pitch bytes a row and
  // height rows. Writes are clipped to it.
  uint8_t* dest;
  int32_t dest_left, dest_top, dest_pitch, dest_height;
  const Palette* remap;  // remap the movie's colours to this palette (null: indices as they are)
  char path[160];
};

MovieHandle* mlib_open(const char* path);  // null (and the warning) when it cannot be played
void mlib_close(MovieHandle* h);
void mlib_to_buffer(MovieHandle* h, int32_t left, int32_t top, int32_t pitch, int32_t height, uint8_t* pixels);
bool mlib_wait(MovieHandle* h);      // true while the next frame is not due
void mlib_do_frame(MovieHandle* h);  // the current frame into the destination
// Moves on to the next frame; false at the end of the stream (frames is then frame_num).
bool mlib_next_frame(MovieHandle* h);
bool mlib_goto(MovieHandle* h, int32_t frame);
void mlib_color_remap(MovieHandle* h, const Palette* palette);
// The colours of an RGB frame (or a paletted clip's palette) become game entries through
// the colour map; with no colour map, the nearest of the palette's entries 10 to 245.
uint8_t mlib_map_rgb(const Palette* palette, uint8_t r, uint8_t g, uint8_t b);

// ---- Back ends ---------------------------------------------------------------------------

struct MovieBackendOps {
  bool (*open)(const char* path);
  bool (*step)();
  bool (*open_windowed)(MovieHandle** cell, const char* path, int16_t start_frame, int16_t hold_frame, uint8_t overlay,
                        int32_t value);
  bool (*step_windowed)(MovieHandle* handle, const ClipRect* rect);
  void (*stop)();
  void (*close_windowed)(MovieHandle* handle);
  void (*op6)();  // not used by the game
  void (*op7)();
};

extern const MovieBackendOps k_movie8_ops;    // frame buffer
extern const MovieBackendOps k_movie_dd_ops;  // exclusive display
extern const MovieBackendOps* g_movie_ops;    // the current table; set with the display back end

// What the movies read of the modules above them, filled at start-up (null: none).
struct MovieHooks {
  bool (*inside_view)();      // the inside view is on: the screen is not repainted after a movie
  bool (*msgbox_open)();      // the message box of a presentation is open
  bool (*message_waiting)();  // a new message waits: windowed movies do not advance
  // A game path of the movie directory made a host path; false when it is refused.
  bool (*host_path)(const char* game_path, char* out, int32_t size);
};
extern MovieHooks g_movie_hooks;

// State.
constexpr int32_t MOVIE_PATH_SIZE = 256;
extern MovieHandle* g_movie;                // the full-screen movie, null when none
extern char g_movie_name[64];               // the name last given to movie_play
extern char g_movie_path[MOVIE_PATH_SIZE];  // the path movie_path built last
extern uint8_t g_movie_fullscreen;          // the movie opened last is a full-screen one
extern uint8_t g_movie_first_frame;         // the screen is still to be cleared before the first frame
extern uint8_t g_movie_double;              // the full-screen movie is 320 wide and shown doubled
extern uint8_t* g_movie_half_frame;         // its private frame (frame-buffer back end)
extern Palette g_movie_palette;             // the merged palette
extern Picture* g_clip_picture;             // the windowed movie's private picture
extern int16_t g_clip_frame;                // the windowed movie's frame number
extern int16_t g_clip_start_frame;          // -1 when not given
extern int16_t g_clip_hold_frame;           // -1 when not given
extern uint8_t g_clip_held;                 // the windowed movie holds at its hold frame, or has closed
extern uint8_t g_clip_overlay;              // overlay: colour 0 is transparent, colours taken as they are

// Front end.
const char* movie_path(const char* name);  // into g_movie_path; "" when the name is refused
bool movie_play(const char* name);         // the caller sets g_movie_mode when it starts
// A full-screen movie with the game's sounds muted while it plays (movie_step and
// movie_stop give them back); one that does not start gives them back at once.
bool movie_play_muted(const char* name);
// False once the movie stopped (an input event, or its end); either way the game's sounds
// come back.
bool movie_step();
void movie_stop();
bool movie_open_windowed(MovieHandle** cell, const char* name, int16_t start_frame, int16_t hold_frame, uint8_t overlay,
                         int32_t value);
bool movie_step_windowed(MovieHandle* handle, const ClipRect* rect);
void movie_close_windowed(MovieHandle* handle);
// The handle is an open windowed movie (an ended one was closed by its last step).
bool movie_windowed_live(const MovieHandle* handle);
void movie8_nop();  // the window's paint hook while a movie plays: nothing to do
// Plays a movie to its end with its own message loop (not used by the game).
void movie_play_blocking(const char* path);
MovieHandle* movie_open_handle(const char* name);
bool movie_next_into(MovieHandle* handle, uint8_t* pixels);
// The same into a buffer of pitch bytes a row and height rows: the frame is clipped to it.
bool movie_next_into_sized(MovieHandle* handle, uint8_t* pixels, int32_t pitch, int32_t height);
void movie_close_handle(MovieHandle* handle);
// Chooses the back end for the display back end in use (the exclusive one: the
// exclusive-display back end; any other: the frame buffer).
void movie_select_backend(bool exclusive_display);

// The frame-buffer back end's pieces that tests drive on their own.
void movie8_merge_palette(const uint8_t movie_palette[768]);
// Copies h rows of w bytes from the source at (sx + xo, sy + yo) to the destination at
// (dx + xo, dy + yo), clipped to both pictures; in overlay mode 0 bytes are skipped.
void movie8_copy_frame(Picture* dst, const Picture* src, int32_t xo, int32_t yo, int32_t w, int32_t h, int32_t dx,
                       int32_t dy, int32_t sx, int32_t sy);

// The movie widget's paint: steps the widget's windowed movie into its rectangle; when it
// has ended (or there is none) posts the widget's close, due 25 ticks later. Frames the
// rectangle in colour 47 and repaints every frame.
void ui_paint_movie(Widget* widget);

// ---- The video window --------------------------------------------------------------------

extern const char* const* g_video_list;  // the null-ended list of the video-list mode
extern int16_t g_video_list_index;
void video_window_create();
int32_t video_window_play(const char* name);  // 0 when the file opened and plays (the media window's answer)
void video_window_next();
// One step of the playing file, from the main loop while the window plays; nothing when
// no file is open.
void video_window_step();
bool video_window_play_list(const char* const* list);
void video_window_close(OsWindow window);
