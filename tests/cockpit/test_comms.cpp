// The ticker (its timing, blink and the slot's 79 characters) and the comms panel's
// speaker sequence (clip choice, speaker 1 handing back to speaker 0); the panel's preview
// of a speaking craft, live or as a still.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/app.h"
#include "cockpit/comms.h"
#include "cockpit/player.h"
#include "combat/contacts.h"
#include "gfx/random.h"
#include "tests/cockpit/hud_fixture.h"
#include "ui/widget.h"

namespace {

class Ticker : public ::testing::Test {
 protected:
  void SetUp() override {
    ticker_reset();
    g_frame_ticks = 1;
  }
  void TearDown() override { ticker_reset(); }
  // What each of n frames shows: '#' the text, '.' nothing.
  static std::string frames(int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += ticker_current() ? '#' : '.';
    return s;
  }
};

TEST_F(Ticker, ShortPostsShowFor25TicksWithoutBlinking) {
  for (int32_t ticks : {0, 1, 10}) {
    ticker_post("Short", ticks);
    EXPECT_EQ(frames(27), std::string(25, '#') + "..") << ticks;
  }
}

TEST_F(Ticker, ALongPostBlinksDuringItsFirst80Ticks) {
  ticker_post("Gun 1 running hot", 200);
  const std::string shown = frames(202);
  // Frame i has seen i ticks pass (the timer is set at the first frame).
  for (int i = 0; i < 200; i++) {
    const bool dark = i < 80 && i % 20 > 10;
    EXPECT_EQ(shown[i], dark ? '.' : '#') << "after " << i << " ticks";
  }
  EXPECT_EQ(shown.substr(200), "..");
  EXPECT_STREQ(g_ticker_text, "");
  EXPECT_EQ(g_ticker_count, 0);
}

TEST_F(Ticker, APostReplacesTheShownTextAtOnce) {
  ticker_post("First", 200);
  frames(100);
  ticker_post("Second", 10);
  const char* t = ticker_current();
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t, "Second");
  EXPECT_EQ(frames(30).find('.'), 24u) << "the new text's own 25 ticks run, not what was left of the first";
}

TEST_F(Ticker, ALongTextIsCutAtTheSlot) {
  const std::string longer(200, 'x');
  ticker_post(longer.c_str(), 200);
  EXPECT_EQ(std::strlen(g_ticker_slot.text), size_t(TICKER_TEXT - 1));
  EXPECT_EQ(g_ticker_slot.ticks, 200) << "the fields after the text are intact";
  ASSERT_NE(ticker_current(), nullptr);
  EXPECT_EQ(std::string(ticker_current()), std::string(79, 'x'));
  ticker_post(nullptr, 200);
  EXPECT_EQ(std::strlen(g_ticker_text), 79u) << "null posts nothing";
}

TEST_F(Ticker, FramesOfManyTicksCountDownTogether) {
  ticker_post("Warning", 100);
  g_frame_ticks = 20;
  EXPECT_EQ(frames(6), "#####.") << "after 0, 20, 40, 60 and 80 ticks it shows; at 100 it is gone";
}

class CommsSpeakers : public ::testing::Test {
 protected:
  void SetUp() override {
    comms_reset();
    sw_srand(1);
  }
  void TearDown() override { comms_reset(); }
};

TEST_F(CommsSpeakers, NamesAreMatchedWithoutCaseAndAKnownSpeakerStartsAtItsFirstClip) {
  comms_select_speaker("vEGA");
  EXPECT_EQ(g_comms_speaker, 2);
  EXPECT_EQ(g_comms_next_clip, 0);
  // The same speaker again keeps its running clip; another restarts at its clip 0.
  g_comms_next_clip = -1;
  comms_select_speaker("Vega");
  EXPECT_EQ(g_comms_next_clip, -1);
  comms_select_speaker("CONTROL");
  EXPECT_EQ(g_comms_speaker, 0);
  EXPECT_EQ(g_comms_next_clip, 0);
  comms_select_speaker(nullptr);
  EXPECT_EQ(g_comms_speaker, 0) << "null names nobody";
  comms_select_speaker("Vegas");
  EXPECT_EQ(g_comms_speaker, -1) << "an unknown name shows the speaking craft";
}

TEST_F(CommsSpeakers, SpeakerOneHandsBackToSpeakerZeroAfterItsFourthClip) {
  comms_select_speaker("Raider");
  ASSERT_EQ(g_comms_speaker, 1);
  g_comms_last_clip = 0;  // clip 0 played
  for (int i = 0; i < 3; i++) {
    comms_pick_clip();
    EXPECT_EQ(g_comms_speaker, 1);
    EXPECT_GE(g_comms_next_clip, 1);
    EXPECT_LE(g_comms_next_clip, 3);
    EXPECT_NE(g_comms_next_clip, g_comms_last_clip);
    g_comms_last_clip = g_comms_next_clip;
  }
  comms_pick_clip();
  EXPECT_EQ(g_comms_speaker, 0);
  EXPECT_EQ(g_comms_next_clip, 1);
  EXPECT_EQ(g_comms_repeat, COMMS_REPEAT);
}

TEST_F(CommsSpeakers, ThePickNeverRepeatsTheLastClipAndWrapsToTheRangeStart) {
  comms_select_speaker("Control");
  for (int i = 0; i < 50; i++) {
    // The clip the generator's next draw would give becomes the last one played.
    uint32_t state = sw_rand_state();
    const int16_t drawn = int16_t(g_comms_clip_first[0] + sw_rand_on(&state) % g_comms_clip_count[0]);
    g_comms_last_clip = drawn;
    comms_pick_clip();
    const int16_t expected = drawn == 3 ? 1 : int16_t(drawn + 1);
    EXPECT_EQ(g_comms_next_clip, expected) << "last " << drawn;
  }
}

WorldObject* s_speaking;

class CommsPreview : public hud_test::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    comms_reset();
    g_cockpit_hooks.dialogue_running = [] { return true; };
    g_cockpit_hooks.speaking_object = [] { return s_speaking; };
  }
  void TearDown() override {
    g_cockpit_hooks.dialogue_running = nullptr;
    g_cockpit_hooks.speaking_object = nullptr;
    g_preview_still = 0;
    s_speaking = nullptr;
    comms_reset();
    HudTest::TearDown();
  }
  // The panel's pixels as a text of bytes, inside its frame's left and top edge.
  std::string panel(int w = COMMS_PANEL_W - 2, int h = COMMS_PANEL_H - 2) const {
    std::string out;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) out += char(pixel(g_comms_panel_rect.left + x, g_comms_panel_rect.top + y));
    return out;
  }
};

TEST_F(CommsPreview, ASpeakingCraftIsShownOnlyAsAContactAndItsStillIsGrabbedOnce) {
  s_speaking = thing(demo_model("box"), {0.0f, 0.0f, 3000.0f});
  Widget* v = view(&camera);
  int16_t x, y;
  ui_layout(v, &x, &y);
  clear_screen(5);
  EXPECT_EQ(comms_panel_draw(v), COMMS_PANEL_CLAIM) << "claimed";
  EXPECT_EQ(g_comms_panel_rect.left, 479);  // 160 in from the right edge, 140 x 120
  EXPECT_EQ(g_comms_panel_rect.right, 618);
  EXPECT_EQ(g_comms_panel_rect.bottom, 129);
  EXPECT_EQ(count_colour(5), hud_test::W * hud_test::H) << "but nothing drawn: the craft is no contact";
  ASSERT_TRUE(contacts_claim_contact(CONTACT_KIND_CRAFT, s_speaking));
  // Live, the camera is where the world step's think and controller passes left it.
  WorldObject* cam = g_preview_camera;
  ASSERT_NE(cam, nullptr);
  cam->think_fn(cam);
  cam->controller->update_fn(cam);
  EXPECT_EQ(comms_panel_draw(v), COMMS_PANEL_CLAIM);
  EXPECT_EQ(pixel(g_comms_panel_rect.left + 10, g_comms_panel_rect.top), COMMS_FRAME_COLOUR) << "framed";
  EXPECT_EQ(g_preview_buffer, nullptr) << "live: nothing grabbed";
  // The still: rendered and grabbed once, then shown for the same craft without a render.
  g_preview_still = 255;
  clear_screen(5);
  EXPECT_EQ(comms_panel_draw(v), COMMS_PANEL_CLAIM);
  ASSERT_NE(g_preview_buffer, nullptr);
  EXPECT_EQ(g_preview_last_object, s_speaking);
  const std::string still = panel();
  const int cx = g_comms_panel_rect.left + COMMS_PANEL_W / 2, cy = g_comms_panel_rect.top + COMMS_PANEL_H / 2;
  EXPECT_NE(pixel(cx, cy), pixel(g_comms_panel_rect.left + 4, g_comms_panel_rect.top + 4)) << "the craft in the middle";
  clear_screen(9);
  EXPECT_EQ(comms_panel_draw(v), COMMS_PANEL_CLAIM);
  EXPECT_EQ(panel(), still) << "the held still";
  EXPECT_EQ(pixel(g_comms_panel_rect.right, g_comms_panel_rect.top + 10), COMMS_FRAME_COLOUR);
  // No dialogue: no panel.
  g_cockpit_hooks.dialogue_running = [] { return false; };
  EXPECT_EQ(comms_panel_draw(v), 0);
}

}  // namespace
