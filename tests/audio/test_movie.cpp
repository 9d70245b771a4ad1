// The movie player's own rules: paths into the movie directory, copies that never leave
// their pictures, windowed clips centred or cropped, the palette merge, and the sounds
// muted under a full-screen movie.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "audio/movie.h"
#include "audio/sound.h"
#include "platform/os.h"
#include "platform/os_headless.h"
#include "platform/os_sound.h"
#include "tests/support/support.h"

TEST(MoviePath, NamesAreLookedForInTheMovieDirectory) {
  snprintf(g_movie_directory, sizeof g_movie_directory, "%s", "movies");
  g_movie_hooks.host_path = nullptr;
  struct Case {
    const char* name;
    const char* path;
  } cases[] = {
      {"intro.mkv", "movies/intro.mkv"},                            // 12 characters or fewer
      {"c:\\cd\\films\\jump.mkv", "movies/jump.mkv"},               // longer: only its file part
      {"/home/someone/clips/dock.mkv", "movies/dock.mkv"},          // a host path too
      {"a_rather_long_name.mkv", "movies/a_rather_long_name.mkv"},  // longer, no directory
      {"x\\an_overly_long_file_name_of_forty.mkv", ""},             // a file part of 32 or more: refused
  };
  for (const Case& c : cases) EXPECT_STREQ(movie_path(c.name), c.path) << c.name;
  EXPECT_FALSE(movie_play(nullptr));
}

TEST(MovieCopy, ACopyIsCutToBothPicturesAndSkipsZerosInOverlay) {
  std::vector<uint8_t> src_px(6 * 4), dst_px(10 * 5, 9);
  for (size_t i = 0; i < src_px.size(); i++) src_px[i] = (uint8_t)(i % 3);
  Picture src{src_px.data(), 6, 4, 0, 0}, dst{dst_px.data(), 10, 5, 0, 0};
  // Asked for far more than either holds, reaching past the destination's right and bottom.
  g_clip_overlay = 0;
  movie8_copy_frame(&dst, &src, 0, 0, 50, 50, 7, 3, 0, 0);
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 10; x++) {
      bool inside = x >= 7 && y >= 3;
      EXPECT_EQ(dst_px[y * 10 + x], inside ? src_px[(y - 3) * 6 + (x - 7)] : 9) << x << "," << y;
    }
  // Left of and above the destination: the part inside lands at its corner.
  dst_px.assign(dst_px.size(), 9);
  movie8_copy_frame(&dst, &src, 0, 0, 6, 4, -2, -1, 0, 0);
  EXPECT_EQ(dst_px[0], src_px[1 * 6 + 2]);
  EXPECT_EQ(dst_px[4 * 10 + 0], 9);
  // Overlay: source zeros let the destination show through.
  dst_px.assign(dst_px.size(), 9);
  g_clip_overlay = 1;
  movie8_copy_frame(&dst, &src, 0, 0, 6, 4, 0, 0, 0, 0);
  g_clip_overlay = 0;
  EXPECT_EQ(dst_px[0], 9);
  EXPECT_EQ(dst_px[1], 1);
}

TEST(MoviePalette, TheMergeKeepsTheSystemColoursOfTheGamePalette) {
  static Palette game;
  for (int i = 0; i < 256; i++) game.entries[i] = PaletteEntry{1, 2, 3, 0};
  g_palette = &game;
  uint8_t movie[768];
  memset(movie, 200, sizeof movie);
  movie8_merge_palette(movie);
  for (int i : {0, 9, 246, 255}) EXPECT_EQ(g_movie_palette.entries[i].red, 1) << i;
  for (int i : {10, 128, 245}) EXPECT_EQ(g_movie_palette.entries[i].red, 200) << i;
  g_palette = nullptr;
}

namespace {

// A 4 x 2 RGB clip of that many frames whose pixels differ column by column, written to
// the path; with no colour map the nearest of palette entries 10..245 is taken, so with
// the palette set here entry 10 + x is the colour of column x. False when it cannot be made.
bool write_column_clip(const std::string& path, int frames) {
  static Palette pal;
  for (int i = 0; i < 256; i++) pal.entries[i] = PaletteEntry{0, 0, 0, 0};
  for (int x = 0; x < 4; x++) pal.entries[10 + x] = PaletteEntry{(uint8_t)(60 * x + 20), 0, 0, 0};
  g_palette = &pal;
  OsMovieWriterDesc d{path.c_str(), 4, 2, 10, false, 0};
  char err[256];
  OsMovieWriter w = os_movie_writer_open(&d, err, sizeof err);
  if (!w) return false;
  std::vector<uint8_t> px(4 * 2 * 3, 0);
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 4; x++) px[(y * 4 + x) * 3] = (uint8_t)(60 * x + 20);
  bool ok = true;
  for (int f = 0; f < frames; f++) ok = os_movie_writer_frame(w, px.data(), nullptr) && ok;
  return os_movie_writer_close(w, err, sizeof err) && ok;
}

}  // namespace

TEST(MovieWindowed, ASmallClipSitsCentredAndALargeOneShowsItsCentre) {
  std::string path = test_temp_dir() + "/cols.mkv";
  ASSERT_TRUE(write_column_clip(path, 2));

  ASSERT_TRUE(os_init(OS_BACKEND_HEADLESS));
  std::vector<uint8_t> screen(8 * 6, 0);
  Picture back{screen.data(), 8, 6, 0, 0};
  g_back_buffer = &back;
  g_movie_hooks = MovieHooks{};
  g_movie_ops = &k_movie8_ops;
  MovieHandle* h = nullptr;
  ASSERT_TRUE(g_movie_ops->open_windowed(&h, path.c_str(), -1, -1, 0, 0));
  // An 8 x 4 rectangle: the clip sits centred, from (2, 1).
  ClipRect big{0, 0, 7, 3};
  EXPECT_TRUE(movie_step_windowed(h, &big));
  EXPECT_EQ(screen[1 * 8 + 1], 0);
  EXPECT_EQ(screen[1 * 8 + 2], 10);
  EXPECT_EQ(screen[2 * 8 + 5], 13);
  EXPECT_EQ(screen[3 * 8 + 2], 0);
  // A 2 x 1 rectangle: the clip's centre columns 1 and 2. The last frame, once due,
  // closes the clip.
  screen.assign(screen.size(), 0);
  os_headless_set_time_us(os_headless_time_us() + 200000);
  ClipRect small{3, 5, 4, 5};
  EXPECT_FALSE(movie_step_windowed(h, &small));
  EXPECT_EQ(screen[5 * 8 + 3], 11);
  EXPECT_EQ(screen[5 * 8 + 4], 12);
  EXPECT_EQ(g_clip_held, 1);
  EXPECT_FALSE(movie_step_windowed(h, &small)) << "a closed clip is never stepped again";
  g_back_buffer = nullptr;
  g_palette = nullptr;
  os_shutdown();
}

// A movie's frames copied into a colour map smaller than the movie: the copy is cut to the
// map's rows and height, and nothing past the map is written.
TEST(MovieCopy, AFrameIntoASmallerMapIsCutToIt) {
  snprintf(g_movie_directory, sizeof g_movie_directory, "%s", test_temp_dir().c_str());
  g_movie_hooks.host_path = nullptr;
  ASSERT_TRUE(write_column_clip(test_temp_dir() + "/map.mkv", 1));

  ASSERT_TRUE(os_init(OS_BACKEND_HEADLESS));
  MovieHandle* h = movie_open_handle("map.mkv");
  ASSERT_NE(h, nullptr);
  // A map of 2 x 1 with a guard after it.
  std::vector<uint8_t> map(2 + 16, 0xEE);
  EXPECT_TRUE(movie_next_into_sized(h, map.data(), 2, 1));
  EXPECT_EQ(map[0], 10);
  EXPECT_EQ(map[1], 11);
  for (size_t i = 2; i < map.size(); i++) EXPECT_EQ(map[i], 0xEE) << "written past the map at " << i;
  movie_close_handle(h);
  g_palette = nullptr;
  os_shutdown();
}

// A full-screen movie started muted: the game's sounds are silent while it plays and come
// back when it stops; a movie that does not start gives them back at once.
TEST(MovieMuted, TheSoundsAreSilentWhileTheMoviePlays) {
  snprintf(g_movie_directory, sizeof g_movie_directory, "%s", test_temp_dir().c_str());
  g_movie_hooks = MovieHooks{};
  ASSERT_TRUE(write_column_clip(test_temp_dir() + "/muted.mkv", 2));
  ASSERT_TRUE(os_init(OS_BACKEND_HEADLESS));
  g_sound_enabled = 255;
  snd_init();
  ASSERT_NE(g_dsound, nullptr);
  const OsWaveFormat format = {OS_WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
  const OsSoundBufferDesc desc = {SND_BUFFER_FLAGS, 4410, &format};
  SoundSlot slot{};
  ASSERT_EQ(os_ds_create_buffer(g_dsound, &desc, &slot.buffer), OS_DS_OK);
  slot.playing = 1;
  g_sound_list = g_sound_list_tail = &slot;
  std::vector<uint8_t> screen(8 * 6, 0);
  Picture back{screen.data(), 8, 6, 0, 0};
  g_back_buffer = &back;
  g_movie_ops = &k_movie8_ops;
  auto volume = [&] {
    int32_t v = 0;
    os_ds_buffer_get_volume(slot.buffer, &v);
    return v;
  };
  snd_set_volume(&slot, -300);
  ASSERT_TRUE(movie_play_muted("muted.mkv"));
  EXPECT_EQ(volume(), OS_DSBVOLUME_MIN) << "muted under the movie";
  movie_stop();
  EXPECT_EQ(volume(), -300) << "given back when it stops";
  EXPECT_FALSE(movie_play_muted("missing.mkv"));
  EXPECT_EQ(volume(), -300) << "given back at once";
  g_sound_list = g_sound_list_tail = nullptr;
  os_ds_buffer_release(slot.buffer);
  snd_shutdown();
  g_back_buffer = nullptr;
  g_palette = nullptr;
  os_shutdown();
}
