// The message box: typewriter timing with its pauses and hidden characters, wrapping at
// the width less 8, the close after 250 ticks with its three line feeds, the buffer
// limits of long texts, the time of a text and of a voice, voice file names, and spoken
// lines outside a presentation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/dbg.h"
#include "flow/game.h"
#include "flow/log.h"
#include "flow/tbox.h"
#include "gfx/font.h"
#include "res/res.h"
#include "script/commands.h"
#include "script/hooks.h"
#include "script/triggers.h"
#include "ui/widget.h"

namespace {

Font g_font;  // every character 10 pixels wide

class TboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto& a : g_font.advance) a = 10;
    g_font.line_height = 12;
    g_font_text = &g_font;
    g_loading_bar = 0;
    g_msgbox_open = 0;
    g_message_waiting = 0;
    g_presentation_state = 0;
    g_voice_directory[0] = 0;
    tbox_clear();
    g_tbox_width = 10000;
  }
  void TearDown() override {
    g_font_text = nullptr;
    g_voice_directory[0] = 0;  // the dialogues' own folder again, as a later test expects
  }
  static void run(int32_t ticks) {
    g_frame_ticks = ticks;
    tbox_update();
  }
  static std::string shown() { return std::string(g_tbox_text, (size_t)g_tbox_length); }
};

TEST_F(TboxTest, TheTypewriterRevealsFourTicksACharacterAndPausesAtSentenceEnds) {
  constexpr int32_t P = TBOX_PAUSE;
  struct Case {
    const char* text;
    int32_t ticks;  // in one frame
    const char* revealed;
  } cases[] = {
      {"abcdefghij", 36, "abcdefghi"},
      {"abcdefghij", 40, "abcdefghij\n"},  // ten characters in 40 ticks, then the closing line feed
      {"ab.cd", 12, "ab."},
      {"ab.cd", 12 + P, "ab."},  // the pause after the full stop
      {"ab.cd", 12 + P + 4, "ab.c"},
      {"a\nb", 4 + P, "a"},  // a pause before a line feed
      {"a\nb", 4 + P + 8, "a\nb\n"},
      {"a~b", 4 + P + 4, "a"},  // ~ pauses, and is typed (unseen) like any character
      {"a~b", 4 + P + 8, "ab\n"},
      {"a#b\rc", 20, "abc\n"},  // # and a carriage return are not shown
  };
  for (const Case& c : cases) {
    tbox_clear();
    g_tbox_width = 10000;
    tbox_show(c.text, 0);
    run(c.ticks);
    EXPECT_EQ(shown(), c.revealed) << c.text << " after " << c.ticks;
  }
}

TEST_F(TboxTest, AWordThatWouldEndWithinEightPixelsOfTheWidthWrapsWithoutItsSpace) {
  struct Case {
    const char* text;
    int16_t width;
    const char* revealed;
  } cases[] = {
      {"aaa bbbbb", 98, "aaa bbbbb\n"},   // ends 8 pixels before the width: stays
      {"aaa bbbbb", 97, "aaa\nbbbbb\n"},  // 7 pixels: wraps, the space is dropped
      {"aaaa bbbbbb cc", 120, "aaaa bbbbbb\ncc\n"},
  };
  for (const Case& c : cases) {
    tbox_show(c.text, 0);  // (the box's width is reset by the show)
    g_tbox_width = c.width;
    run(10000);
    EXPECT_EQ(shown(), c.revealed) << c.text << " in " << c.width;
  }
}

TEST_F(TboxTest, TheBoxClosesTwoHundredFiftyTicksAfterTheTextUnlessAPresentationHoldsIt) {
  tbox_show("hi", 1);
  EXPECT_EQ(g_tbox_close_timer, -1);
  run(8);
  ASSERT_TRUE(tbox_fully_typed());
  run(1);  // the first frame that finds it fully shown starts the timer
  EXPECT_EQ(g_tbox_close_timer, TBOX_CLOSE_TICKS);
  run(249);
  EXPECT_TRUE(g_tbox_active);
  run(1);
  EXPECT_FALSE(g_tbox_active);
  EXPECT_EQ(shown(), "hi\n\n\n\n") << "three line feeds scroll the text away";
  EXPECT_EQ(g_tbox_styles[0], 1);

  tbox_show("held", 0);
  g_msgbox_open = 255;
  run(1000);
  run(1000);
  EXPECT_TRUE(g_tbox_active) << "a presentation's box stays open";
  EXPECT_EQ(g_tbox_close_timer, -1);
  g_msgbox_open = 0;
}

TEST_F(TboxTest, TheNewMessageLampHoldsTheTypewriterOfAPresentation) {
  g_msgbox_open = g_message_waiting = 255;
  tbox_show("abc", 0);
  run(100);
  EXPECT_EQ(shown(), "");
  g_message_waiting = 0;
  run(100);
  EXPECT_EQ(shown(), "abc\n");
  g_msgbox_open = 0;
}

TEST_F(TboxTest, LongTextsAreCutAtALineEndAndNeverOverrunTheBuffers) {
  std::string line = "0123456789 abcdefghi\n";  // 21 characters
  std::string big;
  while (big.size() < 5000) big += line;
  testing::internal::CaptureStderr();
  tbox_show(big.c_str(), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_LE(g_tbox_source_length, TBOX_MESSAGE_MAX);
  EXPECT_EQ(g_tbox_source[g_tbox_source_length - 1], '\n') << "cut at a line end";
  EXPECT_EQ(g_tbox_source_length % (int)line.size(), 0);
  // The loading log keeps its lines: each new message makes room by dropping old ones,
  // also when wrapping adds line feeds of its own.
  g_loading_bar = 255;
  for (int i = 0; i < 6; i++) {
    tbox_show(big.c_str(), 0);
    g_tbox_width = 60;
    run(100000);
    ASSERT_LT(g_tbox_length, TBOX_SIZE);
    ASSERT_EQ((int)strlen(g_tbox_text), (int)g_tbox_length);
  }
  // A single line longer than the box is cut where it must be.
  std::string word(4000, 'x');
  tbox_show(word.c_str(), 0);
  EXPECT_EQ(g_tbox_source_length, TBOX_MESSAGE_MAX);
  run(100000);
  EXPECT_LT(g_tbox_length, TBOX_SIZE);
  g_loading_bar = 0;
}

TEST_F(TboxTest, DroppingTheFirstLineKeepsTheStylesInStep) {
  tbox_show("one\ntwo", 2);
  run(100000);
  tbox_drop_first_line();
  EXPECT_EQ(shown(), "two\n");
  EXPECT_EQ(g_tbox_styles[0], 2);
  tbox_drop_first_line();
  tbox_drop_first_line();  // nothing left: nothing happens
  EXPECT_EQ(shown(), "");
}

TEST_F(TboxTest, MessagesAreIgnoredWithoutTheFontOrOnceTheMissionIsOver) {
  g_presentation_state = 2;
  tbox_show("late", 0);
  EXPECT_FALSE(g_tbox_active);
  g_presentation_state = 0;
  g_font_text = nullptr;
  tbox_show("no font", 0);
  EXPECT_FALSE(g_tbox_active);
  tbox_show(nullptr, 0);
  EXPECT_FALSE(g_tbox_active);
}

TEST_F(TboxTest, TheTimeOfATextAndOfAVoice) {
  uint8_t voice = 1;
  EXPECT_EQ(tbox_estimate_time("", &voice), 100);
  EXPECT_EQ(voice, 0);
  EXPECT_EQ(tbox_estimate_time("ab.", nullptr), 100 + 8 + TBOX_PAUSE);
  EXPECT_EQ(tbox_estimate_time("a#b~\n", &voice), 100 + 12 + 2 * TBOX_PAUSE);
  EXPECT_EQ(voice, 255);
  EXPECT_EQ(tbox_voice_ticks(44100, 44100), 200);
  EXPECT_EQ(tbox_voice_ticks(4000000000u, 1), INT32_MAX) << "the length of a huge file does not wrap";
  EXPECT_EQ(tbox_voice_ticks(100, 0), -1) << "no rate: no time";
}

TEST_F(TboxTest, VoiceFileNamesComeFromTheLinesFolderAndName) {
  struct Case {
    const char* dir;
    const char* file;
    const char* voice;
  } cases[] = {
      {"voices", "lines\\b1\\brief1.txt", "voices\\b1brief1.wav"},
      {"voices", "lines/mission07/hail.txt", "voices\\07hail.wav"},
      {"", "x\\ab\\cd.txt", "voice\\abcd.wav"},       // no folder set: the dialogues' own
      {"voices", "a\\line.txt", "voices\\line.wav"},  // a folder of one character has no code
      {"voices", "line.txt", "voices\\line.wav"},
  };
  for (const Case& c : cases) {
    snprintf(g_voice_directory, sizeof g_voice_directory, "%s", c.dir);
    char out[TBOX_VOICE_NAME_SIZE];
    ASSERT_TRUE(tbox_voice_name(c.file, out, sizeof out)) << c.file;
    EXPECT_STREQ(out, c.voice);
  }
  char tiny[8];
  EXPECT_FALSE(tbox_voice_name("lines\\b1\\brief1.txt", tiny, sizeof tiny)) << "a name that does not fit";
}

TEST_F(TboxTest, ASpokenLineOutsideAPresentationIsLoggedAndTimed) {
  log_init();
  log_reset();
  ResourceEntry e{};
  snprintf(e.name, sizeof e.name, "lines\\b1\\x.txt");
  char text[] = "Hello.";
  e.data = text;
  EXPECT_TRUE(dialogue_say(&e, nullptr, nullptr, nullptr));
  ASSERT_EQ(g_log_count, 1);
  EXPECT_NE(std::string(g_log_entries[0].text).find("Hello."), std::string::npos) << g_log_entries[0].text;
  EXPECT_EQ(g_speech_countdown, 100 + 20 + TBOX_PAUSE);
  EXPECT_STREQ(g_tbox_source, g_log_entries[0].text) << "the box shows it as the log's line, in the log's style";
  EXPECT_EQ(g_tbox_style, 0);
  e.data = nullptr;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(dialogue_say(&e, nullptr, nullptr, nullptr));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("lines\\b1\\x.txt"), std::string::npos);
  EXPECT_FALSE(dialogue_say(nullptr, nullptr, nullptr, nullptr));
}

}  // namespace

// Over a 3D view the box shows unless the screen's layout has a box widget of its own,
// which shows it instead (and keeps its wrap width); the inside view paints only its view,
// which then carries the box. The draw sets the wrap width, which tells whether it ran.
TEST_F(TboxTest, AViewLeavesTheBoxToTheScreensOwnBoxWidgetOutsideTheInsideView) {
  static bool s_inside;
  std::vector<uint8_t> pixels(640 * 480);
  Picture back{pixels.data(), 640, 480, 0, 0};
  Picture* saved_back = g_back_buffer;
  UiScreen* saved_screen = g_current_screen;
  const UiHooks saved_hooks = g_ui_hooks;
  g_back_buffer = &back;
  g_ui_hooks.inside_view = [] { return s_inside; };
  Widget other{}, box{};
  other.next = &box;
  UiScreen screen{nullptr, &other};
  g_current_screen = &screen;
  tbox_show("Hello", 0);
  struct Case {
    UiPaintFn box_paint;
    bool inside;
    int16_t width;  // the wrap width after the draw
  } cases[] = {
      {ui_paint_text, false, 300},  // no box widget: the view shows it
      {tbox_paint, false, 10000},   // the screen's own box shows it
      {tbox_paint, true, 300},      // in the inside view the view carries it
  };
  for (const Case& c : cases) {
    g_tbox_width = 10000;
    box.paint = c.box_paint;
    s_inside = c.inside;
    tbox_draw_over_view(4, 10, 300, 80);
    EXPECT_EQ(g_tbox_width, c.width) << "inside " << c.inside;
  }
  g_back_buffer = saved_back;
  g_current_screen = saved_screen;
  g_ui_hooks = saved_hooks;
}
