// Reports through a handler that the test replaces, the message buffer's bound, the
// scratch block's rules and the bounded formatting routines.
#include <cstring>
#include <string>

#include "tests/r3d_core/test_r3d_core_util.h"

using r3d_test::Fatal;
using r3d_test::R3dCoreTest;
using r3d_test::warnings;

// The tests run the core's report, scratch and print calls and compare the results with exact text
// and sizes. Two handlers are in play: the fixture's, whose fatal entry throws Fatal, and
// s_returning, whose fatal entry stores the message and returns, so one test can pass through
// several fatal reports in a row. The stored text and count are globals that outlive a test, so
// the count is reset before use. R3D_ASSERT reports the name defined here as its source.
#define R3D_SOURCE "r3d_test"

namespace {

std::string g_last_fatal;
int g_fatal_calls = 0;
void returning_fatal(const char* message) {
  g_last_fatal = message;
  g_fatal_calls++;
}
const ErrorHandler s_returning = {0, r3d_test::on_warning, returning_fatal};

using ErrorTest = R3dCoreTest;

TEST_F(ErrorTest, ReportsCarryTheirPrefixAndReturnFromWarnings) {
  // Setting a handler returns the one it replaces, which here is the fixture's.
  EXPECT_EQ(r3d_err_handler_set(&s_returning), &r3d_test::g_test_handler);
  g_fatal_calls = 0;
  r3d_err_warning("value %d", 42);
  ASSERT_EQ(warnings().size(), 1u);
  EXPECT_EQ(warnings()[0], std::string(R3D_ERR_WARNING_PREFIX) + "value 42");
  EXPECT_EQ(std::strlen(R3D_ERR_WARNING_PREFIX), 9u);

  r3d_err_fatal("lost %s", "it");
  EXPECT_EQ(g_last_fatal, std::string(R3D_ERR_FATAL_PREFIX) + "lost it");
  // The length is pinned because the next check skips 9 characters of the shared text buffer to
  // reach the bare message.
  EXPECT_EQ(std::strlen(R3D_ERR_FATAL_PREFIX), 9u);
  EXPECT_EQ(std::string(g_r3d_err_text + 9), "lost it");

  r3d_err_fatal_at("r3d_cfile", 17, "bad chunk %d", 3);
  EXPECT_EQ(g_last_fatal, "r3d_cfile(17): bad chunk 3");

  // The macro passes its own line number, so the check that uses __LINE__ - 1 must stay directly
  // below it.
  R3D_ASSERT(1 + 1 == 3);
  EXPECT_EQ(g_last_fatal, "r3d_test(" + std::to_string(__LINE__ - 1) + "): assertion failed: 1 + 1 == 3");
  r3d_err_assert_other("x > 0", "r3d_other", 9);
  EXPECT_NE(g_last_fatal.find("x > 0"), std::string::npos);
  EXPECT_NE(g_last_fatal.find("r3d_other"), std::string::npos);
  r3d_err_unsupported();
  // Five reports: fatal, fatal_at, the failed assertion, assert_other and unsupported.
  EXPECT_EQ(g_fatal_calls, 5);
  EXPECT_EQ(r3d_err_handler_set(nullptr), &s_returning);
  EXPECT_EQ(g_r3d_err_handler, r3d_err_handler_default());
}

TEST_F(ErrorTest, LongMessagesAreCutToTheBuffer) {
  r3d_err_handler_set(&s_returning);
  const std::string name(300, 'n');
  // Prefix, text and name come to 9 + 12 + 300 = 321 characters. The cut leaves one byte for the
  // terminator and ends in three dots.
  r3d_err_fatal("cannot open %s", name.c_str());
  EXPECT_EQ(g_last_fatal.size(), R3D_ERR_TEXT_SIZE - 1);
  EXPECT_EQ(g_last_fatal.substr(g_last_fatal.size() - 3), "...");
  r3d_err_fatal_at(name.c_str(), 1, "%s", name.c_str());
  EXPECT_EQ(g_last_fatal.size(), R3D_ERR_TEXT_SIZE - 1);
}

TEST_F(ErrorTest, FatalFromAReplacedHandlerReachesTheCaller) {
  EXPECT_THROW(r3d_err_fatal("stop"), Fatal);
  try {
    r3d_err_fatal("stop %d", 1);
  } catch (const Fatal& f) {
    EXPECT_EQ(std::string(f.what()), std::string(R3D_ERR_FATAL_PREFIX) + "stop 1");
  }
}

TEST(R3dErrorDeath, MissingEntryEndsTheProcess) {
  static const ErrorHandler no_warning = {0, nullptr, r3d_test::on_fatal};
  // The block runs in a child process, so the handler set there does not replace the one in this
  // process.
  EXPECT_DEATH(
      {
        r3d_err_handler_set(&no_warning);
        r3d_err_warning("gone");
      },
      "");
}

TEST_F(ErrorTest, ScratchBlockGrowsOnlyWhenAskedForMore) {
  void* a = r3d_scratch_allocate(100);
  ASSERT_NE(a, nullptr);
  std::memset(a, 0x5A, 100);
  r3d_scratch_release();
  // A smaller request gets the same block back, and its recorded size stays 100.
  void* b = r3d_scratch_allocate(50);
  EXPECT_EQ(b, a);
  EXPECT_EQ(r3d_scratch_size(), 100u);
  EXPECT_EQ(static_cast<uint8_t*>(b)[99], 0x5A);  // what the last user left
  r3d_scratch_release();
  void* c = r3d_scratch_allocate(200);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(r3d_scratch_size(), 200u);
  std::memset(c, 0, 200);
  EXPECT_EQ(r3d_res_class_of(c), R3D_CLASS_SCRATCH);
  EXPECT_EQ(r3d_res_is_child(g_r3d_anchor, c), 1);

  EXPECT_THROW(r3d_scratch_allocate(10), Fatal);  // held
  EXPECT_THROW(r3d_scratch_flush(), Fatal);
  r3d_scratch_release();
  // The total is taken while the block still exists, so the flush must lower it by exactly its 200
  // bytes.
  const size_t held = r3d_res_size_total(g_r3d_anchor);
  r3d_scratch_flush();
  EXPECT_EQ(r3d_scratch_size(), 0u);
  EXPECT_EQ(r3d_res_size_total(g_r3d_anchor), held - 200);
}

TEST_F(ErrorTest, SizedPrintNeverWritesPastItsSize) {
  char buffer[64];
  std::memset(buffer, 'x', sizeof buffer);
  const std::string text(100, 'a');
  // The result counts the characters stored, not the 100 wanted: 39 plus the terminator fill the
  // 40 bytes.
  EXPECT_EQ(r3d_fmt_print_sized(buffer, 40, "%s", text.c_str()), 39);
  EXPECT_EQ(buffer[39], 0);
  EXPECT_EQ(buffer[38], 'a');
  for (size_t i = 40; i < sizeof buffer; i++) EXPECT_EQ(buffer[i], 'x') << i;
  // With size 0 not even a terminator is written, so the earlier 'a' survives.
  EXPECT_EQ(r3d_fmt_print_sized(buffer, 0, "%s", "abc"), 0);
  EXPECT_EQ(buffer[0], 'a');
  EXPECT_EQ(r3d_fmt_print_sized(buffer, 40, "%d-%s", 7, "ok"), 4);
  EXPECT_STREQ(buffer, "7-ok");

  char small[5];
  EXPECT_EQ(r3d_fmt_print(small, "%s", "toolong"), 4);  // the array's own size bounds it
  EXPECT_STREQ(small, "tool");
}

TEST_F(ErrorTest, HostPrintGoesThroughTheSharedString) {
  EXPECT_EQ(r3d_scratch_string(), g_r3d_string);
  EXPECT_EQ(r3d_scratch_string_size(), 512u);
  EXPECT_EQ(r3d_host_print("%s=%d\n", "frames", 3), 9);
  EXPECT_EQ(r3d_test::sources().text_output, "frames=3\n");
  const std::string long_text(600, 'z');
  // The shared string holds 512 bytes, so 600 characters are cut to 511 and a terminator.
  EXPECT_EQ(r3d_host_print("%s", long_text.c_str()), 511);
}

TEST_F(ErrorTest, ScanReadsValues) {
  int n = 0;
  float x = 0, y = 0;
  char name[8];
  // The width 7 in %7s leaves room for the terminator in name[8].
  EXPECT_EQ(r3d_fmt_scan("v 3 1.5 -2 cube", "v %d %f %f %7s", &n, &x, &y, name), 4);
  EXPECT_EQ(n, 3);
  EXPECT_FLOAT_EQ(x, 1.5f);
  EXPECT_FLOAT_EQ(y, -2.0f);
  EXPECT_STREQ(name, "cube");
  EXPECT_EQ(r3d_fmt_scan("", "%d", &n), 0);
}

}  // namespace
