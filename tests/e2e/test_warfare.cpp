// The fighting missions flown headless through the game binary by input scripts: the
// player's keys win "Defend the Station" and "The Carrier", a player who does nothing
// loses them, and each run ends on its debriefing, which waits for a key. The runs are deterministic (the
// virtual clock, the input keyed to frame numbers), so the frames below are where these
// runs get to; the golden runs (test_golden.cpp) fly the same inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gfx/pcx.h"
#include "platform/os_headless.h"
#include "tests/support/game_capture.h"
#include "tests/support/game_input.h"
#include "tests/support/support.h"

namespace {

const std::string k_game = std::string(SW_BIN_DIR) + "/starwake";
const std::string k_data = std::string(SW_BIN_DIR) + "/../data";

constexpr int SCAN_ESC = 0x01, SCAN_0 = 0x0B, SCAN_2 = 0x03, SCAN_3 = 0x04, SCAN_BACKSPACE = 0x0E, SCAN_TAB = 0x0F,
              SCAN_ENTER = 0x1C, SCAN_N = 0x31, SCAN_SPACE = 0x39;

// A key held from one frame to another; pressed for a frame.

// Esc skips the intro movie, then the mission's briefing.
std::string skip_intro_and_briefing() { return press(27, SCAN_ESC) + press(60, SCAN_ESC); }

// Runs a mission headless from the data folder with a player folder of its own and the
// captures in cap (extra is more environment); returns the exit code.
int fly(const std::string& name, const std::string& script, const std::string& input, int frames, std::string* cap,
        const std::string& extra = "", const std::string& data = k_data) {
  const std::string dir = test_temp_dir() + "/" + name;
  *cap = dir + "/cap";
  std::filesystem::create_directories(*cap);
  const std::string input_path = test_write_file(name + "_input.txt", input);
  return test_run("cd '" + data + "' && env STARWAKE_PLATFORM=headless XDG_DATA_HOME='" + dir +
                  "/player' STARWAKE_FRAMES=" + std::to_string(frames) + " STARWAKE_CAPTURE='" + *cap +
                  "' STARWAKE_INPUT='" + input_path + "' " + extra + " '" + k_game + "' " + script + " 2>/dev/null");
}

// A copy of the data folder (named name) whose mission script has its line from changed to
// to; "" when the script holds no such line.
std::string data_with(const std::string& name, const std::string& script, const std::string& from,
                      const std::string& to) {
  const std::string data = test_temp_dir() + "/" + name;
  test_copy_folder(k_data, data);
  std::string text = read_text(data + "/scripts/" + script);
  const size_t at = text.find(from);
  if (at == std::string::npos) return "";
  text.replace(at, from.size(), to);
  test_write_file(name + "/scripts/" + script, text);
  return data;
}

// The player's part in a fight of a mission whose briefing was skipped at frame b - 60:
// from frame b + 700, once the opening dialogue has ended, N (the nearest enemy) now and
// then, and Space held down (a press every eight frames, as the key repeats) until frame
// b + until.
std::string fight_from(int b, int until) {
  std::string in;
  for (int f = 700; f < until; f += 100) in += press(b + f, SCAN_N);
  for (int f = 703; f < until; f += 8) in += press(b + f, SCAN_SPACE);
  return in;
}
std::string fight_keys(int until) { return skip_intro_and_briefing() + fight_from(0, until); }

// The won and the lost debriefings: both cover the flight screen, list the objectives and
// wait for a key; the won one lists the craft the player shot down and the gun hits below
// the objectives, the lost one only the score.
void expect_debriefings(const std::string& won_cap, const std::string& lost_cap) {
  Frame won_a(won_cap + "/a.pcx"), won_b(won_cap + "/b.pcx"), lost_a(lost_cap + "/a.pcx"), lost_b(lost_cap + "/b.pcx");
  ASSERT_TRUE(won_a.ok && won_b.ok && lost_a.ok && lost_b.ok);
  for (const Frame* f : {&won_a, &lost_a}) {
    EXPECT_EQ(f->at(3, 3), 0) << "the debriefing covers the flight screen";
    EXPECT_GT(lit_in(*f, 20, 90, 620, 130), 200) << "the objectives are listed";
  }
  EXPECT_EQ(won_a.pixels, won_b.pixels) << "the debriefing waits for a key";
  EXPECT_EQ(lost_a.pixels, lost_b.pixels) << "the debriefing waits for a key";
  EXPECT_NE(lit_in(won_a, 200, 55, 440, 80), lit_in(lost_a, 200, 55, 440, 80)) << "accomplished, failed";
  EXPECT_GT(lit_in(won_a, 20, 165, 200, 185), 50) << "enemy craft destroyed";
  EXPECT_GT(lit_in(won_a, 20, 200, 200, 220), 20) << "gun hits";
  EXPECT_EQ(lit_in(lost_a, 20, 200, 620, 260), 0) << "nothing destroyed, no hits";
  EXPECT_EQ(lit_in(won_a, 100, 82, 540, 100), 0) << "a won mission needs no reason";
  EXPECT_GT(lit_in(lost_a, 100, 82, 540, 100), 50) << "the reason its script gave, under Mission failed";
}

// The reason lines of two lost debriefings: the scripts' texts for what happened differ.
void expect_reasons_differ(const std::string& a_cap, const std::string& b_cap) {
  Frame a(a_cap + "/a.pcx"), b(b_cap + "/a.pcx");
  ASSERT_TRUE(a.ok && b.ok);
  auto row = [](const Frame& f) {
    return std::vector<uint8_t>(f.pixels.begin() + 82 * 640, f.pixels.begin() + 100 * 640);
  };
  EXPECT_NE(row(a), row(b));
}

// The same play wins from other states of the generator (the front end leaves it in
// another state than a direct run): the debriefing at the frame of the capture a reads
// "Mission accomplished" as the won one does.
void expect_won_from_other_starts(const std::string& name, const std::string& script, const std::string& input,
                                  int frames, const std::string& won_cap) {
  Frame won(won_cap + "/a.pcx");
  ASSERT_TRUE(won.ok);
  for (const char* seed : {"3", "7", "11"}) {
    std::string cap;
    ASSERT_EQ(fly(name + "_seed" + seed, script, input, frames, &cap, std::string("STARWAKE_SEED=") + seed), 0);
    Frame f(cap + "/a.pcx");
    ASSERT_TRUE(f.ok) << "seed " << seed << ": the debriefing waits for its key";
    EXPECT_EQ(lit_in(f, 200, 55, 440, 80), lit_in(won, 200, 55, 440, 80)) << "seed " << seed << ": accomplished";
  }
}

}  // namespace

// The station: the raiders wait out Control's warning 150 km away and come in after it,
// in front of the player's fighter by the station; the player's guns shoot the three of
// them down (the debriefing counts three kills: Vega's light gun takes none) from every
// start. A player who waits loses the mission when its three minutes are up, if the
// raiders have not brought down the station or the fighter before.
TEST(Warfare, DefendTheStationIsWonByThePlayersGunsAndLostByAPlayerWhoWaits) {
  std::string won_cap, lost_cap;
  const std::string won =
      fight_keys(1450) + "600 capture dialogue\n1000 capture fight\n2400 capture a\n2500 capture b\n";
  ASSERT_EQ(fly("m02_won", "m02.scr", won, 2510, &won_cap), 0);
  ASSERT_EQ(
      fly("m02_lost", "m02.scr", skip_intro_and_briefing() + "9900 capture a\n10000 capture b\n", 10010, &lost_cap), 0);
  Frame dialogue(won_cap + "/dialogue.pcx"), fight(won_cap + "/fight.pcx");
  ASSERT_TRUE(dialogue.ok && fight.ok);
  // In the fight the player flies with the HUD (the speed scale at the left) and the
  // contact list (its rows at the top left) on the full view.
  EXPECT_GT(lit_in(fight, 20, 130, 90, 230), 50) << "the HUD is up on the full view";
  EXPECT_GT(lit_in(fight, 6, 40, 196, 92), 100) << "the contact list";
  expect_debriefings(won_cap, lost_cap);
  Frame won_a(won_cap + "/a.pcx");
  ASSERT_TRUE(won_a.ok);
  // "3" in the count column of the kills row: the player's own.
  EXPECT_GT(lit_in(won_a, 415, 165, 440, 185), 10) << "three raiders shot down by the player";
  expect_won_from_other_starts("m02_won", "m02.scr", won, 2510, won_cap);
}

// Space held down after the last raider falls: its repeats (key-down events of a key
// already down) do not end the debriefing, which waits for a fresh key.
TEST(Warfare, AHeldKeysRepeatsDoNotEndTheDebriefing) {
  // Down from frame 1500, once the debriefing shows and its text is typed out, and
  // repeating every 20 frames.
  std::string held = "1500 key down 57\n";
  for (int f = 2400; f <= 2600; f += 20) held += std::to_string(f) + " key down 57\n";
  std::string cap;
  ASSERT_EQ(fly("m02_held", "m02.scr", fight_keys(1450) + held + "2700 capture a\n2750 capture b\n", 2760, &cap), 0);
  Frame a(cap + "/a.pcx"), b(cap + "/b.pcx");
  ASSERT_TRUE(a.ok && b.ok) << "the repeats ended the debriefing and the run";
  EXPECT_EQ(a.at(3, 3), 0) << "the debriefing covers the flight screen";
  EXPECT_GT(lit_in(a, 200, 55, 440, 80), 50) << "Mission accomplished";
  EXPECT_EQ(a.pixels, b.pixels) << "the debriefing waits for a key";
}

// In the fight the HUD brackets the raider the player has targeted (N) with its ticks and
// damage (no lock cross: it lies in the guns' cone), and the other contacts with their
// distances; the frame is pinned.
TEST(Warfare, DefendTheStationBracketsTheTargetedRaider) {
  std::string cap;
  ASSERT_EQ(fly("m02_hud", "m02.scr", fight_keys(1000) + "860 capture hud\n", 865, &cap), 0);
  Frame f(cap + "/hud.pcx");
  ASSERT_TRUE(f.ok);
  // The raider's class colour round the middle of the view.
  EXPECT_GT(count_in(f, 64, 240, 180, 400, 300), 30) << "the target's brackets";
  const uint32_t crc = os_crc32(f.pixels.data(), f.pixels.size());
  if (getenv("STARWAKE_UPDATE_GOLDEN")) printf("golden m02_hud = 0x%08X\n", unsigned(crc));
  EXPECT_EQ(crc, 0xE51CCBDAu) << "the frame moved: look at " << cap << "/hud.png (STARWAKE_KEEP_TEST_FILES=1 keeps it)";
}

// The raiders fly as a wing: Raider 3 keeps with its leader, Raider 1. When the player's
// guns bring the leader down, its wingman asks the wing for a new one, Raider 2 takes the
// lead and calls the others to its target, and Control names the new leader on the view.
TEST(Warfare, DefendTheStationsRaidersElectANewLeaderWhenTheirsFalls) {
  std::string cap;
  ASSERT_EQ(fly("m02_lead", "m02.scr", fight_keys(1000) + "860 capture before\n900 capture after\n", 905, &cap), 0);
  Frame before(cap + "/before.pcx"), after(cap + "/after.pcx");
  ASSERT_TRUE(before.ok && after.ok);
  // The banner's dark box across the middle of the view, with its line of text.
  const int banner_before = lit_in(before, 100, 220, 540, 260), banner_after = lit_in(after, 100, 220, 540, 260);
  EXPECT_LT(banner_after * 4, banner_before) << "no banner before the leader falls";
  EXPECT_GT(banner_after, 500) << "the banner names the new leader";
  const uint32_t crc = os_crc32(after.pixels.data(), after.pixels.size());
  if (getenv("STARWAKE_UPDATE_GOLDEN")) printf("golden m02_lead = 0x%08X\n", unsigned(crc));
  EXPECT_EQ(crc, 0x1CE8CD59u) << "the frame moved: look at " << cap
                              << "/after.png (STARWAKE_KEEP_TEST_FILES=1 keeps it)";
}

// B switches the guns to boresight fire: the sight then shows where the selected gun's
// shots go (the aim mark) and where to lead the target (the lead mark), both in the held
// raider's class colour. The lock cross is withheld in both runs: the raider lies in the
// guns' cone, which the designator's cone test reports; its brackets stay.
TEST(Warfare, BoresightFireShowsTheLeadMarkInPlaceOfTheLockCross) {
  constexpr int SCAN_B = 0x30;
  constexpr uint8_t RAIDER = 64, HUD = 135;
  struct Counts {
    int raider = 0, hud = 0;
  };
  auto sight_colours = [](const std::string& name, const std::string& keys) {
    std::string cap;
    std::string in = skip_intro_and_briefing() + keys + "880 capture hud\n";
    for (int f = 200; f < 900; f += 100) in += press(f, SCAN_N);  // the nearest raider, held as the target
    EXPECT_EQ(fly(name, "m02.scr", in, 885, &cap), 0);
    Frame f(cap + "/hud.pcx");
    EXPECT_TRUE(f.ok);
    Counts n;
    for (int y = 180; y < 300; y++)
      for (int x = 240; x < 400; x++) {
        n.raider += f.ok && f.at(x, y) == RAIDER;
        n.hud += f.ok && f.at(x, y) == HUD;
      }
    return n;
  };
  const Counts locked = sight_colours("m02_locked", "");
  const Counts leading = sight_colours("m02_leading", press(850, SCAN_B));
  EXPECT_GT(locked.raider, 0) << "the brackets";
  EXPECT_GT(leading.raider, locked.raider + 30) << "the aim and lead marks in the raider's colour";
  EXPECT_EQ(leading.hud, locked.hud) << "neither mark in the HUD's own colour while a target is held";
}

// The carrier: the player's guns bring it down on its way to its gate (by about frame
// 1900 from every start), the jump home is armed and the fighter's nose turned for the
// home Gate; held thrust takes it into the Gate's sphere and the jump arrives at Tau, with
// the result code 2. A player who waits is shot at by the carrier's guns as it passes, until it
// reaches its own gate and jumps out of the system.
TEST(Warfare, TheCarrierIsDestroyedAndThePlayerJumpsHomeOrTheCarrierGetsAway) {
  std::string won_cap, lost_cap;
  // The carrier lies ahead, 30 km off: the autopilot matches it (3, the carrier being the
  // nearest enemy) while the guns fire, then gives the controls back (0) for the Gate.
  const std::string won = skip_intro_and_briefing() + press(705, SCAN_3) + fight_from(0, 2000) + press(2040, SCAN_0) +
                          hold(2050, 2550, SCAN_TAB);
  ASSERT_EQ(fly("m03_won", "m03.scr", won + "720 capture ahead\n2800 capture a\n2900 capture b\n", 2910, &won_cap), 0);
  ASSERT_EQ(fly("m03_lost", "m03.scr", skip_intro_and_briefing() + "5200 capture a\n5300 capture b\n", 5310, &lost_cap),
            0);
  Frame ahead(won_cap + "/ahead.pcx");
  ASSERT_TRUE(ahead.ok);
  EXPECT_GT(lit_in(ahead, 220, 140, 420, 340), 100) << "the carrier is in sight ahead";
  expect_debriefings(won_cap, lost_cap);
  // The won mission lists both objectives and three scores (the two objectives and the
  // kill) in the right-hand column; the lost one the first objective's and the total.
  Frame won_a(won_cap + "/a.pcx"), lost_a(lost_cap + "/a.pcx");
  ASSERT_TRUE(won_a.ok && lost_a.ok);
  EXPECT_GT(lit_in(won_a, 20, 130, 300, 148), 50) << "fly home through the gate";
  EXPECT_EQ(lit_in(lost_a, 20, 130, 300, 148), 0) << "the second objective was never shown";
  expect_won_from_other_starts("m03_won", "m03.scr", won + "2800 capture a\n", 2810, won_cap);
}

// The carrier's guns destroy a fighter that flies at it (in a copy of the data whose
// mission gives the fighter a thin hull): the mission is lost with its debriefing,
// which says the craft was destroyed and which the free view that the player's death
// puts up must not hide (it did: the inside view painted only its blank main view over
// the page, and the game waited for a key nobody was shown).
TEST(Warfare, TheCarrierMissionLostWithThePlayersCraftEndsOnItsDebriefing) {
  const std::string data = data_with("m03_thin", "m03.scr", "set_hull player 60 2400", "set_hull player 60 30");
  ASSERT_FALSE(data.empty());
  std::string cap;
  // N takes the carrier as the target, 2 has the autopilot fly at it.
  const std::string in =
      skip_intro_and_briefing() + press(700, SCAN_N) + press(705, SCAN_2) + "2700 capture a\n2800 capture b\n";
  ASSERT_EQ(fly("m03_shot_down", "m03.scr", in, 2810, &cap, "", data), 0);
  Frame a(cap + "/a.pcx"), b(cap + "/b.pcx");
  ASSERT_TRUE(a.ok && b.ok);
  EXPECT_EQ(a.at(3, 3), 0) << "the debriefing covers the flight screen";
  EXPECT_GT(lit_in(a, 20, 110, 620, 130), 100) << "the objective is listed";
  EXPECT_GT(lit_in(a, 200, 55, 440, 80), 50) << "the result line";
  EXPECT_GT(lit_in(a, 200, 82, 440, 100), 50) << "the craft was destroyed";
  EXPECT_EQ(a.pixels, b.pixels) << "the debriefing waits for a key";
  // The script ended it, with its reason: the fighter shot down, not the carrier's escape.
  std::string away_cap;
  ASSERT_EQ(fly("m03_away", "m03.scr", skip_intro_and_briefing() + "5200 capture a\n", 5210, &away_cap), 0);
  expect_reasons_differ(cap, away_cap);
}

// Target Practice's station is the player's side: the player who takes it as the target
// (T to its row, L) and shoots it down loses its points, and the debriefing lists it as
// a friendly craft lost; the targets left when the time is up fail the objective (it
// read "Open").
TEST(Warfare, ShootingTheStationInTargetPracticeIsFriendlyFire) {
  constexpr int SCAN_T = 0x14, SCAN_L = 0x26;
  std::string in = press(27, SCAN_ESC);
  for (int i = 0; i < 5; i++) in += press(100 + 6 * i, SCAN_T);
  in += press(140, SCAN_L) + hold(160, 260, SCAN_TAB) + press(262, SCAN_BACKSPACE);
  for (int f = 300; f < 5500; f += 8) in += press(f, SCAN_SPACE);
  std::string cap;
  ASSERT_EQ(fly("m90_friendly", "m90.scr", in + "6800 capture a\n6900 capture b\n", 6910, &cap), 0);
  Frame a(cap + "/a.pcx"), b(cap + "/b.pcx");
  ASSERT_TRUE(a.ok && b.ok);
  EXPECT_EQ(a.at(3, 3), 0) << "the debriefing covers the flight screen";
  EXPECT_EQ(a.pixels, b.pixels) << "the debriefing waits for a key";
  EXPECT_GT(lit_in(a, 400, 110, 460, 130), 20) << "the objective failed";
  EXPECT_GT(lit_in(a, 20, 150, 200, 170), 50) << "a friendly craft lost";
  EXPECT_GT(lit_in(a, 540, 150, 620, 170), 10) << "its penalty";
}

// Target Practice's par time: the HUD counts down the minute left for the time bonus
// above the bottom of the view, and stops at 00:00 once it has passed.
TEST(Warfare, TargetPracticeCountsDownItsParTimeOnTheHud) {
  constexpr uint8_t HUD = 135;
  std::string cap;
  ASSERT_EQ(fly("m90_par", "m90.scr", press(27, SCAN_ESC) + "400 capture early\n3600 capture late\n", 3610, &cap), 0);
  Frame early(cap + "/early.pcx"), late(cap + "/late.pcx");
  ASSERT_TRUE(early.ok && late.ok);
  // The row of the time left, centred: 479 - 28 is its baseline.
  auto row = [](const Frame& f) {
    std::vector<uint8_t> out;
    int lit = 0;
    for (int y = 479 - 38; y <= 479 - 28; y++)
      for (int x = 280; x < 360; x++) {
        out.push_back(f.at(x, y) == HUD);
        lit += f.at(x, y) == HUD;
      }
    return std::make_pair(lit, out);
  };
  EXPECT_GT(row(early).first, 20) << "the time left shows";
  EXPECT_GT(row(late).first, 20) << "and stays at 00:00";
  EXPECT_NE(row(early).second, row(late).second);
}

// The campaign from the front end: a new pilot flies the first three missions to their
// wins, the carrier's with the result code 2, which opens "The Long Way Home"; Enter on
// the missions screen launches it and it is won too. Each debriefing, then the end
// picture, waits for Space. The keys of each mission are those of its direct runs above,
// from the frame b where a direct run would be at frame 0 (its briefing skipped at b + 60);
// the front end leaves the generator in another state than a direct run does.
TEST(Warfare, TheCarriersResultCodeTwoOpensTheLongWayHomeFromTheFrontEnd) {
  const std::string player = test_temp_dir() + "/campaign4_player", cap = test_temp_dir() + "/campaign4_cap";
  std::filesystem::create_directories(cap);
  // Main menu, pilots, missions, Launch; Esc skips the intro movie, then the briefing.
  std::string in = press(40, SCAN_ENTER) + press(60, SCAN_ENTER) + press(80, SCAN_ENTER) + press(86, SCAN_ESC) +
                   press(130, SCAN_ESC);
  // The first mission: Tab out to the station, Control's second reply, Tab on through the
  // Gate; its end shows, then by frame 1850 its debriefing.
  in += hold(170, 270, SCAN_TAB) + "770 mouse move 300 358\n772 mouse down left\n773 mouse up left\n" +
        hold(970, 1430, SCAN_TAB);
  // After a mission: Space ends the debriefing, Space the end picture; Enter launches the
  // next open mission and Esc skips its intro movie. Returns the frame of the launch.
  auto next = [&in](int f, const std::string& name) {
    in += std::to_string(f) + " capture " + name + "\n" + press(f + 100, SCAN_SPACE) + press(f + 150, SCAN_SPACE) +
          press(f + 210, SCAN_ENTER) + press(f + 216, SCAN_ESC);
    return f + 210;
  };
  // The second mission: Esc skips its briefing, then the fight of its direct win.
  const int b2 = next(1850, "won1") - 10;
  in += press(b2 + 60, SCAN_ESC) + fight_from(b2, 2000);
  // The third: a little thrust towards the carrier, stop, fire until it is down, then
  // thrust into the home Gate.
  const int b3 = next(b2 + 2400, "won2") - 10;
  in += press(b3 + 60, SCAN_ESC) + hold(b3 + 700, b3 + 760, SCAN_TAB) + press(b3 + 770, SCAN_BACKSPACE) +
        fight_from(b3, 2000) + hold(b3 + 2050, b3 + 2550, SCAN_TAB);
  // The fourth, with no briefing, plays itself to its end.
  const int l4 = next(b3 + 2800, "won3");
  in += std::to_string(l4 + 600) + " capture won4\n" + press(l4 + 700, SCAN_SPACE) + press(l4 + 750, SCAN_SPACE);
  const std::string input = test_write_file("campaign4_input.txt", in);
  ASSERT_EQ(test_run("cd '" + k_data + "' && env STARWAKE_PLATFORM=headless XDG_DATA_HOME='" + player +
                     "' STARWAKE_FRAMES=" + std::to_string(l4 + 800) + " STARWAKE_CAPTURE=" + cap +
                     " STARWAKE_INPUT=" + input + " '" + k_game + "' 2>/dev/null"),
            0);
  for (const char* name : {"won1", "won2", "won3", "won4"}) {
    Frame f(cap + "/" + name + ".pcx");
    ASSERT_TRUE(f.ok) << name;
    EXPECT_EQ(f.at(3, 3), 0) << name << ": the debriefing covers the flight screen";
    EXPECT_GT(lit_in(f, 20, 90, 620, 130), 100) << name << ": the objectives are listed";
  }
  // The records: the four missions done in order, the carrier's with its result code 2.
  const std::vector<uint8_t> pilot = test_read_file(player + "/starwake/pilot0.plt");
  ASSERT_EQ(pilot.size(), 1944u);
  auto le16 = [&](size_t at) { return (int16_t)(pilot[at] | (pilot[at + 1] << 8)); };
  EXPECT_EQ(le16(142), 4) << "four missions in the history";
  for (int slot = 1; slot <= 4; slot++) {
    EXPECT_EQ(le16(144 + 2 * slot), -1) << "mission " << slot << " is done";
    EXPECT_EQ(le16(944 + 2 * (slot - 1)), slot) << "flown in order";
  }
  EXPECT_EQ(le16(344 + 2 * 3), 2) << "the carrier's result code";
}

// The lines of a flight log that name the action director's subject, as "frame subject".
std::vector<std::pair<int, std::string>> director_lines(const std::string& log) {
  std::vector<std::pair<int, std::string>> out;
  for (const std::string& line : split_lines(log)) {
    const size_t at = line.find(" director ");
    int frame = 0;
    if (sscanf(line.c_str(), "frame %d", &frame) != 1) continue;
    out.emplace_back(frame, at == std::string::npos ? "" : line.substr(at + 10));
  }
  return out;
}

// With the action camera on (the options screen's choice; here in a copy of the data's
// settings file), Target Practice's guns take the camera outside: the player's craft seen
// from a random outside view while it fires, the first target as it breaks up, and the
// flight view back, with its contact list, once the last event's time is out.
TEST(Director, TheActionCameraShowsTheShotsAndTheKillThenHandsBack) {
  const std::string data = test_temp_dir() + "/director_data";
  test_copy_folder(k_data, data);
  const std::string settings = read_text(data + "/scripts/settings.scr");
  test_write_file("director_data/scripts/settings.scr", "setting \"action_camera\" 1\n" + settings);
  std::string in = press(27, SCAN_ESC);
  for (int f = 50; f < 300; f += 20) in += press(f, SCAN_N) + press(f + 5, SCAN_SPACE);
  in += "150 capture firing\n400 capture back\n";
  const std::string log = test_temp_dir() + "/director.flightlog";
  std::string cap;
  ASSERT_EQ(fly("director", "m90.scr", in, 500, &cap, "STARWAKE_FLIGHTLOG=" + log, data), 0);
  const auto lines = director_lines(read_text(log));
  auto subject_at = [&lines](int frame) {
    for (const auto& l : lines)
      if (l.first == frame) return l.second;
    return std::string("(no line)");
  };
  EXPECT_EQ(subject_at(100), "player") << "the shots";
  EXPECT_EQ(subject_at(250), "t1") << "the kill";
  EXPECT_EQ(subject_at(400), "") << "handed back";
  Frame firing(cap + "/firing.pcx"), back(cap + "/back.pcx");
  ASSERT_TRUE(firing.ok && back.ok);
  // The contact list's rows have a black ground; the outside view shows space there.
  const int area = 190 * 90;
  EXPECT_LT(area - lit_in(firing, 6, 40, 196, 130), area / 10) << "no contact list over the outside view";
  EXPECT_GT(area - lit_in(back, 6, 40, 196, 130), area / 2) << "the flight view's contact list";
}

// The battle's script ends the mission a while in (in a copy of the data): the automatic
// mode's end shot holds the player's craft while the end shows, however the fight around
// goes on.
TEST(Director, TheAutomaticModeHoldsTheEndShotOnThePlayersCraft) {
  const std::string data = test_temp_dir() + "/director_end_data";
  test_copy_folder(k_data, data);
  std::string script = read_text(data + "/scripts/battle.scr");
  const size_t idle = script.find("idle:\n");
  ASSERT_NE(idle, std::string::npos);
  script.insert(idle, "wait 600\nmission_over 0\n");
  test_write_file("director_end_data/scripts/battle.scr", script);
  const std::string log = test_temp_dir() + "/director_end.flightlog";
  std::string cap;
  ASSERT_EQ(fly("director_end", "-director battle.scr", "", 700, &cap, "STARWAKE_FLIGHTLOG=" + log, data), 0);
  const auto lines = director_lines(read_text(log));
  size_t i = 0;
  while (i < lines.size() && lines[i].second != "player") i++;
  ASSERT_LT(i, lines.size()) << "the end shows the player's craft";
  // The debriefing takes the camera back (the line without a subject).
  size_t held = 0;
  for (; i < lines.size() && !lines[i].second.empty(); i++, held++)
    EXPECT_EQ(lines[i].second, "player") << "frame " << lines[i].first;
  EXPECT_GE(held, 3u) << "the end shot holds till the debriefing";
}

// The automatic mode (-director) over the battle: the director keeps the camera and moves
// on from craft to craft; also after Close (F6), which in this mission with no briefing
// has no presentation to call again.
TEST(Director, TheAutomaticModeCyclesThroughTheBattlesCraft) {
  constexpr int SCAN_F6 = 0x40;
  const struct {
    const char* name;
    std::string input;
  } cases[] = {{"director_auto", ""}, {"director_close", press(30, SCAN_F6)}};
  for (const auto& c : cases) {
    const std::string log = test_temp_dir() + "/" + c.name + ".flightlog";
    std::string cap;
    ASSERT_EQ(fly(c.name, "-director battle.scr", c.input, 2400, &cap, "STARWAKE_FLIGHTLOG=" + log), 0);
    std::vector<std::string> shown;
    for (const auto& l : director_lines(read_text(log)))
      if (!l.second.empty() && (shown.empty() || shown.back() != l.second)) shown.push_back(l.second);
    EXPECT_GE(shown.size(), 4u) << c.name;
    std::vector<std::string> distinct = shown;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_GE(distinct.size(), 3u) << c.name << ": at least three craft shown";
  }
}

// The Long Patrol lost by its time limit (cut to three seconds in a copy of the data): its
// debriefing says why, and the objective that was still open reads Failed (it read Open).
TEST(Warfare, TheLongPatrolLostByTheTimeFailsWhatWasOpen) {
  const std::string data = data_with("m05_late", "m05.scr", "set_countdown 120000", "set_countdown 300");
  ASSERT_FALSE(data.empty());
  std::string cap;
  ASSERT_EQ(fly("m05_late", "m05.scr", skip_intro_and_briefing() + "1200 capture a\n", 1210, &cap, "", data), 0);
  Frame a(cap + "/a.pcx");
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.at(3, 3), 0) << "the debriefing covers the flight screen";
  EXPECT_GT(lit_in(a, 100, 82, 540, 100), 50) << "the reason: out of time";
  EXPECT_GT(lit_in(a, 20, 112, 300, 128), 50) << "Undock from Sigma Outpost";
  EXPECT_GT(lit_in(a, 418, 112, 478, 126), 50) << "its state word";
  EXPECT_EQ(lit_in(a, 418, 126, 478, 129), 0) << "Failed: no descender of Open's p below the line";
}

// Target Practice has no briefing: Esc pressed twice to skip its intro movie (or once as
// the movie ends by itself) flies on, as after a briefing; it ended the flight at once.
// Esc a second later ends it, with its debriefing.
TEST(Warfare, AnEscMeantForTheIntroDoesNotEndTheFlight) {
  std::string cap;
  ASSERT_EQ(
      fly("m90_esc", "m90.scr",
          press(27, SCAN_ESC) + press(40, SCAN_ESC) + "200 capture a\n" + press(210, SCAN_ESC) + "300 capture b\n", 310,
          &cap),
      0);
  Frame a(cap + "/a.pcx"), b(cap + "/b.pcx");
  ASSERT_TRUE(a.ok && b.ok);
  EXPECT_GT(lit_in(a, 6, 40, 196, 92), 100) << "the flight goes on: the contact list";
  EXPECT_EQ(b.at(3, 3), 0) << "the later Esc ends it: the debriefing covers the screen";
  EXPECT_GT(lit_in(b, 200, 82, 440, 100), 50) << "You ended the flight";
}

// The Long Patrol, undocked, W 2: Vega's reply shows as the message line at the full
// view's top left, and the take-control lamp (a 10 x 10 square of colour 21) lies below
// the contact list, clear of it; it was drawn over the line's first letters.
TEST(Warfare, TheFullViewsMessageLineIsClearOfTheTakeControlLamp) {
  constexpr int SCAN_U = 0x16, SCAN_W = 0x11;
  std::string cap;
  ASSERT_EQ(
      fly("m05_reply", "m05.scr",
          skip_intro_and_briefing() + press(200, SCAN_U) + press(600, SCAN_W) + press(610, SCAN_2) + "640 capture a\n",
          650, &cap),
      0);
  Frame a(cap + "/a.pcx");
  ASSERT_TRUE(a.ok);
  EXPECT_GT(lit_in(a, 4, 12, 200, 36), 100) << "the message line";
  // The line's smoothed letters take a few pixels of that grey; the lamp took all 100.
  EXPECT_LT(count_in(a, 21, 6, 24, 16, 34), 50) << "no lamp over the line's first letters";
  EXPECT_EQ(count_in(a, 21, 6, 134, 16, 144), 100) << "the lamp below the contact list";
}
