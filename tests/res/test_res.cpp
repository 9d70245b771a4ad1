// The resource table: the name hash, declaring, loading from packs and loose files, the
// pool, the mark and release, and the kinds with rules of their own.
#include <cstring>

#include "tests/res/res_fixture.h"
#include "tests/support/pcx_file.h"

namespace {

constexpr int64_t k_plenty = int64_t(8) << 30;  // 8 GB free: more than a 32-bit figure holds

// Writes an 8-bit PCX of w x h pixels (value = seed + x + y) with a grey palette.
void put_pcx(const std::string& path, int w, int h, int seed) {
  std::vector<uint8_t> pixels((size_t)(w * h));
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) pixels[(size_t)(y * w + x)] = (uint8_t)(seed + x + y);
  uint8_t palette[768];
  for (int i = 0; i < 768; i++) palette[i] = (uint8_t)((i / 3 + seed) & 0xFF);
  test_put_pcx(path, w, h, pixels.data(), palette);
}

class ResTable : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    g_res_release_hooks = ResReleaseHooks{};
    ASSERT_EQ(res_init_from_free_memory(k_plenty), RES_POOL_MAX);
  }
};

TEST_F(ResTable, HashUsesTheGamesGeneratorFromSeedOne) {
  // The generator's first values from seed 1 are 41 and 18467: weights 0 + 256 x 41 and
  // 1 + 256 x (18467 mod 256).
  EXPECT_EQ(g_res_weights[0], 10496);
  EXPECT_EQ(g_res_weights[1], 8961);
  EXPECT_EQ(res_hash(""), 0);
  EXPECT_EQ(res_hash("\x01"), 8961);
  EXPECT_EQ(res_hash("\x01\x01"), 1174423042);
  EXPECT_EQ(res_hash("text\\brief01.txt"), -1912052712);
  // The same weights on a second start, whatever was drawn in between.
  res_init_from_free_memory(k_plenty);
  EXPECT_EQ(res_hash("text\\brief01.txt"), -1912052712);
}

TEST_F(ResTable, DeclareFindsByNameNotOnlyByHash) {
  ResourceEntry* a = res_declare("pics\\a.pcx", RES_PCX_PALETTE);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(res_declare("pics\\a.pcx", RES_DATA_FILE), a);  // another type: the first entry
  EXPECT_EQ(res_declare("\\pics\\a.pcx", RES_PCX_PALETTE), a);
  EXPECT_STREQ(a->name, "pics\\a.pcx");
  // A name and its reverse always hash alike (the sums and the pair products agree).
  ASSERT_EQ(res_hash("abc.pcx"), res_hash("xcp.cba"));
  ResourceEntry* b = res_declare("abc.pcx", RES_PCX_PALETTE);
  ResourceEntry* c = res_declare("xcp.cba", RES_PCX_PALETTE);
  EXPECT_NE(b, c);
  EXPECT_EQ(res_declare("xcp.cba", RES_PCX_PALETTE), c);
  // Fonts are never shared.
  ResourceEntry* f1 = res_declare("fonts\\f.fnt", RES_FONT);
  ResourceEntry* f2 = res_declare("fonts\\f.fnt", RES_FONT);
  EXPECT_NE(f1, f2);
  EXPECT_EQ(g_res_count, 5);
  // Refused without taking an entry: no kind, a name too long.
  EXPECT_EQ(res_declare("x", 13), nullptr);
  EXPECT_EQ(res_declare("x", RES_TYPE_COUNT), nullptr);
  EXPECT_EQ(res_declare(std::string(128, 'n').c_str(), RES_DATA_FILE), nullptr);
  EXPECT_NE(res_declare(std::string(127, 'n').c_str(), RES_DATA_FILE), nullptr);
  EXPECT_EQ(g_res_count, 6);
}

TEST_F(ResTable, LoadsLooseFilesByMixedCaseNamesAndBackslashPaths) {
  put_pcx("Pics/Ships/Fighter.PCX", 7, 5, 3);
  put_text("Text/Note.TXT", "hello");
  ResourceEntry* pic = res_load("\\pics\\ships\\FIGHTER.pcx", RES_PCX_PICTURE);
  ASSERT_NE(pic, nullptr);
  ASSERT_NE(pic->data, nullptr) << res_error();
  EXPECT_EQ(pic->size, 7 * 5 + (int32_t)sizeof(Picture));
  const Picture* p = static_cast<const Picture*>(pic->data);
  EXPECT_EQ(p->width, 7);
  EXPECT_EQ(p->height, 5);
  EXPECT_EQ(p->pixels[0], 3);
  EXPECT_EQ(p->pixels[4 * 7 + 6], 3 + 6 + 4);
  ResourceEntry* pal = res_load("PICS/ships/fighter.pcx", RES_PCX_PALETTE);
  EXPECT_NE(pal, pic);  // another spelling is another name
  ASSERT_NE(pal->data, nullptr);
  EXPECT_EQ(static_cast<const Palette*>(pal->data)->entries[10].red, 13);
  ResourceEntry* text = res_load("text\\note.txt", RES_DATA_FILE);
  ASSERT_NE(text->data, nullptr);
  EXPECT_EQ(text->size, 6);
  EXPECT_STREQ(static_cast<const char*>(text->data), "hello");
  // A missing file runs no loader and takes no pool bytes.
  int32_t used = g_res_pool_used;
  ResourceEntry* missing = res_load("pics\\none.pcx", RES_PCX_PALETTE);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->data, nullptr);
  EXPECT_EQ(g_res_pool_used, used);
}

TEST_F(ResTable, DataFilesComeFromTheirPackBeforeTheLooseFile) {
  make_pack("text.pak", {{"\\brief.txt", "packed briefing"}});
  put_text("text/brief.txt", "loose");
  ResourceEntry* e = res_load("text\\Brief.TXT", RES_DATA_FILE);
  ASSERT_NE(e->data, nullptr);
  EXPECT_EQ(e->size, 16);
  EXPECT_STREQ(static_cast<const char*>(e->data), "packed briefing");
  g_no_packs = 255;
  ResourceEntry* loose = res_load("text\\brief.txt", RES_DATA_FILE);
  ASSERT_NE(loose->data, nullptr);
  EXPECT_STREQ(static_cast<const char*>(loose->data), "loose");
}

// A resource whose file is missing or bad is named with its fault the first time its data
// is wanted; widgets ask again at every paint, and those later failures are quiet. A bad
// pack is named once however many lookups search it, and a loose file still loads.
TEST_F(ResTable, AFailedLoadIsNamedOnceWithItsReason) {
  put_text("bad.pcx", "junk");
  put_text("text.pak", "junk");
  put_text("text/loose.txt", "loose");
  struct Case {
    const char* name;
    int32_t type;
    const char* reason;
  };
  const Case cases[] = {
      {"missing.pcx", RES_PCX_PICTURE, "missing.pcx: the PCX picture cannot be loaded: the file is not found"},
      {"bad.pcx", RES_PCX_PICTURE, "bad.pcx: the PCX picture cannot be loaded: bad.pcx: "},
      {"text\\none.txt", RES_DATA_FILE,
       "text\\none.txt: the data file cannot be loaded: text\\none.txt: the file is not found"},
  };
  testing::internal::CaptureStderr();
  for (const Case& c : cases) {
    ResourceEntry* e = res_declare(c.name, c.type);
    ASSERT_NE(e, nullptr) << c.name;
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(res_get_data(e), nullptr) << c.name;
      EXPECT_EQ(std::string(res_error()).rfind(c.reason, 0), 0u) << res_error();
    }
  }
  for (int i = 0; i < 3; i++) EXPECT_NE(res_load("text\\loose.txt", RES_DATA_FILE)->data, nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  for (const char* once : {cases[0].reason, cases[1].reason, cases[2].reason, "text.pak: not a pack"}) {
    size_t first = err.find(once);
    EXPECT_NE(first, std::string::npos) << once << "\n" << err;
    EXPECT_EQ(err.find(once, first + 1), std::string::npos) << "named once: " << once << "\n" << err;
  }
}

// The block of a data file is sized when it is declared; a file that grew since is
// refused instead of being read past the block.
TEST_F(ResTable, ADataFileThatGrewSinceItsDeclarationIsRefused) {
  put_text("text/grow.txt", "short");
  ResourceEntry* e = res_declare("text\\grow.txt", RES_DATA_FILE);
  ASSERT_EQ(e->size, 6);
  put_text("text/grow.txt", "much longer than before");
  EXPECT_EQ(res_get_data(e), nullptr);
  EXPECT_NE(strstr(res_error(), "grow.txt"), nullptr);
}

TEST_F(ResTable, PoolSizeComesFromA64BitFreeMemoryFigure) {
  EXPECT_EQ(res_pool_size_for(int64_t(5) << 32), RES_POOL_MAX);  // wraps to 1 GB in 32 bits
  EXPECT_EQ(res_pool_size_for(RES_POOL_RESERVE + 5000), 5000);
  EXPECT_EQ(res_pool_size_for(RES_POOL_RESERVE - 1), 0);
  put_text("text/a.txt", "a");
  EXPECT_EQ(res_init_from_free_memory(RES_POOL_RESERVE - 1), 0);
  EXPECT_EQ(g_res_pool, nullptr);
  ResourceEntry* e = res_load("text\\a.txt", RES_DATA_FILE);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->data, nullptr);
}

TEST_F(ResTable, AnExhaustedPoolLeavesTheEntryUnloaded) {
  ASSERT_EQ(res_init_from_free_memory(RES_POOL_RESERVE + 1000), 1000);
  put_text("text/small.txt", std::string(400, 's'));
  put_text("text/big.txt", std::string(700, 'b'));
  ResourceEntry* small = res_load("text\\small.txt", RES_DATA_FILE);
  ASSERT_NE(small->data, nullptr);
  EXPECT_EQ(g_res_pool_used, 416);  // 401 bytes rounded up to the block alignment
  ResourceEntry* big = res_load("text\\big.txt", RES_DATA_FILE);
  EXPECT_EQ(big->data, nullptr);
  EXPECT_EQ(g_res_pool_used, 416);
  EXPECT_FALSE(res_pool_fits(1000 - 416));
  EXPECT_TRUE(res_pool_fits(1000 - 416 - 16));
  EXPECT_EQ(res_pool_alloc(-1), nullptr);
}

TEST_F(ResTable, ReleaseReturnsTableAndPoolToTheMark) {
  std::vector<std::string> calls;
  static std::vector<std::string>* s_calls;
  s_calls = &calls;
  g_res_release_hooks.release_sounds = [] { s_calls->push_back("sounds"); };
  g_res_release_hooks.drop_symbols = [] { s_calls->push_back("symbols"); };
  put_text("text/start.txt", "start-up");
  put_text("text/late.txt", "declared at start-up, loaded in the level");
  put_text("text/level.txt", "level");
  ResourceEntry* start = res_load("text\\start.txt", RES_DATA_FILE);
  ResourceEntry* late = res_declare("text\\late.txt", RES_DATA_FILE);
  res_mark();
  uint8_t* mark = g_res_pool_next;
  int32_t used = g_res_pool_used;
  ResourceEntry* level = res_load("text\\level.txt", RES_DATA_FILE);
  ASSERT_NE(res_get_data(late), nullptr);
  ASSERT_NE(level->data, nullptr);
  res_release_to_mark();
  EXPECT_EQ((std::vector<std::string>{"sounds", "symbols"}), calls);
  EXPECT_EQ(g_res_count, 2);
  EXPECT_EQ(g_res_pool_next, mark);
  EXPECT_EQ(g_res_pool_used, used);
  EXPECT_STREQ(static_cast<const char*>(start->data), "start-up");
  EXPECT_EQ(late->data, nullptr);  // it pointed into the released bytes
  // The next new name takes the first entry after the mark and reuses the bytes.
  put_text("text/next.txt", "next");
  ResourceEntry* next = res_load("text\\next.txt", RES_DATA_FILE);
  EXPECT_EQ(next, level);
  EXPECT_EQ(next->data, mark);
  EXPECT_EQ(res_declare("text\\level.txt", RES_DATA_FILE), &g_res_table[3]);
}

TEST_F(ResTable, TheLevelsEntriesOfAKindAreWalkedInTableOrder) {
  res_declare("text\\start.txt", RES_DATA_FILE);
  res_mark();
  EXPECT_EQ(res_level_next(RES_DATA_FILE, nullptr), nullptr) << "a start-up entry is not the level's";
  ResourceEntry* a = res_declare("text\\a.txt", RES_DATA_FILE);
  res_declare("text\\a.tab", RES_TABLE_64K);
  ResourceEntry* b = res_declare("text\\b.txt", RES_DATA_FILE);
  EXPECT_EQ(res_level_next(RES_DATA_FILE, nullptr), a);
  EXPECT_EQ(res_level_next(RES_DATA_FILE, a), b) << "past the entry of another kind";
  EXPECT_EQ(res_level_next(RES_DATA_FILE, b), nullptr);
  EXPECT_EQ(res_level_next(RES_DATA_FILE, &g_res_table[0]), a) << "from a start-up entry: the level's first";
  EXPECT_EQ(res_level_next(RES_LWO_MAP, nullptr), nullptr);
}

TEST_F(ResTable, AFullScreenPictureIsReadAgainOnlyWhenAnotherTookTheBuffer) {
  put_pcx("screens/a.pcx", 64, 48, 10);
  put_pcx("screens/b.pcx", 32, 16, 90);
  ResourceEntry* a = res_load("screens\\a.pcx", RES_SCREEN_PICTURE);
  ASSERT_NE(a->data, nullptr) << res_error();
  const Picture* pa = static_cast<const Picture*>(a->data);
  EXPECT_EQ(pa->pixels, g_screen_picture_pixels);
  EXPECT_EQ(pa->width, 64);
  EXPECT_EQ(g_screen_picture_pixels[0], 10);
  EXPECT_EQ(a->reload, 255);
  // The same picture again: the file is not read (changing it shows nothing).
  put_pcx("screens/a.pcx", 64, 48, 20);
  EXPECT_EQ(res_get_data(a), pa);
  EXPECT_EQ(g_screen_picture_pixels[0], 10);
  // Another picture takes the buffer; the first is read again on its next use.
  ResourceEntry* b = res_load("screens\\b.pcx", RES_SCREEN_PICTURE);
  ASSERT_NE(b->data, nullptr);
  EXPECT_EQ(g_screen_picture_pixels[0], 90);
  EXPECT_EQ(static_cast<const Picture*>(b->data)->width, 32);
  EXPECT_EQ(res_get_data(a), pa);
  EXPECT_EQ(g_screen_picture_pixels[0], 20);
  EXPECT_EQ(pa->width, 64);
  EXPECT_STREQ(g_screen_picture_name, "screens\\a.pcx");
}

TEST_F(ResTable, KindsWithoutFilesAndKindsNotBuiltYet) {
  ResourceEntry* empty = res_load("grab", RES_EMPTY_PICTURE);
  ASSERT_NE(empty->data, nullptr);
  Picture zero = {};
  EXPECT_EQ(memcmp(empty->data, &zero, sizeof zero), 0);
  EXPECT_EQ(res_load("movies\\intro.smk", RES_PLACEHOLDER)->data, nullptr);
  // A sound whose module is not built: refused cleanly, with a message.
  put_text("sounds/beep.wav", "RIFF");
  ResourceEntry* sound = res_load("sounds\\beep.wav", RES_SOUND);
  EXPECT_EQ(sound->data, nullptr);
  EXPECT_NE(strstr(res_error(), "cannot be loaded yet"), nullptr);
  // Once a module registers the kind, it loads.
  put_text("models/cube.obj", "cube");
  ResourceEntry* model = res_declare("models\\cube.obj", RES_MODEL);
  static int s_model;
  ASSERT_TRUE(res_register_loader(RES_MODEL, nullptr, [](const char*, void* block, int32_t, int32_t*) -> void* {
    return block ? block : &s_model;
  }));
  EXPECT_EQ(res_get_data(model), &s_model);
  EXPECT_EQ(model->keep, 255);
  EXPECT_FALSE(res_register_loader(13, nullptr, nullptr));
}

TEST_F(ResTable, Tables64KRoundTripAndAShortFileIsRefused) {
  std::vector<uint8_t> table(RES_TABLE_64K_SIZE);
  for (size_t i = 0; i < table.size(); i++) table[i] = (uint8_t)(i * 7 + (i >> 8));
  std::filesystem::create_directories("Tabs");
  ASSERT_TRUE(res_save_table64k("Tabs\\colour.tab", table.data()));
  ResourceEntry* e = res_load("tabs\\COLOUR.tab", RES_TABLE_64K);
  ASSERT_NE(e->data, nullptr);
  EXPECT_EQ(memcmp(e->data, table.data(), table.size()), 0);
  put_file("tabs/short.tab", Bytes(100, 1));
  EXPECT_EQ(res_load("tabs\\short.tab", RES_TABLE_64K)->data, nullptr);
  EXPECT_NE(strstr(res_error(), "short.tab"), nullptr);
}

TEST_F(ResTable, BlocksForgetAndKeep) {
  ResourceEntry* block = res_alloc_block(1, 40);
  ASSERT_NE(block, nullptr);
  ASSERT_NE(block->data, nullptr);
  EXPECT_EQ(block->type, RES_BLOCK);
  EXPECT_EQ(block->keep, 255);
  EXPECT_EQ(memcmp(block->data, Bytes(40, 0).data(), 40), 0);
  ResourceEntry* named = res_declare(block->name, RES_DATA_FILE);
  EXPECT_NE(named, block);  // never found by name
  EXPECT_EQ(res_alloc_block(1, RES_POOL_MAX), nullptr);
  ResourceEntry* sound = res_declare("s.wav", RES_SOUND);
  ResourceEntry* model = res_declare("m.lwo", RES_LWO_MODEL);
  sound->data = model->data = named->data = block->data;
  res_forget_data(sound);
  res_forget_data(model);
  res_forget_data(named);
  EXPECT_NE(sound->data, nullptr);
  EXPECT_NE(model->data, nullptr);
  EXPECT_EQ(named->data, nullptr);
  res_unkeep(block);
  EXPECT_EQ(block->keep, 0);
  res_keep(block);
  EXPECT_EQ(block->keep, 255);
}

TEST_F(ResTable, AFullTableOffersNoEntryPastItsEnd) {
  for (int i = 0; i < RES_TABLE_SIZE; i++) {
    ASSERT_NE(res_declare(("n" + std::to_string(i)).c_str(), RES_PLACEHOLDER), nullptr) << i;
  }
  EXPECT_EQ(res_declare("one more", RES_PLACEHOLDER), nullptr);
  EXPECT_EQ(res_alloc_block(1, 4), nullptr);
  EXPECT_EQ(res_declare("n7", RES_PLACEHOLDER), &g_res_table[7]);
  EXPECT_EQ(g_res_count, RES_TABLE_SIZE);
}

}  // namespace
