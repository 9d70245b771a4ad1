// The records file and the pilot files: defaults, byte-exact round trips, refused files
// left as they were, and saves through a temporary file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "flow/game.h"
#include "flow/roster.h"
#include "platform/os_system.h"
#include "tests/support/support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The player's folder of this test process, set before the first lookup fixes it.
const bool k_player_dir_set = [] {
  setenv("XDG_DATA_HOME", (test_temp_dir() + "/player").c_str(), 1);
  return true;
}();

std::string player(const std::string& name) { return std::string(os_data_dir()) + "/" + name; }
std::string records_path() { return player("records.rec"); }
std::string pilot_path(int i) { return player("pilot" + std::to_string(i) + ".plt"); }

Bytes get_file(const std::string& path) {
  return test_read_file(path);
}

void put_file(const std::string& path, const Bytes& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  if (!bytes.empty()) {
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  }
  fclose(f);
}

int32_t le32(const Bytes& b, size_t at) {
  return int32_t(uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) |
                 (uint32_t(b[at + 3]) << 24));
}
void set16(Bytes& b, size_t at, int16_t v) {
  b[at] = uint8_t(uint16_t(v));
  b[at + 1] = uint8_t(uint16_t(v) >> 8);
}

// A file in which every byte differs from its neighbours, with the values that are used
// as indexes in range: each reserved field, each table and the bytes after the name's
// terminator carry data.
Bytes pattern(size_t size, uint8_t seed) {
  Bytes b(size);
  for (size_t i = 0; i < size; i++) b[i] = uint8_t(i * 13 + seed);
  return b;
}
Bytes pilot_pattern() {
  Bytes b = pattern(PILOT_FILE_SIZE, 5);
  memcpy(b.data(), "Ace Rimmer", 11);  // terminated, with data after the terminator
  set16(b, PILOT_OFS_HISTORY_COUNT, 37);
  for (int i = 0; i < ROSTER_MISSIONS; i++) set16(b, PILOT_OFS_HISTORY + 2 * i, int16_t((i * 7) % 100));
  return b;
}
Bytes records_pattern() {
  Bytes b = pattern(RECORDS_FILE_SIZE, 9);
  set16(b, RECORDS_OFS_PILOT_INDEX, 4);
  return b;
}

class Roster : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(k_player_dir_set);
    ASSERT_NE(os_data_dir()[0], 0);
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(os_data_dir())) std::filesystem::remove_all(e.path(), ec);
    g_records_refused = g_pilot_refused = 0;
    memset(&g_records, 0, sizeof g_records);
    memset(&g_pilot, 0, sizeof g_pilot);
  }
  static bool no_temp_files() {
    for (const auto& e : std::filesystem::directory_iterator(os_data_dir())) {
      if (e.path().extension() == ".tmp") return false;
    }
    return true;
  }
};

TEST_F(Roster, MissingRecordsAreMadeWithTheirDefaults) {
  EXPECT_FALSE(records_load());
  Bytes file = get_file(records_path());
  ASSERT_EQ(file.size(), (size_t)RECORDS_FILE_SIZE);
  for (int i = 0; i < RECORDS_OFS_BEST_TIME; i++) EXPECT_EQ(file[(size_t)i], 0) << i;  // header and scores
  for (int i = 0; i < ROSTER_MISSIONS; i++) {
    EXPECT_EQ(le32(file, (size_t)(RECORDS_OFS_BEST_TIME + 4 * i)), i == 99 ? 0 : 60000) << i;
    EXPECT_EQ(g_records.best_time[i], i == 99 ? 0 : 60000);
  }
  EXPECT_TRUE(records_load());
  EXPECT_TRUE(no_temp_files());
}

TEST_F(Roster, RecordsAndPilotsRoundTripByteForByte) {
  Bytes records = records_pattern();
  put_file(records_path(), records);
  ASSERT_TRUE(records_load()) << roster_error();
  EXPECT_EQ(g_pilot_index, 4);
  EXPECT_EQ(g_records.pilot_index, 4);
  EXPECT_EQ(g_records.best_score[1], le32(records, RECORDS_OFS_BEST_SCORE + 4));
  std::filesystem::remove(records_path());
  ASSERT_TRUE(records_save());
  EXPECT_EQ(get_file(records_path()), records);

  Bytes pilot = pilot_pattern();
  put_file(pilot_path(4), pilot);
  ASSERT_TRUE(roster_load_pilot()) << roster_error();
  EXPECT_STREQ(g_pilot.name, "Ace Rimmer");
  EXPECT_EQ(g_pilot.history_count, 37);
  EXPECT_EQ(g_pilot.time[99], le32(pilot, PILOT_OFS_TIME + 4 * 99));
  std::filesystem::remove(pilot_path(4));
  ASSERT_TRUE(roster_save_pilot());
  EXPECT_EQ(get_file(pilot_path(4)), pilot);
  EXPECT_TRUE(no_temp_files());
}

TEST_F(Roster, AnExitBeforeTheStartUpReadTheFilesWritesNoDefaultsOverThem) {
  // The window closed (or a signal came) while the start-up scripts ran: nothing was read.
  Bytes records = records_pattern();
  put_file(records_path(), records);
  g_pilot_index = 0;
  game_shutdown();
  EXPECT_EQ(get_file(records_path()), records);
  EXPECT_FALSE(std::filesystem::exists(pilot_path(0)));
}

TEST_F(Roster, AMissingPilotIsMadeWithTheDefaultNameAndResetKeepsTheName) {
  g_pilot_index = 7;
  EXPECT_FALSE(roster_load_pilot());
  EXPECT_STREQ(g_pilot.name, k_default_pilot_name);
  EXPECT_EQ(g_pilot.history_count, 0);
  Bytes file = get_file(pilot_path(7));
  ASSERT_EQ(file.size(), (size_t)PILOT_FILE_SIZE);
  EXPECT_EQ(std::string((const char*)file.data()), k_default_pilot_name);
  for (size_t i = ROSTER_NAME_SIZE; i < file.size(); i++) EXPECT_EQ(file[i], 0) << i;
  EXPECT_FALSE(std::filesystem::exists(pilot_path(6)));  // each pilot has a file of its own

  snprintf(g_pilot.name, sizeof g_pilot.name, "Vega");
  g_pilot.total_score = 900;
  g_pilot.history_count = 2;
  g_pilot.done[3] = -1;
  g_pilot.reserved_d[9] = 4;
  ASSERT_TRUE(roster_reset_pilot());
  ASSERT_TRUE(roster_load_pilot());
  EXPECT_STREQ(g_pilot.name, "Vega");
  EXPECT_EQ(g_pilot.total_score, 0);
  EXPECT_EQ(g_pilot.history_count, 0);
  EXPECT_EQ(g_pilot.done[3], 0);
  EXPECT_EQ(g_pilot.reserved_d[9], 0);
}

// A file that is there but unusable is refused: the memory gets the defaults, the file is
// left as it was, and later saves do not write over it until the player resets.
TEST_F(Roster, ShortOrCorruptPilotFilesAreRefusedAndKept) {
  g_pilot_index = 2;
  const Bytes full = pilot_pattern();
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"cut short", Bytes(full.begin(), full.begin() + 1000)},
      {"one byte long", Bytes(1, 'x')},
      {"too long",
       [] {
         Bytes b = pilot_pattern();
         b.push_back(0);
         return b;
       }()},
      {"history count past 100",
       [] {
         Bytes b = pilot_pattern();
         set16(b, PILOT_OFS_HISTORY_COUNT, 5000);
         return b;
       }()},
      {"history slot past 99",
       [] {
         Bytes b = pilot_pattern();
         set16(b, PILOT_OFS_HISTORY + 20, 300);
         return b;
       }()},
      {"negative history slot",
       [] {
         Bytes b = pilot_pattern();
         set16(b, PILOT_OFS_HISTORY + 198, -1);
         return b;
       }()},
  };
  for (const Case& c : cases) {
    put_file(pilot_path(2), c.bytes);
    EXPECT_FALSE(roster_load_pilot()) << c.what;
    EXPECT_NE(strstr(roster_error(), "pilot2.plt"), nullptr) << c.what << ": " << roster_error();
    EXPECT_EQ(g_pilot_refused, 255) << c.what;
    EXPECT_STREQ(g_pilot.name, k_default_pilot_name) << c.what;
    g_pilot.total_score = 5;
    EXPECT_FALSE(roster_save_pilot()) << c.what;
    EXPECT_EQ(get_file(pilot_path(2)), c.bytes) << c.what;
  }
  // The player resets the pilot: now the file is replaced.
  ASSERT_TRUE(roster_reset_pilot());
  EXPECT_EQ(get_file(pilot_path(2)).size(), (size_t)PILOT_FILE_SIZE);
  ASSERT_TRUE(roster_load_pilot());
  EXPECT_EQ(g_pilot_refused, 0);
}

TEST_F(Roster, ShortOrCorruptRecordsAreRefusedAndKept) {
  const Bytes full = records_pattern();
  Bytes cut(full.begin(), full.begin() + 500);
  Bytes bad_pilot = records_pattern();
  set16(bad_pilot, RECORDS_OFS_PILOT_INDEX, 10);
  for (const Bytes& bytes : {cut, bad_pilot, Bytes{}}) {
    put_file(records_path(), bytes);
    EXPECT_FALSE(records_load());
    EXPECT_NE(strstr(roster_error(), "records.rec"), nullptr) << roster_error();
    EXPECT_EQ(g_records.best_time[0], 60000);
    EXPECT_EQ(g_pilot_index, 0);
    EXPECT_FALSE(records_save());
    EXPECT_EQ(get_file(records_path()), bytes);
  }
  ASSERT_TRUE(records_reset());
  EXPECT_TRUE(records_load());
}

TEST_F(Roster, AFailedSaveReportsFalseAndChangesNothing) {
  // The pilot's file name is taken by a folder: neither load nor save can use it.
  std::filesystem::create_directories(pilot_path(1));
  g_pilot_index = 1;
  EXPECT_FALSE(roster_load_pilot());
  EXPECT_EQ(g_pilot_refused, 255);
  g_pilot_refused = 0;
  snprintf(g_pilot.name, sizeof g_pilot.name, "Kept");
  g_pilot.score[3] = 77;
  EXPECT_FALSE(roster_save_pilot());
  EXPECT_STREQ(g_pilot.name, "Kept");
  EXPECT_EQ(g_pilot.score[3], 77);
  EXPECT_TRUE(std::filesystem::is_directory(pilot_path(1)));
  EXPECT_TRUE(no_temp_files());
  // A pilot index out of range names no file.
  g_pilot_index = 10;
  EXPECT_FALSE(roster_save_pilot());
  EXPECT_FALSE(roster_load_pilot());
  g_pilot_index = 0;
}

TEST_F(Roster, AnUnterminatedNameIsCut) {
  Bytes b = pilot_pattern();
  memset(b.data(), 'A', ROSTER_NAME_SIZE);
  PilotFile p;
  char why[160];
  ASSERT_TRUE(pilot_decode(b.data(), b.size(), &p, why, sizeof why)) << why;
  EXPECT_EQ(strlen(p.name), (size_t)ROSTER_NAME_SIZE - 1);
  uint8_t out[PILOT_FILE_SIZE];
  memset(p.name, 'B', sizeof p.name);
  pilot_encode(&p, out);
  EXPECT_EQ(out[ROSTER_NAME_SIZE - 1], 0);
}

}  // namespace
