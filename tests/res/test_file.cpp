// The path rule, pack files, the pack-then-loose open and the lookup by extension.
#include <cstring>

#include "tests/res/res_fixture.h"

namespace {

// Turns a refusal into a visible marker, so one string comparison covers both outcomes. Results
// are relative to the working directory, which the fixture makes fresh for each test.
std::string host(const char* name) {
  char out[FILE_HOST_PATH_MAX];
  return file_host_path(name, out, sizeof out) ? std::string(out) : std::string("<refused>");
}

using PathRule = DataFolderTest;

TEST_F(PathRule, MatchesEachComponentWithoutRegardToCase) {
  put_text("Pics/Ships/Fighter.PCX", "x");
  // A neighbour whose name begins the same way: a match on the beginning alone could pick it
  // instead of the picture.
  put_text("Pics/Ships/fighter.pcx.bak", "y");
  EXPECT_EQ(host("pics\\SHIPS\\fighter.pcx"), "Pics/Ships/Fighter.PCX");
  EXPECT_EQ(host("Pics/Ships/Fighter.PCX"), "Pics/Ships/Fighter.PCX");
  // Doubled separators and a single dot add no component to the result.
  EXPECT_EQ(host("pics\\\\.\\ships\\FIGHTER.pcx"), "Pics/Ships/Fighter.PCX");
  // A file to be made keeps its spelling; the folders on the way are still matched.
  EXPECT_EQ(host("PICS\\ships\\New.pcx"), "Pics/Ships/New.pcx");
  // file_exists accepts one leading backslash, while file_host_path refuses such a name, as the
  // refusal test below shows.
  EXPECT_TRUE(file_exists("\\pics\\ships\\fighter.pcx"));
  EXPECT_FALSE(file_exists("pics\\ships\\bomber.pcx"));
}

// 'N' is 0x4E and 'n' is 0x6E, so Note.txt sorts first, whatever order the folder lists its files
// in. The two files can only coexist on a file system that tells case apart.
TEST_F(PathRule, SeveralSpellingsOnDiskPickTheFirstInByteOrder) {
  put_text("Note.txt", "upper");
  put_text("note.TXT", "lower");
  EXPECT_EQ(host("NOTE.TXT"), "Note.txt");
}

TEST_F(PathRule, RefusesNamesThatLeaveTheDataAndPlayerFolders) {
  // The file exists, so "\x.txt" or "C:\x.txt" would open it if the prefix were merely dropped.
  // "a\.." is refused although it would end up back inside the folder: a parent step is not
  // balanced against the folders before it.
  put_text("x.txt", "x");
  for (const char* name : {"..\\x.txt", "pics\\..\\..\\x.txt", "a\\..", "\\x.txt", "/etc/passwd", "C:\\x.txt",
                           "c:x.txt", "", "\\", "~\\..\\x.txt"}) {
    EXPECT_EQ(host(name), "<refused>") << name;
    EXPECT_EQ(file_open_game(name, "rb"), nullptr) << name;
  }
  // The player's prefix works with either separator, and the file need not exist to get a path.
  EXPECT_EQ(host("~\\pilot0.plt"), std::string(os_data_dir()) + "/pilot0.plt");
  EXPECT_EQ(host("~/sub\\f.txt"), std::string(os_data_dir()) + "/sub/f.txt");
}

class Packs : public DataFolderTest {
 protected:
  // The base set-up must come first, since it enters the new folder that these relative paths are
  // written to. Pack entries leave out the "text" folder, and brief01.txt is in both places with
  // different words, so the text read tells which source was used.
  void SetUp() override {
    DataFolderTest::SetUp();
    make_pack("text.pak",
              {{"\\brief01.txt", "from the pack"}, {"\\UPPER.TXT", "capitals"}, {"\\sub\\deep.txt", "deep"}});
    put_text("Text/Brief01.txt", "loose file");
    put_text("Text/only_loose.txt", "only loose");
  }
};

TEST_F(Packs, FileOpenTakesThePackFirstThenTheLooseFile) {
  uint32_t size = 0;
  FILE* f = file_open("text", "text\\brief01.txt", &size);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(size, 13u);
  // read_stream reads from the current position, so the stream has to be handed over already at
  // the entry's first byte. It also closes the stream, which lets f be reused.
  EXPECT_EQ(read_stream(f, size), "from the pack");
  f = file_open("TEXT", "Text\\upper.txt", &size);  // names match in any case
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_stream(f, size), "capitals");
  f = file_open("text", "text\\sub/deep.txt", &size);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_stream(f, size), "deep");
  f = file_open("text", "text\\only_loose.txt", &size);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_stream(f, size), "only loose");
  // Without a pack name the pack is not searched, even though it holds this file.
  f = file_open(nullptr, "TEXT\\BRIEF01.TXT", &size);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_stream(f, size), "loose file");
  // Any pack is now passed over even when named; the fixture's set-up puts the flag back to 0 for
  // the next test.
  g_no_packs = 255;
  f = file_open("text", "text\\brief01.txt", &size);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_stream(f, size), "loose file");
  EXPECT_EQ(file_open("text", "text\\missing.txt", &size), nullptr);
}

TEST_F(Packs, EntrySizeAndReadReduceTheNameAfterThePacksFourLetters) {
  // What follows "text" is "\brief01.txt", the very name stored in the pack.
  EXPECT_EQ(pack_entry_size("text", "text\\brief01.txt"), 13u);
  EXPECT_EQ(pack_entry_size("text", "TEXT\\Upper.txt"), 8u);
  EXPECT_EQ(pack_entry_size("text", "brief01.txt"), 0u);  // no "text" in the name
  EXPECT_EQ(pack_entry_size("text", "tex"), 0u);          // shorter than four characters
  // A pack that does not exist gives the same 0 as an entry that is not found.
  EXPECT_EQ(pack_entry_size("missing", "missing\\a.txt"), 0u);
  char buf[32] = {};
  EXPECT_EQ(pack_read_entry("text", "text\\brief01.txt", buf, sizeof buf), buf);
  EXPECT_STREQ(buf, "from the pack");
  char small[8];
  EXPECT_EQ(pack_read_entry("text", "text\\brief01.txt", small, sizeof small), nullptr);  // never past the buffer
  EXPECT_EQ(pack_read_entry("text", "text\\nothing.txt", buf, sizeof buf), nullptr);
}

// Packs cut short or with lengths that do not fit are refused with a message naming the
// pack, and the lookup falls back to the loose file.
TEST_F(Packs, DirectoryAndEntriesAreCheckedAgainstTheFileSize) {
  Bytes good = get_file("text.pak");
  ASSERT_GT(good.size(), 12u);
  // The directory's offset is stored low byte first at bytes 8 to 11. The top byte is widened
  // before its shift so that it cannot run into the sign bit of an int.
  uint32_t dir = good[8] | (good[9] << 8) | (good[10] << 16) | ((uint32_t)good[11] << 24);
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
  } cases[] = {
      {"entry count too large", 4, 200},
      {"directory past the end", 9, 0x7F},
      {"entry data past the end", dir + 68 + 2, 0x10},    // size of the first entry
      {"entry offset past the end", dir + 64 + 3, 0x40},  // offset of the first entry
  };
  for (const Case& c : cases) {
    // Each case spoils one byte of a sound copy, so the refusal has a single cause. For example,
    // 0x7F in byte 9 puts the directory at 32,512 or beyond, and 0x10 in the third size byte
    // claims at least 1,048,576 bytes.
    Bytes bad = good;
    bad[c.at] = c.value;
    put_file("text.pak", bad);
    res_error_clear();
    uint32_t size = 0;
    FILE* f = file_open("text", "text\\brief01.txt", &size);
    ASSERT_NE(f, nullptr) << c.what;
    EXPECT_EQ(read_stream(f, size), "loose file") << c.what;
    EXPECT_NE(strstr(res_error(), "text.pak"), nullptr) << c.what << ": " << res_error();
    // Unlike file_open, this lookup has no loose file to fall back on, so a refused pack gives 0.
    EXPECT_EQ(pack_entry_size("text", "text\\brief01.txt"), 0u) << c.what;
  }
  // Seven bytes end inside the entry count, before the directory offset begins.
  put_file("text.pak", Bytes(good.begin(), good.begin() + 7));
  res_error_clear();
  EXPECT_EQ(pack_entry_size("text", "text\\brief01.txt"), 0u);
  EXPECT_NE(strstr(res_error(), "text.pak"), nullptr);
}

TEST_F(Packs, WriterRefusesBadNames) {
  // The backslash and 63 letters make 64 characters, which fill the 64 bytes before an entry's
  // offset and leave no room for a terminator.
  std::string long_name = "\\" + std::string(63, 'a');
  EXPECT_FALSE(pack_write("bad.pak", std::vector<PackSource>{{long_name.c_str(), nullptr, 0}}.data(), 1));
  // Lookups ignore case, so these two names would be the same entry.
  PackSource twice[] = {{"\\a.txt", nullptr, 0}, {"\\A.TXT", nullptr, 0}};
  EXPECT_FALSE(pack_write("bad.pak", twice, 2));
  PackSource empty[] = {{"", nullptr, 0}};
  EXPECT_FALSE(pack_write("bad.pak", empty, 1));
  EXPECT_FALSE(std::filesystem::exists("bad.pak"));
  // A refused write leaves neither the pack nor its temporary file behind.
  EXPECT_FALSE(std::filesystem::exists("bad.pak.tmp"));
}

using Lookup = DataFolderTest;

TEST_F(Lookup, ExtensionChoosesTheFolderAndThePathIsRecorded) {
  put_text("Scripts/M01.SCR", "loose script");
  make_pack("scripts.pak", {{"\\m02.scr", "packed script"}});
  uint32_t size = 0;
  FILE* f = file_open_resolved("m01.scr", &size);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_stream(f, size), "loose script");
  // The folder is put in front and the caller's spelling kept; the spelling on disk,
  // Scripts/M01.SCR, is not copied back.
  EXPECT_STREQ(g_resolved_path, "scripts\\m01.scr");
  ASSERT_NE(g_scr_source_name, nullptr);
  EXPECT_STREQ(g_scr_source_name, "scripts\\m01.scr");
  f = file_open_resolved("M02.SCR", &size);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_stream(f, size), "packed script");
  EXPECT_STREQ(g_scr_source_name, "scripts\\M02.SCR");
  // No listed extension, a drive letter or the player's prefix: the name as given.
  put_text("plain.dat", "plain");
  f = file_open_resolved("plain.dat", &size);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_stream(f, size), "plain");
  EXPECT_EQ(file_open_resolved("C:\\m01.scr", &size), nullptr);
  // The name is recorded even though the open failed.
  EXPECT_STREQ(g_scr_source_name, "C:\\m01.scr");
  put_text(std::string(os_data_dir()) + "/settings.scr", "settings");
  f = file_open_resolved("~\\settings.scr", &size);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_stream(f, size), "settings");
  EXPECT_STREQ(g_scr_source_name, "~\\settings.scr");
  EXPECT_EQ(file_open_resolved("ab", &size), nullptr);  // shorter than an extension
}

TEST_F(Lookup, LongPathsOpenNothingAndAFullNameAreaKeepsTheLastName) {
  std::string name(90, 'n');
  name += ".scr";  // fits the path buffer alone, not with the folder in front
  // The file is really there, so the failure comes from the length: 94 characters, or 102 with
  // "scripts\" in front.
  put_text("scripts/" + name, "x");
  EXPECT_EQ(file_open_resolved(name.c_str(), nullptr), nullptr);
  put_text("scripts/a.scr", "a");
  // At most 125 copies fit, so the later opens find no room for the name and must still succeed.
  for (int i = 0; i < 200; i++) {  // 16 bytes a copy: the 2,000-byte area fills up
    FILE* f = file_open_resolved("a.scr", nullptr);
    ASSERT_NE(f, nullptr);
    fclose(f);
  }
  EXPECT_LT(g_scr_names_next, g_scr_names_end);
  const char* last = g_scr_source_name;
  ASSERT_NE(last, nullptr);
  EXPECT_STREQ(last, "scripts\\a.scr");
  put_text("scripts/b.scr", "b");
  FILE* f = file_open_resolved("b.scr", nullptr);
  ASSERT_NE(f, nullptr);
  fclose(f);
  // Compares the pointers, not the text: b.scr opened, but its name was not stored and the earlier
  // one stays current.
  EXPECT_EQ(g_scr_source_name, last);
}

}  // namespace
