// Movies: a reader of any container and codec the system's media libraries read, shaped
// after what the game's movie player expects of a movie library, and a small writer for
// the tools that make the demo movies.
//
// Reader. Frames are numbered from 1. The handle always holds one decoded frame, the
// "ready" frame (after the open: frame 1). A frame is due once the movie's clock has
// reached its time stamp; the clock starts when the first frame is asked for (wait or
// frame), so the time spent opening does not count, and starts again after a goto.
// Paletted clips give their frames as palette indices with the clip's 256 colours;
// others come as RGB triples, which the caller maps to its own palette. The sound of a
// movie plays through the sound device handed over with os_movie_use_sound (a streaming
// buffer of the mixer that the reader keeps filled while the movie is stepped); without
// one the movie is silent. Nothing here ever trusts the file: a file that cannot be read
// fails the open with the reason, and frames that cannot be decoded end the movie early.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/os_sound.h"

struct OsMovieRec;
typedef OsMovieRec* OsMovie;

struct OsMovieInfo {
  char container[32];  // the container format's short name ("matroska,webm", "avi", ...)
  char codec[32];      // the video codec's short name
  int32_t width;
  int32_t height;
  int32_t frames;  // frames of the video stream (counted when the container does not say)
  double rate;     // frames per second
  bool paletted;   // frames are palette indices
  bool has_audio;
  char audio_codec[32];
  int32_t audio_rate;  // samples per second of the sound track
  int32_t audio_channels;
};

// The ready frame. pixels: width x height bytes (paletted) or RGB triples (3 bytes a pixel),
// rows of pitch bytes. palette: 256 red, green, blue triples of a paletted clip, else null.
struct OsMovieFrame {
  const uint8_t* pixels;
  int32_t pitch;
  int32_t width;
  int32_t height;
  const uint8_t* palette;
  bool new_palette;  // the palette differs from the previous frame's (always set on frame 1)
};

// The sound device later opens give their sound to (null: silent).
void os_movie_use_sound(OsSoundDevice device);

// Opens a movie and decodes its first frame; null, with the reason in err, when it
// cannot (no such file, not a movie, no video stream, no decodable first frame).
OsMovie os_movie_open(const char* path, char* err, size_t err_size);
void os_movie_close(OsMovie movie);
const OsMovieInfo* os_movie_info(OsMovie movie);
int32_t os_movie_frame_number(OsMovie movie);  // the ready frame's number, from 1
// True while the ready frame is not due yet. Also keeps the sound fed.
bool os_movie_wait(OsMovie movie);
void os_movie_frame(OsMovie movie, OsMovieFrame* out);
// Decodes the next frame into the ready one. False at the end of the stream (or where
// the stream cannot be decoded further): the frame count then becomes the last good
// frame's number and the ready frame stays what it was.
bool os_movie_next(OsMovie movie);
// Makes frame n (1 to the frame count) the ready one, from the start of the movie when
// it lies behind; the clock and the sound start again from there. False when n is out of
// range or cannot be reached.
bool os_movie_goto(OsMovie movie, int32_t frame);

// ---- writer --------------------------------------------------------------------------

struct OsMovieWriterRec;
typedef OsMovieWriterRec* OsMovieWriter;

struct OsMovieWriterDesc {
  const char* path;  // the container follows the extension (.mkv, .avi, ...)
  int32_t width;
  int32_t height;
  int32_t rate;        // frames per second
  bool paletted;       // frames are palette indices: a lossless paletted codec; else RGB, lossless
  int32_t audio_rate;  // mono 16-bit sound at this rate; 0: no sound track
};

OsMovieWriter os_movie_writer_open(const OsMovieWriterDesc* desc, char* err, size_t err_size);
// One frame: width x height palette indices with 768 bytes of RGB palette, or RGB triples.
bool os_movie_writer_frame(OsMovieWriter writer, const uint8_t* pixels, const uint8_t* palette);
// Sound samples, mono; any count, in order.
bool os_movie_writer_audio(OsMovieWriter writer, const int16_t* samples, int32_t count);
// Finishes the file; false (with the reason) when it could not be written.
bool os_movie_writer_close(OsMovieWriter writer, char* err, size_t err_size);
