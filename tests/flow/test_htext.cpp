// Hypertext pages: words and their wrapping, links against the scroll, the arrow boxes,
// missing pages, embedded pictures, damaged pages, and the page writer's escaping.
#include <gtest/gtest.h>

#include <cstdio>

#include "audio/movie.h"
#include "audio/wav.h"
#include "platform/os_display.h"
#include "platform/os_headless.h"
#include "platform/os_movie.h"
#include "platform/os_sound.h"
#include "tests/flow/story_fixture.h"
#include "tests/support/pcx_file.h"

namespace {

void put_pcx(const std::string& path, int w, int h, uint8_t fill) {
  std::vector<uint8_t> pixels((size_t)(w * h), fill);
  uint8_t palette[768] = {};
  test_put_pcx(path, w, h, pixels.data(), palette);
}

class HtextTest : public StoryTest {
 protected:
  ClipRect clip{100, 100, 300, 200};
  void draw() { htext_draw(g_back_buffer, &clip); }
  // Asks for a page as a clicked link does: it opens at the next draw.
  static void request(const char* name) { snprintf(g_htext.requested, sizeof g_htext.requested, "%s", name); }
  void click_at(int x, int y) {
    g_mouse_x = x;
    g_mouse_y = y;
    htext_click();
    draw();
  }
  void click_link(int k) {
    const HtextLink& l = g_htext.links[k];
    click_at((l.x0 + l.x1) / 2, (l.y0 + l.y1) / 2);
  }
};

TEST_F(HtextTest, WordsWrapBeforeReachingTheRightEdgeLessFour) {
  put_text("pages/wrap.htm", "aaa bbb ccccccccccccc\n<p>dddddddddddd");
  clip = ClipRect{0, 0, 40, 100};
  request("wrap.htm");
  draw();
  // Words are glyph widths plus one each (3 + 1), a space apart; lines 9 apart.
  EXPECT_EQ(at(4, 16), 'a');
  EXPECT_EQ(at(20, 16), 'b') << "12 + 20 stays below 36";
  EXPECT_EQ(at(4, 25), 'c') << "a word that would reach 36 starts the next line";
  EXPECT_EQ(at(4, 25 + 18), 0) << "a paragraph is two lines down";
  EXPECT_EQ(at(4, 25 + 27), 'd') << "a word too wide for the line moves down even as the first after a break";
  EXPECT_EQ(at(41, 25), 0) << "glyphs never leave the clip rectangle";
}

TEST_F(HtextTest, LinksScrollingMissingPagesAndPicturesAsPages) {
  put_text("pages/index.htm",
           "<html><head><title>Hidden</title></head><body><p>Index <a href=\"long.htm\">Long</a> "
           "<a href=\"nowhere.htm\">Gone</a> <A HREF=\"ship.pcx\">Ship</A><!-- a comment -->");
  std::string long_page = "<a href=\"index.htm\">Top</a><h1>Long page</h1>";
  for (int i = 0; i < 30; i++) long_page += "line<br>";
  put_text("pages/long.htm", long_page);
  put_pcx("pages/ship.pcx", 20, 10, 200);
  draw();
  EXPECT_STREQ(g_htext.current, "index.htm") << "the first page";
  EXPECT_EQ(count('H', 100, 100, 300, 200), 0) << "the head is hidden";
  ASSERT_EQ(g_htext.link_count, 3);
  EXPECT_FALSE(g_htext.can_scroll_down);

  click_link(1);
  EXPECT_STREQ(g_htext.current, "index.htm") << "a link to a missing page keeps the page";
  EXPECT_STREQ(g_htext.requested, "index.htm");

  click_link(0);
  ASSERT_STREQ(g_htext.current, "long.htm");
  EXPECT_STREQ(g_htext.previous, "index.htm");
  const HtextLink top = g_htext.links[0];
  ASSERT_TRUE(g_htext.can_scroll_down);
  EXPECT_FALSE(g_htext.can_scroll_up);
  EXPECT_GT(count(64, 278, 178, 290, 184), 0) << "the down chevron";
  click_at(284, 181);
  EXPECT_EQ(g_htext.scroll, 100) << "one click scrolls by the visible height";
  EXPECT_EQ(g_htext.links[0].y0, top.y0 - 100) << "the link's rectangle follows the scroll";
  click_at((top.x0 + top.x1) / 2, (top.y0 + top.y1) / 2);
  EXPECT_STREQ(g_htext.current, "long.htm") << "where the scrolled-away link was, nothing is followed";
  for (int i = 0; i < 10 && g_htext.can_scroll_down; i++) click_at(284, 181);
  EXPECT_FALSE(g_htext.can_scroll_down);
  EXPECT_LE(g_htext.scroll, g_htext.page_height);
  EXPECT_GE(g_htext.scroll + g_htext.visible_height, g_htext.page_height);
  while (g_htext.can_scroll_up) click_at(284, 113);
  EXPECT_EQ(g_htext.scroll, 0) << "the scroll never goes below 0";
  click_link(0);
  EXPECT_STREQ(g_htext.current, "index.htm") << "back by the link at the top";

  click_link(2);
  ASSERT_STREQ(g_htext.current, "ship.pcx");
  EXPECT_EQ(at(104, 116), 200) << "the picture is the page, drawn at the pen";
  click_at(150, 150);
  EXPECT_STREQ(g_htext.current, "index.htm") << "a click on a picture page goes back";
}

TEST_F(HtextTest, EmbeddedPicturesMoveThePenAndAreLoadedOnce) {
  put_pcx("pages/ship.pcx", 20, 10, 200);
  put_text("pages/pic.htm", "<img src=\"ship.pcx\">after");
  put_text("pages/index.htm", "index");
  request("pic.htm");
  draw();
  EXPECT_EQ(at(104, 116), 200);
  EXPECT_EQ(at(123, 125), 200);
  // The text goes on one line plus the picture's height lower, at the margin.
  EXPECT_EQ(at(104, 116 + 9 + 10), 'a');
  EXPECT_EQ(g_htext.page_height, 16 + 9 + 10 - 12) << "the measuring pass counts the picture";
  for (int i = 0; i < 30; i++) {
    htext_open("index.htm");
    htext_open("pic.htm");
  }
  EXPECT_EQ(g_htext.item_count, 1) << "a picture measured again is not added again";
}

// A link to a movie played full screen: the movie of the name with its last letter made v
// plays over a black screen while the game's playing sounds are silent; its end, or a key
// that stops it, brings the page the link was on back, and the sounds with it. Each click
// on the link plays it again; a movie that cannot be played keeps the page.
TEST_F(HtextTest, ALinkPlaysAMovieFullScreenAndComesBackToItsPage) {
  ASSERT_TRUE(os_init(OS_BACKEND_HEADLESS));
  g_sound_enabled = 255;
  snd_init();
  ASSERT_NE(g_dsound, nullptr);
  // The click of the sound table, read from the test's folder.
  riff_set_file_opener([](const char* name, const char* mode) {
    std::string path(name);
    for (char& c : path) c = c == '\\' ? '/' : c;
    return fopen(path.c_str(), mode);
  });
  put_click();
  SoundSlot& click = g_sound_slots[SND_CLICK];
  put_movie("film.mkv");
  put_text("pages/index.htm", "<a href=\"film.mkf\">Film</a> <a href=\"gone.mkf\">Gone</a>");
  draw();
  ASSERT_EQ(g_htext.link_count, 2);

  for (bool by_key : {false, true}) {
    snd_play_id(SND_CLICK, -500, 0, 0, 1);
    ASSERT_TRUE(click.playing);
    screen.assign(screen.size(), 7);
    click_link(0);
    ASSERT_STREQ(g_htext.current, "film.mkf") << by_key;
    EXPECT_NE(g_movie_mode, 0) << "the movie plays";
    EXPECT_STREQ(g_movie_name, "film.mkv");
    EXPECT_EQ(count(7, 0, 0, W - 1, H - 1), 0) << "over black";
    EXPECT_EQ(click_volume(), -10000) << "the game's sounds are silent";
    if (by_key) {
      input_event_push(0x1E00);
      EXPECT_FALSE(movie_step()) << "a key stops it";
      EXPECT_EQ(input_event_count(), 1) << "and goes on to the game";
      input_event_pop();
    } else {
      for (int i = 0; i < 1000 && movie_step(); i++) os_headless_set_time_us(os_headless_time_us() + 50000);
    }
    EXPECT_EQ(g_movie_mode, 0);
    draw();
    draw();
    EXPECT_STREQ(g_htext.current, "index.htm") << "back on the page";
    EXPECT_EQ(click_volume(), -500) << "the sounds are back";
  }
  click_link(1);
  EXPECT_STREQ(g_htext.current, "index.htm") << "a movie that cannot be played keeps the page";
  EXPECT_EQ(g_movie_mode, 0);
  snd_shutdown();
  os_shutdown();
  riff_set_file_opener(nullptr);
}

TEST_F(HtextTest, DamagedPagesShowWhatParsedAndNameTheLineOfTheFault) {
  struct Case {
    std::string text;
    const char* fault;
  };
  const std::string long_name = "<" + std::string(40, 'n') + ">";
  const std::string long_value = "<a href=\"" + std::string(200, 'v') + "\">";
  const Case cases[] = {
      {"abc\n\n<p", "bad.htm:3: a tag is not closed"},
      {"abc\n<!-- never closed", "bad.htm:2: a comment is not closed"},
      {"abc\n<a href=\"x.htm>", "bad.htm:2: a quoted value is not closed"},
      {"abc\n\n\n" + long_name, "bad.htm:4: a tag name is longer than 31"},
      {"abc " + long_value, "bad.htm:1: a value is longer than 127"},
  };
  for (const Case& c : cases) {
    put_text("pages/bad.htm", c.text);
    htext_reset();
    request("bad.htm");
    std::fill(screen.begin(), screen.end(), 0);
    draw();
    EXPECT_NE(std::string(g_htext.error).find(c.fault), std::string::npos) << c.text << " gave " << g_htext.error;
    EXPECT_EQ(at(104, 116), 'a') << "the words before the fault are shown: " << c.text;
  }
  // A page of one 1 MB line is cut at 16,384 bytes, its word in pieces.
  put_text("pages/huge.htm", std::string(1 << 20, 'x'));
  request("huge.htm");
  draw();
  EXPECT_STREQ(g_htext.current, "huge.htm");
  EXPECT_EQ(g_htext.length, HTEXT_PAGE_MAX);
  EXPECT_TRUE(g_htext.can_scroll_down);
}

TEST_F(HtextTest, TheWriterEscapesItsTextsSoThatTheyReadBackAsWords) {
  HtextFile f;
  ASSERT_TRUE(htext_file_begin(&f, "~\\written.htm", "A <title>", "Heading & more"));
  htext_write_line(&f, "aa <hr> bb");
  htext_write_text(&f, "cc");
  ASSERT_TRUE(htext_file_end(&f));
  std::vector<uint8_t> bytes = get_file(test_temp_dir() + "/player/starwake/written.htm");
  std::string page(bytes.begin(), bytes.end());
  EXPECT_NE(page.find("<title>A &lt;title&gt;</title>"), std::string::npos) << page;
  EXPECT_NE(page.find("<h1>Heading &amp; more</h1>"), std::string::npos) << page;
  EXPECT_NE(page.find("aa &lt;hr&gt; bb<br>\r\ncc</body>"), std::string::npos) << page;
  request("~\\written.htm");
  draw();
  EXPECT_STREQ(g_htext.error, "");
  EXPECT_EQ(count(HTEXT_RULE_COLOUR, 100, 100, 300, 200), 0) << "an escaped tag draws no rule";
  EXPECT_GT(count('a', 100, 100, 300, 200), 0);
  // A page that no longer fits the writer is not written at all.
  ASSERT_TRUE(htext_file_begin(&f, "~\\written.htm", "t", "h"));
  std::string big(HTEXT_FILE_MAX, 'z');
  htext_write_line(&f, big.c_str());
  EXPECT_FALSE(htext_file_end(&f));
  EXPECT_EQ(get_file(test_temp_dir() + "/player/starwake/written.htm"), bytes) << "the old page is kept";
}

}  // namespace
