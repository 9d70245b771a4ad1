// Dialogues: the graph of lines, choices and values played frame by frame with voices or
// text times, the replies through the panel's widget procedures, and refused texts.
#include <gtest/gtest.h>

#include "res/file.h"
#include "script/commands.h"
#include "script/interp.h"
#include "script/readers.h"
#include "tests/flow/story_fixture.h"

namespace {

// Plays dialogue texts on the headless back end and checks the shown lines, the offered replies
// and the values stored. A dialogue starts from a script's load_resource or straight from
// dialogue_compile; either way it joins g_dialogues and advances by dialogue_update_all. At a
// choice it stops with DLG_WAITING set, its options pending in g_dialogue_replies. The options for
// one name are then gathered into g_reply_options, and dialogue_reply_pick takes its index into
// them from the widget's user field. All of this is global state, so each test begins and ends
// with no dialogue running.
const char* const k_talk =
    "<W=Vega B=Boss>(W:Pirate ahead. Orders? (P:[W+]{Attack!}Attack him! =1 ) (P:[W+]{Hold}Hold position. =2 ) "
    "B:You will not pass! )";

class DialogueTest : public StoryTest {
 protected:
  // The script system is set up once and kept between tests; the check lets another suite in the
  // same process have done it already.
  static void SetUpTestSuite() {
    if (!scr_is_initialised()) scr_init();
  }
  void SetUp() override {
    StoryTest::SetUp();
    ASSERT_TRUE(os_init(OS_BACKEND_HEADLESS));
    g_sound_enabled = 255;
    snd_init();
    riff_set_file_opener(file_open_game);
    res_register_loader(RES_SOUND, res_sound_size, res_load_sound);
    scr_register_flow_commands();
    dialogue_register_hooks();
    // The marks come after the commands and loaders are registered, so that what a test itself
    // loads lies past them and TearDown can go back to this point.
    scr_mark_builtins();
    res_mark();
  }
  void TearDown() override {
    // Dialogues stop first, while the script, the resources and the sound they use still exist.
    dialogue_stop_all();
    scr_reset();
    res_release_to_mark();
    snd_shutdown();
    os_shutdown();
    riff_set_file_opener(nullptr);
    StoryTest::TearDown();
  }
  void run(const std::string& text) {
    static std::string source;
    // Static storage keeps the text alive after the call returns, until the next run overwrites
    // it.
    source = text;
    ScriptCell* cells = scr_load_memory("talk.scr", source.c_str(), (uint32_t)source.size());
    ASSERT_NE(cells, nullptr);
    scr_run(&cells, 0);
  }
  // Frames until the first dialogue waits for a reply or none runs; the frames run.
  int frames_until_waiting() {
    int n = 0;
    // Only the head of the list is looked at, and a dialogue already waiting gives 0. The limit
    // turns one that never waits into a failed check instead of a hang.
    for (; n < 2000 && g_dialogues && !(g_dialogues->state & DLG_WAITING); n++) dialogue_update_all();
    return n;
  }
  static int pending() {
    int n = 0;
    for (DialogueReply* r = g_dialogue_replies; r; r = r->next) n++;
    return n;
  }
  // Picks option i of the options for the name.
  static void pick(const char* name, int i) {
    // Mode 0 shows the options of one name; the fixture starts at 255.
    g_reply_name_mode = 0;
    dialogue_collect_replies(name);
    Widget w{};
    w.user = i;
    dialogue_reply_pick(&w);
  }
};

TEST_F(DialogueTest, LinesPlayWithVoicesTheChoiceIsAnsweredAndTheScriptTestsTheValue) {
  put_text("talk1.txt", k_talk);
  std::filesystem::create_directories("voice");
  // The clip is found by name: the text file's stem, then _00 for its first line. The later lines
  // have no clip and last their text times.
  std::filesystem::copy_file(std::string(SW_FIXTURES) + "/wav/m16_22050.wav", "voice/talk1_00.wav");
  // dialogue_result is declared first; the value of the picked option, 2 for Hold, arrives in it.
  run("declare_int dialogue_result\nload_resource talk \"talk1.txt\" data_file\n");
  ASSERT_NE(g_dialogues, nullptr);
  EXPECT_TRUE(dialogue_is_running(nullptr));
  dialogue_update_all();
  EXPECT_EQ(shown(), "00:00 Vega - Pirate ahead. Orders?");
  EXPECT_EQ(g_comms_speaker, 2) << "the comms panel shows the speaker";
  const SoundSlot* voice = static_cast<const SoundSlot*>(g_voice_sample ? g_voice_sample->data : nullptr);
  ASSERT_NE(voice, nullptr) << "the first line has a voice clip";
  // Ticks are hundredths of a second: a clip of 44100 bytes at 44100 bytes a second gives 100,
  // plus 100 of pause, so 200.
  EXPECT_EQ(g_speech_countdown, (int32_t)(voice->size * 100 / voice->byte_rate + 100));
  int frames = frames_until_waiting();
  // A frame takes 20 ticks and a started frame counts whole: 201 ticks need (201 + 19) / 20 = 11
  // frames.
  EXPECT_EQ(frames, (g_speech_countdown + 19) / 20) << "the line lasts as long as its voice";
  ASSERT_EQ(pending(), 2);

  // The panel: one name pending, so its options show at once.
  Widget names{};
  names.w = 200;
  names.h = 70;
  names.rect = ClipRect{10, 10, 210, 80};
  dialogue_replies_draw(&names);
  EXPECT_EQ(g_reply_name_mode, 0);
  EXPECT_STREQ(g_reply_addressee, "Vega");
  ASSERT_EQ(g_reply_option_count, 2);
  Widget option{};
  option.user = 1;
  option.w = 100;
  option.h = 14;
  option.rect = ClipRect{10, 100, 110, 114};
  g_mouse_x = 50;
  g_mouse_y = 107;
  dialogue_replies_hover(&option);
  EXPECT_EQ(g_reply_hover, 1);
  EXPECT_STREQ(static_cast<const char*>(option.text), "Hold");
  Widget display{};
  display.w = 100;
  display.h = 14;
  // Reading the hovered option also clears it, so the same call made twice gives two different
  // texts.
  dialogue_replies_leave(&display);
  EXPECT_STREQ(static_cast<const char*>(display.text), "Hold") << "the display shows the option under the mouse";
  dialogue_replies_leave(&display);
  EXPECT_STREQ(static_cast<const char*>(display.text), k_reply_prompt) << "then, with none, the prompt";

  // The pick shows the spoken text at once, without a frame between, and not the short text in
  // braces. The + in [W+] ends the choice, so the boss speaks next although Attack was never
  // picked.
  dialogue_reply_pick(&option);
  EXPECT_EQ(pending(), 0);
  EXPECT_EQ(shown(), "00:00 You - Hold position.");
  for (int i = 0; i < 2000 && g_dialogues; i++) dialogue_update_all();
  EXPECT_EQ(g_dialogues, nullptr) << "the dialogue ends after the boss's line";
  EXPECT_EQ(shown(), "00:00 Boss - You will not pass!");
  EXPECT_EQ(g_log_count, 3);
  // Any value but 2 jumps over the set, so held becomes 1 only for the picked option.
  run("declare_int held\ngoto_unless skip equal dialogue_result 2\nset held 1\nskip:\n");
  EXPECT_EQ(scr_symbol_int(scr_find_symbol("held")), 1) << "the reply's value reached the script";
}

TEST_F(DialogueTest, ChoicesEndByTheirFlags) {
  struct Case {
    const char* text;
    int offers;  // times the choice is offered before the line after it plays
  };
  // A plain option removes only itself when picked, so three of them are offered three times. With
  // all three marked -, one pick leaves nothing to offer. A picked + ends the choice though a and
  // c remain.
  const Case cases[] = {
      {"<W=Wing>( (P:a) (P:b) (P:c) W:after )", 3},
      {"<W=Wing>( (P:[-]a) (P:[-]b) (P:[-]c) W:after )", 1},
      {"<W=Wing>( (P:a) (P:[+]b) (P:c) W:after )", 1},
  };
  for (const Case& c : cases) {
    int32_t value = 0;
    ASSERT_NE(dialogue_compile(c.text, "c.txt", &value, nullptr, nullptr), nullptr) << c.text;
    int offers = 0;
    for (int round = 0; round < 5 && g_dialogues; round++) {
      frames_until_waiting();
      // After the last pick the closing line plays out and the dialogue ends, which is no further
      // offer.
      if (!g_dialogues) break;
      offers++;
      // Choose the '+' option when it is there, else the first.
      int choice = 0;
      dialogue_collect_replies("Wing");
      for (int i = 0; i < g_reply_option_count; i++)
        if (g_reply_options[i]->option->flags & DLG_ENDS_CHOICE) choice = i;
      // pick collects the same options again, so the index found above still fits.
      pick("Wing", choice);
    }
    EXPECT_EQ(offers, c.offers) << c.text;
    EXPECT_EQ(g_dialogues, nullptr) << c.text;
    // The first six characters are the clock, "00:00 ".
    EXPECT_EQ(shown().substr(6), "Wing - after") << c.text;
  }
  // Two lines without voices last their two text times; a value at the very end is stored.
  int32_t value = 0;
  // The dialogue is given the address of value, which must therefore outlive it.
  ASSERT_NE(dialogue_compile("<W=Wing>( W:ab. W:cd =7 )", "t.txt", &value, nullptr, nullptr), nullptr);
  int frames = 0;
  // Each line is rounded up to whole frames by itself: two lines of 30 ticks take 1 + 2 + 2 = 5
  // frames, not 1 + 3.
  for (; frames < 1000 && g_dialogues; frames++) dialogue_update_all();
  // The first frame starts the first line; each then counts down 20 ticks a frame.
  EXPECT_EQ(frames, 1 + (dialogue_text_time("Wing - ab.") + 19) / 20 + (dialogue_text_time("Wing - cd") + 19) / 20);
  EXPECT_EQ(value, 7);
  EXPECT_FALSE(dialogue_is_running(nullptr));
}

TEST_F(DialogueTest, RepliesToTheSameSpeakerShareOneNameAndPickingKeepsTheOthers) {
  ASSERT_NE(dialogue_compile("<W=Wing>( (P:a) (P:b) )", "1.txt", nullptr, nullptr, nullptr), nullptr);
  ASSERT_NE(dialogue_compile("<V=Wing X=Base>( (P:[V]c) (P:[X]d) )", "2.txt", nullptr, nullptr, nullptr), nullptr);
  // Neither text has a line before its choice, so one frame brings both to waiting: a, b and c for
  // Wing, d for Base.
  dialogue_update_all();
  ASSERT_EQ(pending(), 4);
  Widget names{};
  names.w = 200;
  names.h = 70;
  names.rect = ClipRect{10, 10, 210, 80};
  dialogue_replies_draw(&names);
  EXPECT_NE(g_reply_name_mode, 0) << "two names: the list shows them";
  // One pixel below the list's top edge at 10, so in its first row.
  g_mouse_y = 11;
  dialogue_replies_click(&names);
  EXPECT_STREQ(g_reply_addressee, "Wing");
  EXPECT_EQ(g_reply_option_count, 3) << "the options of both dialogues for the name";
  Widget option{};
  option.user = 0;
  dialogue_reply_pick(&option);
  // A pick withdraws both replies of its own dialogue, the unpicked one too.
  EXPECT_EQ(pending(), 2) << "the other dialogue's replies stay";
  dialogue_stop_all();
  EXPECT_EQ(pending(), 0);
  EXPECT_EQ(g_dialogues, nullptr);
}

TEST_F(DialogueTest, DamagedTextsAreRefusedWholeWithTheirLine) {
  struct Case {
    std::string text;
    const char* why;
  };
  std::string deep = "<W=Wing>(";
  for (int i = 0; i < 20; i++) deep += "(P:x ";
  const Case cases[] = {
      {"<W=Wing>(\nW:never closed", "unbalanced"},
      {"<W=Wing>( W:a ) )", "one ')' too many"},
      {"<A=a B=b C=c D=d E=e>( W:a )", "five speakers"},
      {"<W=" + std::string(40, 'n') + ">( W:a )", "a long name"},
      {"<W=Wing>( (P:1) (P:2) (P:3) (P:4) (P:5) (P:6) )", "six options"},
      {"<W=Wing>( (=3 P:a) )", "an option without a line first"},
      {"<W=Wing>( W:" + std::string(1 << 20, 'x') + " )", "a 1 MB line"},
      {"<W=Wing>( stray W:a )", "text outside a line"},
      {"<W=Wing>( W:a = )", "a value without a number"},
      {"<W=Wing( W:a )", "an unclosed header"},
      {deep, "nested too deep"},
      {"", "empty"},
      {"<W=Wing>( (P:{} said aloud) (P:b) )", "a reply whose short text is empty"},
      {"<W=Wing>( (P:a) (P:[-]  ) )", "a reply with no text at all"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dialogue_compile(c.text.c_str(), "bad.txt", nullptr, nullptr, nullptr), nullptr) << c.why;
    // A refused text must leave no half-built dialogue in the list.
    EXPECT_EQ(g_dialogues, nullptr) << c.why;
  }
  // The report names the reply's own line; a line later in the option may be empty.
  testing::internal::CaptureStderr();
  EXPECT_EQ(dialogue_compile("<W=Wing>(\nW:Ready?\n(P:Yes)\n(P:{ }\n W:Go.)\n)", "bad.txt", nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("bad.txt:4: a reply has no text"), std::string::npos);
  ASSERT_NE(dialogue_compile("<W=Wing>( (P:{Yes} W:) )", "ok.txt", nullptr, nullptr, nullptr), nullptr);
  dialogue_stop_all();
}

}  // namespace
