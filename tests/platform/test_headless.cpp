// The headless back end and the shared message queue: scripted input becomes the
// window messages the game's window procedure expects, at the frame it names.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/os_display.h"
#include "platform/os_headless.h"
#include "platform/os_joystick.h"
#include "platform/os_system.h"
#include "tests/support/support.h"

namespace {

// Feeds scripted input lines to the headless back end and checks what comes out: queued messages,
// joystick polls, clock steps, the frame log and capture files. The fixture starts the back end
// and makes one window whose procedure adds what it receives to g_seen, a global that SetUp
// empties. Tests then read the queue in two ways: drain only takes messages, while pump also
// dispatches them and so lets the window react. present shows a picture and moves on one frame,
// which brings script lines of later frames into force. The System tests need no window and cover
// the registry file, the instance lock and program starts.
std::vector<OsMsg> g_seen;

// Records first, then passes the message on, so g_seen keeps the order of arrival even when the
// default handling of one message sends another. Posting the quit on destroy is what turns a
// closed window into the end of the message stream, here with exit code 0.
OsResult record_proc(OsWindow w, uint32_t m, uintptr_t wp, intptr_t lp) {
  g_seen.push_back(OsMsg{w, m, wp, lp});
  if (m == OS_WM_DESTROY) os_post_quit_message(0);
  return os_def_window_proc(w, m, wp, lp);
}

class Headless : public ::testing::Test {
 protected:
  OsWindow window = nullptr;
  void SetUp() override {
    ASSERT_TRUE(os_init(OS_BACKEND_HEADLESS));
    OsWindowClass cls = {"test", OS_CS_DBLCLKS, record_proc, 0, 0};
    ASSERT_TRUE(os_register_class(&cls));
    window = os_create_window(0, "test", "t", OS_WS_VISIBLE, 0, 0, 0, 0);
    ASSERT_NE(window, nullptr);
    os_drag_accept_files(window, true);
    // Creating the window may leave messages behind; the queue and the record are both emptied so
    // that the exact counts in the tests hold.
    drain();
    g_seen.clear();
  }
  void TearDown() override { os_shutdown(); }
  // Takes every waiting message (not the quit) and records it.
  std::vector<OsMsg> drain() {
    std::vector<OsMsg> out;
    OsMsg m;
    while (os_peek_message(&m, true)) {
      // The quit is already in the list when the loop stops, so callers find it as the last
      // element and can read its wparam.
      out.push_back(m);
      if (m.message == OS_WM_QUIT) break;
    }
    return out;
  }
  // As drain, and dispatches each message to its window.
  std::vector<OsMsg> pump() {
    std::vector<OsMsg> out;
    OsMsg m;
    while (os_peek_message(&m, true)) {
      out.push_back(m);
      // The quit belongs to no window, so it is listed but not dispatched.
      if (m.message == OS_WM_QUIT) break;
      os_dispatch_message(&m);
    }
    return out;
  }
  // The picture's content is of no interest here; the call serves to end a frame.
  void present() {
    static uint8_t pixels[4 * 3];
    static uint8_t palette[1024];
    os_display_present(pixels, 4, 4, 3, palette);
  }
};

TEST_F(Headless, InputLinesBecomeWindowMessages) {
  // The rows run in order against one back end. The button lines name no position, so they expect
  // the -5, 300 left by the move line before them.
  struct Case {
    const char* line;
    uint32_t message;
    uintptr_t wparam;
    // For a key the low word is the repeat count 1 and the scan code starts at bit 16; a release
    // also sets bits 30 and 31. Scan code 0x1E thus gives 0x001E0001 going down and 0xC01E0001
    // coming up.
    intptr_t lparam;
  } cases[] = {
      {"0 key down 0x1E", OS_WM_KEYDOWN, 0, 1 | (0x1E << 16)},
      {"0 key up 30", OS_WM_KEYUP, 0, (intptr_t)(1u | (0x1Eu << 16) | (3u << 30))},
      {"0 char a", OS_WM_CHAR, 'a', 1},
      {"0 char 0xE9  # a Latin-1 letter", OS_WM_CHAR, 0xE9, 1},
      {"0 mouse move -5 300", OS_WM_MOUSEMOVE, 0, os_make_lparam(-5, 300)},
      {"0 mouse down right", OS_WM_RBUTTONDOWN, OS_MK_RBUTTON, os_make_lparam(-5, 300)},
      {"0 mouse up right", OS_WM_RBUTTONUP, 0, os_make_lparam(-5, 300)},
  };
  for (const Case& c : cases) {
    std::string err;
    ASSERT_TRUE(os_headless_input_line(c.line, &err)) << c.line << ": " << err;
    auto got = drain();
    ASSERT_EQ(got.size(), 1u) << c.line;
    EXPECT_EQ(got[0].window, window) << c.line;
    EXPECT_EQ(got[0].message, c.message) << c.line;
    EXPECT_EQ(got[0].wparam, c.wparam) << c.line;
    EXPECT_EQ(got[0].lparam, c.lparam) << c.line;
  }
  // A window to the right of the pointer gives negative positions, so x must come back signed.
  EXPECT_EQ(os_lparam_x(os_make_lparam(-5, 300)), -5);
  EXPECT_EQ(os_lparam_y(os_make_lparam(-5, 300)), 300);
}

TEST_F(Headless, BadInputLinesAreRefusedWithAReason) {
  // Several rows sit just past a limit: key 256, axis 65536, button 33 and hat angle 36000, with
  // key 0, axis -1 and button 0 at the lower end.
  const char* bad[] = {"key down 30",
                       "-1 key down 30",
                       "0 key sideways 30",
                       "0 key down 0",
                       "0 key down 256",
                       "0 char ab",
                       "0 mouse move 1",
                       "0 mouse down thumb",
                       "0 drop",
                       "0 capture a/b",
                       "0 quit now",
                       "0 jump",
                       "0 joy",
                       "0 joy plug 1",
                       "0 joy axis w 5",
                       "0 joy axis x 65536",
                       "0 joy axis x -1",
                       "0 joy axis x",
                       "0 joy button 0 down",
                       "0 joy button 33 up",
                       "0 joy button 1 held",
                       "0 joy pov 36000",
                       "0 joy pov left",
                       "0 joy wiggle"};
  for (const char* line : bad) {
    std::string err;
    EXPECT_FALSE(os_headless_input_line(line, &err)) << line;
    // The reason must quote the whole refused line, so that it can be found in a long script.
    EXPECT_NE(err.find(line), std::string::npos) << err;
  }
  std::string err;
  EXPECT_TRUE(os_headless_input_line("   # only a comment", &err));
  // This is the first look at the queue since the loop, so it also shows that no refused line
  // posted a message before it failed.
  EXPECT_TRUE(drain().empty());
}

// The joystick's lines post no message: they change what the next poll reads, from their
// frame on, and a joystick of frame 0 is there before any frame.
TEST_F(Headless, JoystickLinesChangeThePollsFromTheirFrame) {
  // Frame 0 is in force once the script is loaded, and each present below moves one frame on, so
  // the groups of checks follow frames 0 to 4.
  std::string path =
      test_write_file("joy.txt",
                      "0 joy plug\n1 joy axis x 0\n1 joy axis z 1000\n1 joy button 3 down\n"
                      "1 joy button 32 down\n1 joy pov 9000\n2 joy button 32 up\n2 joy pov centre\n2 joy axis x 40000\n"
                      "3 joy unplug\n4 joy plug\n");
  std::string err;
  ASSERT_TRUE(os_headless_load_input(path.c_str(), &err)) << err;
  EXPECT_TRUE(drain().empty());
  ASSERT_EQ(os_joy_get_num_devs(), 1u);
  OsJoyCaps caps = {};
  ASSERT_EQ(os_joy_get_caps(OS_JOYSTICKID1, &caps), OS_JOYERR_NOERROR);
  EXPECT_EQ(caps.x_max, 65535u);
  EXPECT_EQ(caps.caps & (OS_JOYCAPS_HASZ | OS_JOYCAPS_HASR | OS_JOYCAPS_POVCTS),
            (uint32_t)(OS_JOYCAPS_HASZ | OS_JOYCAPS_HASR | OS_JOYCAPS_POVCTS));
  // Clears the structure before asking, so a value left from the previous poll cannot pass for a
  // new one. This is why x reads 0 after the failed poll of the unplugged stick.
  auto poll = [](OsJoyInfo* info) {
    *info = OsJoyInfo{};
    info->flags = OS_JOY_RETURNALL;
    return os_joy_get_pos(OS_JOYSTICKID1, info);
  };
  OsJoyInfo j;
  ASSERT_EQ(poll(&j), OS_JOYERR_NOERROR);
  EXPECT_EQ(j.x, 32767u) << "plugged in, the stick rests centred";
  EXPECT_EQ(j.z, 65535u) << "and the throttle closed";
  EXPECT_EQ(j.pov, (uint32_t)OS_JOY_POVCENTERED);
  EXPECT_EQ(j.buttons, 0u);
  present();
  ASSERT_EQ(poll(&j), OS_JOYERR_NOERROR);
  EXPECT_EQ(j.x, 0u);
  EXPECT_EQ(j.y, 32767u);
  EXPECT_EQ(j.z, 1000u);
  // Button n is bit n - 1: button 3 gives 0x4 and button 32 gives 0x80000000.
  EXPECT_EQ(j.buttons, 0x80000004u);
  // Buttons 3 and 32 are held, so the expected 2 is neither button's own number.
  EXPECT_EQ(j.button_number, 2u);
  // The hat angle is in hundredths of a degree, so 9000 is 90 degrees.
  EXPECT_EQ(j.pov, 9000u);
  EXPECT_EQ(j.flags, (uint32_t)OS_JOY_RETURNALL) << "the request's flags are left as they were";
  present();
  ASSERT_EQ(poll(&j), OS_JOYERR_NOERROR);
  // Only button 32 was released; button 3 stays down from the frame before, as state lasts until a
  // line changes it.
  EXPECT_EQ(j.buttons, 4u);
  EXPECT_EQ(j.x, 40000u);
  EXPECT_EQ(j.pov, (uint32_t)OS_JOY_POVCENTERED);
  present();
  EXPECT_EQ(os_joy_get_num_devs(), 1u) << "an unplugged stick stays listed";
  EXPECT_EQ(poll(&j), OS_JOYERR_UNPLUGGED);
  EXPECT_EQ(j.x, 0u) << "and its polls fill in nothing";
  present();
  ASSERT_EQ(poll(&j), OS_JOYERR_NOERROR);
  EXPECT_EQ(j.x, 32767u) << "plugged in again, it starts centred";
  EXPECT_EQ(j.buttons, 0u);
  EXPECT_TRUE(drain().empty());
}

TEST_F(Headless, EventsWaitForTheirFrameAndQuitComesLast) {
  // The lines are out of frame order on purpose: the key of frame 2 stands first, yet must neither
  // delay the character of frame 0 nor arrive with it.
  std::string path = test_write_file("input.txt", "2 key down 1\n0 char x\n1 quit\n");
  std::string err;
  ASSERT_TRUE(os_headless_load_input(path.c_str(), &err)) << err;
  auto f0 = drain();
  ASSERT_EQ(f0.size(), 1u);
  EXPECT_EQ(f0[0].message, OS_WM_CHAR);
  present();
  // Frame 1's quit closes the window: close, destroy, and the quit message last.
  auto f1 = pump();
  // The destroy message goes straight to the window procedure, so it shows in g_seen but not among
  // the queued messages.
  ASSERT_EQ(f1.size(), 2u);
  EXPECT_EQ(f1[0].message, OS_WM_CLOSE);
  EXPECT_EQ(f1[1].message, OS_WM_QUIT);
  ASSERT_GE(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[g_seen.size() - 2].message, OS_WM_CLOSE);
  EXPECT_EQ(g_seen.back().message, OS_WM_DESTROY);
  EXPECT_FALSE(os_is_window(window));
}

TEST_F(Headless, FrameLimitPostsQuitAndClockStepsPerPresent) {
  os_headless_set_frame_limit(2);
  uint64_t t0 = os_perf_counter();
  EXPECT_EQ(os_perf_counter(), t0) << "the clock stands still between presents";
  present();
  EXPECT_EQ(os_perf_counter() - t0, 20000u);
  EXPECT_TRUE(drain().empty());
  // Posted before the present that reaches the limit of 2, so it must come out ahead of the quit.
  os_post_message(window, OS_WM_USER, 0, 0);
  present();
  auto got = drain();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].message, OS_WM_USER);
  EXPECT_EQ(got[1].message, OS_WM_QUIT);
  EXPECT_EQ(os_headless_frame_count(), 2u);
}

TEST_F(Headless, TranslateGivesControlCharactersNext) {
  os_post_message(window, OS_WM_KEYDOWN, 0, 1 | (0x01 << 16));
  os_post_message(window, OS_WM_USER, 0, 0);
  OsMsg m;
  ASSERT_TRUE(os_peek_message(&m, true));
  // Scan code 1 is Escape, character 27. The character must overtake the user message that was
  // already waiting, or typed text would fall behind other events.
  os_translate_message(&m);
  ASSERT_TRUE(os_peek_message(&m, true));
  EXPECT_EQ(m.message, OS_WM_CHAR);
  EXPECT_EQ(m.wparam, 27u);
  ASSERT_TRUE(os_peek_message(&m, true));
  EXPECT_EQ(m.message, OS_WM_USER);
}

TEST_F(Headless, DropsCarryTheirFileCount) {
  os_headless_drop_files({"a.scr", "b.scr"});
  auto got = drain();
  ASSERT_EQ(got.size(), 1u);
  OsDrop drop = (OsDrop)got[0].wparam;
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  EXPECT_EQ(os_drag_query_file(drop, 0xFFFFFFFFu, nullptr, 0), 2u);
  char buf[4];
  // Four bytes hold three characters and the terminator, so b.scr is cut to b.s and the result is
  // the 3 characters copied.
  EXPECT_EQ(os_drag_query_file(drop, 1, buf, sizeof buf), 3u);
  EXPECT_STREQ(buf, "b.s");
  os_drag_finish(drop);
  // A window that takes no drops never sees them.
  os_drag_accept_files(window, false);
  os_headless_drop_files({"a.scr"});
  EXPECT_TRUE(drain().empty());
}

TEST_F(Headless, FrameLogAndCaptureFiles) {
  // The fixture's back end was started without these settings; os_init takes them up, so it has to
  // run again. They can be unset straight after it, which keeps them out of later tests.
  os_shutdown();
  std::string log = test_temp_dir() + "/frames.log";
  std::string dir = test_temp_dir() + "/cap";
  setenv("STARWAKE_FRAMELOG", log.c_str(), 1);
  setenv("STARWAKE_CAPTURE", dir.c_str(), 1);
  ASSERT_TRUE(os_init(OS_BACKEND_HEADLESS));
  unsetenv("STARWAKE_FRAMELOG");
  unsetenv("STARWAKE_CAPTURE");
  OsWindowClass cls = {"test", 0, record_proc, 0, 0};
  os_register_class(&cls);
  window = os_create_window(0, "test", "t", OS_WS_VISIBLE, 0, 0, 0, 0);
  std::string err;
  ASSERT_TRUE(os_headless_input_line("1 capture shot", &err)) << err;
  uint8_t pixels[2 * 2] = {1, 2, 3, 4};
  uint8_t palette[1024] = {};
  palette[4] = 255;
  os_display_present(pixels, 2, 2, 2, palette);
  drain();
  os_display_present(pixels, 2, 2, 2, palette);
  os_shutdown();
  std::ifstream in(log);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 2u);
  char expect[64];
  // A log line is the frame number, then the checksums of the pixels and of the palette as eight
  // hex digits each. Frames count from 0, so the second line starts with 1.
  snprintf(expect, sizeof expect, "1 %08x %08x", os_crc32(pixels, 4), os_crc32(palette, 1024));
  EXPECT_EQ(lines[1], expect);
  // This is the published check value of the standard CRC-32. It ties down the function itself,
  // which the log comparison above uses on both sides.
  EXPECT_EQ(os_crc32((const uint8_t*)"123456789", 9), 0xCBF43926u);
  EXPECT_TRUE(std::ifstream(dir + "/shot.png").good());
  EXPECT_TRUE(std::ifstream(dir + "/last.png").good());
  ASSERT_TRUE(os_init(OS_BACKEND_HEADLESS));  // for TearDown
}

TEST_F(Headless, AnInputScriptThatCannotBeReadIsNamed) {
  // A folder opens for reading on this system, but gives no lines: that is no empty script.
  for (const std::string& path : {test_temp_dir(), test_temp_dir() + "/no_such_input.txt"}) {
    std::string err;
    EXPECT_FALSE(os_headless_load_input(path.c_str(), &err)) << path;
    // Searching backwards from position 0 can match only at the start, so the message must open
    // with the path.
    EXPECT_EQ(err.rfind(path + ": cannot ", 0), 0u) << err;
  }
}

TEST_F(Headless, AFrameLogWriteErrorIsNamedAndEndsTheRunWithFailure) {
  os_shutdown();
  // On Linux this device opens normally but fails writes as if the disk were full, so the error
  // arises while logging and not at start-up.
  setenv("STARWAKE_FRAMELOG", "/dev/full", 1);
  ASSERT_TRUE(os_init(OS_BACKEND_HEADLESS));
  unsetenv("STARWAKE_FRAMELOG");
  OsWindowClass cls = {"test", 0, record_proc, 0, 0};
  os_register_class(&cls);
  window = os_create_window(0, "test", "t", OS_WS_VISIBLE, 0, 0, 0, 0);
  drain();
  testing::internal::CaptureStderr();
  present();
  // A second frame gives the error a chance to be reported twice.
  present();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("STARWAKE_FRAMELOG=/dev/full: cannot write the frame log"), std::string::npos) << err;
  // Looks for the phrase again after its first place; the setting's upper-case name does not match
  // it.
  EXPECT_EQ(err.find("frame log", err.find("frame log") + 1), std::string::npos) << "named once: " << err;
  std::vector<OsMsg> got = drain();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().message, OS_WM_QUIT);
  // The exit code separates this quit from the one record_proc posts with 0.
  EXPECT_EQ(got.back().wparam, 1u);
}

TEST(System, RegistryStandIn) {
  std::string path = std::string(os_config_dir()) + "/registry";
  {
    // The inner block closes the stream, so the text is on file before the key is opened.
    std::ofstream f(path);
    f << "# installation\n[HKEY_LOCAL_MACHINE\\Software\\Starwake]\nPath = /opt/starwake/starwake\n"
      << "[other]\nPath=/nowhere\n";
  }
  OsRegKey key;
  // Key and value names are matched without regard to case, and the blanks around the equals sign
  // are not part of the value.
  ASSERT_EQ(os_reg_open_key("HKEY_LOCAL_MACHINE", "software\\starwake", &key), OS_ERROR_SUCCESS);
  char buf[64];
  ASSERT_EQ(os_reg_query_string(key, "path", buf, sizeof buf), OS_ERROR_SUCCESS);
  EXPECT_STREQ(buf, "/opt/starwake/starwake");
  char small[8];
  // The value has 22 characters and needs 23 bytes with its terminator, so 8 must give an error
  // and not a cut path.
  EXPECT_EQ(os_reg_query_string(key, "Path", small, sizeof small), OS_ERROR_MORE_DATA);
  EXPECT_EQ(os_reg_query_string(key, "Missing", buf, sizeof buf), OS_ERROR_FILE_NOT_FOUND);
  os_reg_close_key(key);
  EXPECT_EQ(os_reg_open_key("HKEY_LOCAL_MACHINE", "Software\\Nothing", &key), OS_ERROR_FILE_NOT_FOUND);
}

TEST(System, InstanceLockHeldAgainstOtherProcesses) {
  ASSERT_EQ(os_instance_lock("locktest"), OS_LOCK_OK);
  pid_t pid = fork();
  if (pid == 0) {
    os_instance_unlock();  // the child drops its inherited copy; the parent still holds the lock
    // _exit leaves the child at once, without running the rest of the tests or flushing output
    // buffers copied from the parent. Status 0 means the lock was reported busy.
    _exit(os_instance_lock("locktest") == OS_LOCK_BUSY ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a second process got the lock, or no busy report";
  EXPECT_NE(std::string(os_instance_lock_path()).find("/locktest.lock"), std::string::npos);
  os_instance_unlock();
}

TEST(System, RunProgramTakesAnArgumentVector) {
  // A shell would split this at the semicolon and run echo; the file exists under the full name
  // only if the text is passed on whole.
  std::string out = test_temp_dir() + "/ran; echo not-a-shell";
  const char* argv[] = {"touch", out.c_str(), nullptr};
  EXPECT_TRUE(os_run_program(argv, 5000));
  EXPECT_TRUE(std::ifstream(out).good()) << "the whole text is one argument";
  const char* missing[] = {"/nonexistent/program", nullptr};
  EXPECT_FALSE(os_run_program(missing, 100));
  EXPECT_NE(os_last_error(), 0);
}

}  // namespace
