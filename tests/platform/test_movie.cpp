// The movie reader and writer over the media libraries: what is written reads back frame
// for frame; damaged files fail or end early with a reason, never crash.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os_movie.h"
#include "tests/support/support.h"

namespace {
// A paletted 32 x 20 clip of n frames: frame k is filled with index k + 10, its colour (k * 20, 0, 255 - k).
std::string write_paletted(const std::string& name, int frames, bool sound) {
  std::string path = test_temp_dir() + "/" + name;
  OsMovieWriterDesc d{path.c_str(), 32, 20, 10, true, sound ? 8000 : 0};
  char err[256] = "";
  OsMovieWriter w = os_movie_writer_open(&d, err, sizeof err);
  EXPECT_NE(w, nullptr) << err;
  if (!w) return path;
  std::vector<uint8_t> px(32 * 20);
  uint8_t pal[768] = {};
  // 800 samples at 8,000 Hz last 0.1 s, exactly one picture at 10 frames a second, so sound and
  // picture stay equally long.
  std::vector<int16_t> tone(800, 1000);
  for (int k = 0; k < frames; k++) {
    px.assign(px.size(), (uint8_t)(k + 10));
    // The palette is kept between frames, so frame k changes one entry and leaves the earlier ones
    // set; frame 3 writes bytes 39 and 41 as 60 and 252. The red value fits its byte only up to
    // frame 12.
    pal[(k + 10) * 3] = (uint8_t)(k * 20);
    pal[(k + 10) * 3 + 2] = (uint8_t)(255 - k);
    EXPECT_TRUE(os_movie_writer_frame(w, px.data(), pal));
    if (sound) {
      EXPECT_TRUE(os_movie_writer_audio(w, tone.data(), (int32_t)tone.size()));
    }
  }
  EXPECT_TRUE(os_movie_writer_close(w, err, sizeof err)) << err;
  return path;
}
}  // namespace

TEST(Movie, WrittenFramesReadBackInOrderWithTheirPalettesAndLoopBack) {
  std::string path = write_paletted("pal.mkv", 6, true);
  char err[256] = "";
  OsMovie m = os_movie_open(path.c_str(), err, sizeof err);
  ASSERT_NE(m, nullptr) << err;
  const OsMovieInfo* i = os_movie_info(m);
  EXPECT_EQ(i->width, 32);
  EXPECT_EQ(i->height, 20);
  EXPECT_EQ(i->frames, 6);
  EXPECT_DOUBLE_EQ(i->rate, 10.0);
  EXPECT_TRUE(i->paletted);
  EXPECT_TRUE(i->has_audio);
  EXPECT_EQ(i->audio_rate, 8000);
  for (int k = 0; k < 6; k++) {
    // Opening already makes frame 1 ready, so the loop reads before it steps; frame numbers count
    // from 1 while k counts from 0.
    EXPECT_EQ(os_movie_frame_number(m), k + 1);
    OsMovieFrame f{};
    os_movie_frame(m, &f);
    ASSERT_NE(f.palette, nullptr);
    EXPECT_EQ(f.pixels[0], k + 10);
    EXPECT_EQ(f.pixels[32 * 20 - 1], k + 10);
    EXPECT_EQ(f.palette[(k + 10) * 3], k * 20);
    EXPECT_TRUE(f.new_palette) << "every frame brings a colour of its own";
    EXPECT_EQ(os_movie_next(m), k < 5) << k;
  }
  EXPECT_EQ(os_movie_frame_number(m), 6) << "the last frame stays ready at the end";
  // Seeking uses the same numbers from 1: frame 2 was written with k = 1, hence index 11, and 0
  // and 7 fall just outside the six frames.
  ASSERT_TRUE(os_movie_goto(m, 2));
  OsMovieFrame f{};
  os_movie_frame(m, &f);
  EXPECT_EQ(f.pixels[0], 11);
  EXPECT_FALSE(os_movie_goto(m, 7));
  EXPECT_FALSE(os_movie_goto(m, 0));
  os_movie_close(m);
}

// The same pictures and sound written twice make the same bytes (the content build's
// movies are reproducible): no time stamp or random identifier in the container.
TEST(Movie, TheSameClipWrittenTwiceIsTheSameFile) {
  auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::string a = bytes(write_paletted("twice_a.mkv", 3, true));
  const std::string b = bytes(write_paletted("twice_b.mkv", 3, true));
  // Two files that could not be read would compare equal as empty strings.
  ASSERT_FALSE(a.empty());
  // Compared as a bool so that a failure prints the sizes and not the binary contents.
  EXPECT_TRUE(a == b) << "sizes " << a.size() << " and " << b.size();
}

TEST(Movie, RgbFramesReadBackExactly) {
  std::string path = test_temp_dir() + "/rgb.mkv";
  OsMovieWriterDesc d{path.c_str(), 8, 4, 5, false, 0};
  char err[256] = "";
  OsMovieWriter w = os_movie_writer_open(&d, err, sizeof err);
  ASSERT_NE(w, nullptr) << err;
  std::vector<uint8_t> px(8 * 4 * 3);
  // The product wraps at 256, but 7 is odd, so all 96 bytes differ and a swapped channel, pixel or
  // row shows up.
  for (size_t n = 0; n < px.size(); n++) px[n] = (uint8_t)(n * 7);
  ASSERT_TRUE(os_movie_writer_frame(w, px.data(), nullptr));
  ASSERT_TRUE(os_movie_writer_close(w, err, sizeof err)) << err;
  OsMovie m = os_movie_open(path.c_str(), err, sizeof err);
  ASSERT_NE(m, nullptr) << err;
  OsMovieFrame f{};
  os_movie_frame(m, &f);
  EXPECT_EQ(f.palette, nullptr);
  EXPECT_FALSE(os_movie_info(m)->has_audio);
  // Rows are compared one by one, 8 pixels of 3 bytes each, since the pitch may be more than 24.
  for (int y = 0; y < 4; y++)
    EXPECT_EQ(std::vector<uint8_t>(f.pixels + y * f.pitch, f.pixels + y * f.pitch + 24),
              std::vector<uint8_t>(px.begin() + y * 24, px.begin() + y * 24 + 24));
  EXPECT_FALSE(os_movie_next(m));
  os_movie_close(m);
}

TEST(Movie, DamagedFilesFailWithAReasonOrEndEarly) {
  char err[256];
  EXPECT_EQ(os_movie_open((test_temp_dir() + "/none.mkv").c_str(), err, sizeof err), nullptr);
  EXPECT_STREQ(err, "no such file");
  std::string junk = test_write_file("junk.mkv", std::string(5000, 'x'));
  // Cleared so that the reason left by the missing file cannot satisfy the check below.
  err[0] = 0;
  EXPECT_EQ(os_movie_open(junk.c_str(), err, sizeof err), nullptr);
  EXPECT_NE(err[0], 0);
  // Cut short at every few hundred bytes: each either fails to open or plays some frames and ends.
  std::string path = write_paletted("cut.mkv", 8, true);
  std::ifstream in(path, std::ios::binary);
  std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The added 1 keeps the step above zero and the number of cuts at 23 or fewer: 2,300 bytes would
  // give a step of 101 and cuts at 0, 101 and so on to 2,222. The first cut is an empty file.
  for (size_t cut = 0; cut < whole.size(); cut += whole.size() / 23 + 1) {
    std::string part = test_write_file("part.mkv", whole.substr(0, cut));
    OsMovie m = os_movie_open(part.c_str(), err, sizeof err);
    if (!m) continue;
    // The clip has 8 frames, so 100 steps are reached only if a damaged file never reports its
    // end; the cap turns that hang into a failure.
    int steps = 0;
    while (os_movie_next(m) && steps < 100) steps++;
    EXPECT_LT(steps, 100) << cut;
    EXPECT_EQ(os_movie_info(m)->frames, os_movie_frame_number(m)) << "the count ends at the last good frame";
    os_movie_close(m);
  }
}
