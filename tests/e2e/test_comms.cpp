// The comms panel and the mouse in the flight view, as a player meets them in the game:
// the speaker of the campaign's dialogue on the panel at the view's top right; a click on a
// craft in the view targets it, and its label follows the held button; a contact label
// dropped on the navigation screen's Nav field.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/os_headless.h"
#include "tests/support/game_capture.h"
#include "tests/support/game_input.h"
#include "tests/support/support.h"

namespace {

const std::string k_game = std::string(SW_BIN_DIR) + "/starwake";
const std::string k_data = std::string(SW_BIN_DIR) + "/../data";

constexpr int SCAN_ESC = 0x01, SCAN_F2 = 0x3C, SCAN_F7 = 0x41, SCAN_V = 0x2F, SCAN_SHIFT = 0x2A;

// Runs a mission headless with the input script; the captures go to the run's folder.
std::string fly(const std::string& name, const std::string& script, const std::string& input, int frames) {
  const std::string dir = test_temp_dir() + "/" + name;
  std::filesystem::create_directories(dir);
  const std::string input_path = test_write_file(name + "/input.txt", input);
  const int rc =
      test_run("cd '" + k_data + "' && env STARWAKE_PLATFORM=headless XDG_DATA_HOME='" + dir +
               "/player' STARWAKE_FRAMES=" + std::to_string(frames) + " STARWAKE_CAPTURE='" + dir +
               "' STARWAKE_INPUT='" + input_path + "' '" + k_game + "' " + script + " 2>'" + dir + "/err.txt'");
  EXPECT_EQ(rc, 0) << read_text(dir + "/err.txt");
  return dir;
}

// The CRC of a rectangle [x0, x1) x [y0, y1) of a capture.
uint32_t region_crc(const Frame& f, int x0, int y0, int x1, int y1) {
  std::vector<uint8_t> p;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) p.push_back(f.at(x, y));
  return os_crc32(p.data(), p.size());
}
// The comms panel's rectangle (x 480..619, y 10..129 of the full view).
uint32_t panel_crc(const Frame& f) { return region_crc(f, 480, 10, 620, 130); }

// ? (Shift+/) from the frame on: help mode on or off.
std::string question(int f) {
  return std::to_string(f) + " key down 42\n" + std::to_string(f + 1) + " key down 53\n" + std::to_string(f + 2) +
         " key up 53\n" + std::to_string(f + 3) + " key up 42\n";
}

void expect_pinned(uint32_t crc, uint32_t golden, const std::string& what) {
  if (getenv("STARWAKE_UPDATE_GOLDEN")) printf("golden %s = 0x%08X\n", what.c_str(), unsigned(crc));
  EXPECT_EQ(crc, golden) << what << " moved: look at the capture (STARWAKE_KEEP_TEST_FILES=1 keeps it)";
}

// Defend the Station: Control calls the flight, then Vega answers. On the full view (F2)
// the panel shows Control's clips, then Vega's, framed; when the talk is over it is gone.
TEST(Comms, TheDialoguesSpeakerShowsOnThePanel) {
  const std::string in = press(27, SCAN_ESC) + press(60, SCAN_ESC) + press(80, SCAN_F2) +
                         "150 capture control\n300 capture vega\n700 capture after\n";
  const std::string dir = fly("comms_m02", "m02.scr", in, 710);
  Frame control(dir + "/control.pcx"), vega(dir + "/vega.pcx"), after(dir + "/after.pcx");
  ASSERT_TRUE(control.ok && vega.ok && after.ok);
  // The frame's top edge in colour 47.
  auto framed = [](const Frame& f) { return count_in(f, 47, 482, 10, 618, 11); };
  for (const Frame* f : {&control, &vega}) {
    EXPECT_GT(framed(*f), 130) << "the panel's frame";
    EXPECT_GT(lit_in(*f, 482, 12, 618, 128), 10000) << "a clip fills the panel";
  }
  EXPECT_NE(panel_crc(control), panel_crc(vega)) << "another speaker, another picture";
  EXPECT_EQ(framed(after), 0) << "no panel once the talk ended";
  expect_pinned(panel_crc(control), 0x5A829B47u, "Control on the panel");
  expect_pinned(panel_crc(vega), 0x0A178FCFu, "Vega on the panel");
}

// Defend the Station on the full view: the raiders fly in 14 km ahead, close together. A
// click just left of the middle picks Raider 2 (of the two whose rectangles it touches,
// the nearer): its contact row becomes the current one (bright, marked) in place of
// Vega's, and its label appears at the mouse, follows it while the button is held, and
// closes on release.
TEST(Comms, AClickOnACraftInTheViewTargetsItAndItsLabelFollowsTheMouse) {
  const std::string in = press(27, SCAN_ESC) + press(60, SCAN_ESC) + press(80, SCAN_F2) +
                         "296 capture before\n300 mouse move 309 228\n302 mouse down left\n306 capture held\n"
                         "310 mouse move 360 300\n316 capture dragged\n320 mouse up left\n326 capture after\n";
  const std::string dir = fly("comms_pick", "m02.scr", in, 330);
  Frame before(dir + "/before.pcx"), held(dir + "/held.pcx"), dragged(dir + "/dragged.pcx"), after(dir + "/after.pcx");
  ASSERT_TRUE(before.ok && held.ok && dragged.ok && after.ok);
  // The current row's text is drawn in colour 255: Vega's (row 0) before, Raider 2's (row 3) after.
  constexpr uint8_t CURRENT = 255;
  EXPECT_GT(count_in(before, CURRENT, 6, 40, 196, 53), 20);
  EXPECT_EQ(count_in(before, CURRENT, 6, 79, 196, 92), 0);
  for (const Frame* f : {&held, &after}) {
    EXPECT_EQ(count_in(*f, CURRENT, 6, 40, 196, 53), 0) << "Vega is no longer the target";
    EXPECT_GT(count_in(*f, CURRENT, 6, 79, 196, 92), 20) << "Raider 2 is";
  }
  // The label: its box's corner 4 pixels up and left of the mouse.
  EXPECT_NE(region_crc(held, 305, 224, 320, 236), region_crc(before, 305, 224, 320, 236)) << "the label at the click";
  EXPECT_NE(region_crc(dragged, 356, 296, 371, 308), region_crc(after, 356, 296, 371, 308))
      << "the label where the mouse took it, gone after the release";
  expect_pinned(region_crc(dragged, 350, 290, 380, 310), 0xAD69C8B4u, "the dragged label");
}

// The navigation screen's view (F7) takes the same click: Raider 1, just left of its
// middle, becomes the current contact in place of Vega.
TEST(Comms, AClickOnACraftInTheNavigationViewTargetsIt) {
  const std::string in = press(27, SCAN_ESC) + press(60, SCAN_ESC) + press(80, SCAN_F7) +
                         "296 capture before\n300 mouse move 309 138\n302 mouse down left\n304 mouse up left\n"
                         "330 capture after\n";
  const std::string dir = fly("comms_nav_pick", "m02.scr", in, 340);
  Frame before(dir + "/before.pcx"), after(dir + "/after.pcx");
  ASSERT_TRUE(before.ok && after.ok);
  constexpr uint8_t CURRENT = 255;  // the current row's text: Vega's (row 0), then Raider 1's (row 2)
  EXPECT_GT(count_in(before, CURRENT, 6, 306, 196, 319), 20);
  EXPECT_EQ(count_in(before, CURRENT, 6, 332, 196, 345), 0);
  EXPECT_EQ(count_in(after, CURRENT, 6, 306, 196, 319), 0);
  EXPECT_GT(count_in(after, CURRENT, 6, 332, 196, 345), 20);
}

// On the navigation screen (F7) the player clicks Raider 1's contact row, drags its label
// down onto the Nav field and lets go: the field takes the raider as the navigation target.
TEST(Comms, AContactLabelDraggedOntoTheNavFieldMakesItTheTarget) {
  const std::string in = press(27, SCAN_ESC) + press(60, SCAN_ESC) + press(80, SCAN_F7) +
                         "296 capture before\n300 mouse move 60 338\n302 mouse down left\n306 capture held\n"
                         "310 mouse move 200 380\n312 mouse move 330 422\n316 capture over\n320 mouse up left\n"
                         "330 capture after\n";
  const std::string dir = fly("comms_drop", "m02.scr", in, 340);
  Frame before(dir + "/before.pcx"), held(dir + "/held.pcx"), over(dir + "/over.pcx"), after(dir + "/after.pcx");
  ASSERT_TRUE(before.ok && held.ok && over.ok && after.ok);
  EXPECT_NE(region_crc(held, 56, 334, 71, 346), region_crc(before, 56, 334, 71, 346)) << "the label at the row";
  EXPECT_NE(region_crc(over, 326, 418, 341, 430), region_crc(after, 326, 418, 341, 430)) << "the label over the field";
  // The field: "no target" before, the raider's name once the label is dropped on it.
  EXPECT_NE(region_crc(after, 252, 414, 408, 430), region_crc(before, 252, 414, 408, 430));
  expect_pinned(region_crc(after, 252, 414, 408, 430), 0xD4D9C650u, "the Nav field naming Raider 1");
}

// Help mode: ? (Shift+/) on the full view turns it on and the HUD says so; a press on the
// Cockpit button shows its tool tip just above the mouse instead of leaving for the cockpit,
// the tip goes with the release, and ? again ends the mode.
TEST(Comms, InHelpModeAPressShowsAControlsToolTip) {
  const std::string in = press(27, SCAN_ESC) + press(60, SCAN_ESC) + press(80, SCAN_F2) + "196 capture off\n" +
                         question(200) +
                         "220 mouse move 538 438\n240 capture on\n250 mouse down left\n"
                         "260 capture tip\n270 mouse up left\n280 capture released\n" +
                         question(290) + "320 capture ended\n";
  const std::string dir = fly("comms_tip", "m02.scr", in, 330);
  Frame off(dir + "/off.pcx"), on(dir + "/on.pcx"), tip(dir + "/tip.pcx"), released(dir + "/released.pcx"),
      ended(dir + "/ended.pcx");
  ASSERT_TRUE(off.ok && on.ok && tip.ok && released.ok && ended.ok);
  // The HUD's help line near the top of the view, colour 249.
  EXPECT_EQ(count_in(off, 249, 100, 20, 540, 45), 0);
  EXPECT_GT(count_in(on, 249, 100, 20, 540, 45), 50) << "the help line";
  EXPECT_EQ(count_in(ended, 249, 100, 20, 540, 45), 0) << "? again ends help mode";
  // The tip's box ends 4 pixels above the mouse; the button stays where it was.
  EXPECT_NE(region_crc(tip, 420, 390, 640, 434), region_crc(on, 420, 390, 640, 434)) << "the tool tip";
  EXPECT_EQ(region_crc(released, 420, 390, 640, 434), region_crc(on, 420, 390, 640, 434)) << "gone on release";
  expect_pinned(region_crc(tip, 420, 390, 640, 434), 0x5B441BCEu, "the Cockpit button's tool tip");
}

// Help mode on the full view: a press on Raider 2 shows its information panel at the
// mouse (its name, class and silhouette, drive, speed and damage, the subsystem lines, in
// the raider's colours) while the button is held, and targets nothing; the release takes it
// away. A press on empty space shows the view's own tool tip.
TEST(Comms, InHelpModeAPressOnACraftShowsItsInformationPanel) {
  // Held on the raider, then on empty space.
  const std::string in = press(27, SCAN_ESC) + press(60, SCAN_ESC) + press(80, SCAN_F2) + question(200) +
                         "300 mouse move 309 228\n302 mouse down left\n306 capture held\n320 mouse up left\n"
                         "326 capture after\n330 mouse move 100 300\n332 mouse down left\n336 capture tip\n"
                         "340 mouse up left\n";
  const std::string dir = fly("comms_info", "m02.scr", in, 345);
  Frame held(dir + "/held.pcx"), after(dir + "/after.pcx"), tip(dir + "/tip.pcx");
  ASSERT_TRUE(held.ok && after.ok && tip.ok);
  // The panel: 140 x 96 from the mouse, framed and filled in the raider's colours.
  constexpr uint8_t RAIDER = 64;
  EXPECT_GT(count_in(held, RAIDER, 309, 228, 449, 324), 400) << "the panel at the mouse";
  EXPECT_LT(count_in(after, RAIDER, 309, 228, 449, 324), 100) << "gone with the release";
  constexpr uint8_t CURRENT = 255;  // the current row: still Vega's (row 0)
  EXPECT_GT(count_in(after, CURRENT, 6, 40, 196, 53), 20) << "help mode targets nothing";
  EXPECT_NE(region_crc(tip, 40, 260, 160, 300), region_crc(after, 40, 260, 160, 300)) << "the view's tool tip";
  // Every line fits: the two rows above the panel's foot are its fill in both columns
  // (the damage line and the last subsystem line were cut there).
  const uint8_t fill = held.at(446, 230);
  int cut = 0;
  for (int y = 321; y < 323; y++)
    for (int x = 310; x < 448; x++) cut += x != 309 + 65 && held.at(x, y) != fill;
  EXPECT_EQ(cut, 0) << "lines run into the panel's foot";
  expect_pinned(region_crc(held, 309, 228, 449, 324), 0x74A00A40u, "Raider 2's information panel");
}

// The cockpit's view-mode button (top right) steps through its three pictures, the craft
// shown, its outline and hidden, and back; the start-up found the comms speakers'
// portraits (none is named missing).
TEST(Comms, TheCockpitsViewModeButtonStepsThroughItsPictures) {
  std::string in = press(27, SCAN_ESC) + press(60, SCAN_ESC) + click(100, 538, 438) + "150 capture m0\n";
  for (int i = 1; i <= 3; i++)
    in += click(110 + 50 * i, 600, 44) + std::to_string(150 + 50 * i) + " capture m" + std::to_string(i) + "\n";
  const std::string dir = fly("comms_view_mode", "m02.scr", in, 310);
  uint32_t icon[4];
  for (int i = 0; i < 4; i++) {
    Frame f(dir + "/m" + std::to_string(i) + ".pcx");
    ASSERT_TRUE(f.ok) << i;
    icon[i] = region_crc(f, 586, 34, 614, 54);
  }
  EXPECT_NE(icon[1], icon[0]);
  EXPECT_NE(icon[2], icon[1]);
  EXPECT_NE(icon[2], icon[0]);
  EXPECT_EQ(icon[3], icon[0]) << "three modes, then the first again";
  EXPECT_EQ(read_text(dir + "/err.txt").find("portrait"), std::string::npos) << read_text(dir + "/err.txt");
}

// In the inside view (V), Shift+V steps the main camera through its behaviours: from the
// cockpit to the view of the current contact, the follow view and the chase view, each
// named at the top of the view. The dialogue's lines have left the message box by then:
// while it shows text, the name gives way to it.
TEST(Comms, ShiftVStepsTheCameraBehaviourInTheInsideView) {
  auto shift_v = [](int f) {
    const std::string n = std::to_string(f);
    return n + " key down 42\n" + std::to_string(f + 1) + " key down 47\n" + std::to_string(f + 2) + " key up 47\n" +
           std::to_string(f + 3) + " key up 42\n";
  };
  static_assert(SCAN_SHIFT == 42 && SCAN_V == 47);
  const std::string in = press(27, SCAN_ESC) + press(60, SCAN_ESC) + press(80, SCAN_F2) + press(800, SCAN_V) +
                         "850 capture cockpit\n" + shift_v(860) + "900 capture select\n" + shift_v(910) +
                         "950 capture follow\n" + shift_v(960) + "1000 capture chase\n";
  const std::string dir = fly("comms_camera", "m02.scr", in, 1010);
  const char* names[] = {"cockpit", "select", "follow", "chase"};
  const uint32_t golden[] = {0x3D335C78u, 0xCA6D5939u, 0x27D955B5u, 0xF959EE2Du};
  std::vector<uint32_t> captions;
  for (int i = 0; i < 4; i++) {
    Frame f(dir + "/" + names[i] + ".pcx");
    ASSERT_TRUE(f.ok) << names[i];
    captions.push_back(region_crc(f, 250, 4, 390, 20));
    expect_pinned(captions.back(), golden[i], std::string("the caption of ") + names[i]);
  }
  for (int i = 1; i < 4; i++) EXPECT_NE(captions[i], captions[i - 1]) << names[i];
}

}  // namespace
