// Drivers, devices and services through the recording mock driver: the driver table, the
// configured driver list, device begin from a setup string and tags, and the fall-back
// order of the service lookups.
#include <string>
#include <vector>

#include "tests/r3d_core/mock_driver.h"

using r3d_mock::CoreTest;
using r3d_mock::DeviceLayout;
using r3d_test::Fatal;

namespace {

using Lines = std::vector<std::string>;

class DriverTest : public CoreTest {};

// What entry_from_test returns as its device; null plays an entry function that yields none.
DriverObject* s_added = nullptr;
DriverObject* entry_from_test(const char* args) {
  r3d_mock::log().push_back(std::string("test entry ") + (args ? args : "-"));
  return s_added;
}

}  // namespace

TEST_F(DriverTest, TableGrowsByStepsAndReusesFreedSlots) {
  r3d_mock::add_image({.name = "dev"});
  std::vector<DriverObject*> devices;
  for (int i = 0; i < 17; i++) {
    DriverObject* d = nullptr;
    ASSERT_EQ(r3d_driver_load(&d, "dev", nullptr), R3D_OK);
    devices.push_back(d);
    // Sixteen devices exactly fill the first step; the seventeenth load, at i == 16, makes the
    // table grow to 32.
    if (i == 15) {
      EXPECT_EQ(g_r3d_driver_capacity, 16);
    }
  }
  EXPECT_EQ(g_r3d_driver_capacity, 32);
  // Growth must keep each device at its old index.
  for (int i = 0; i < 17; i++) EXPECT_EQ(g_r3d_drivers[i].device, devices[size_t(i)]) << i;
  int32_t count = 0;
  // Names match without regard to case, and a pattern such as "d*" works too.
  EXPECT_EQ(r3d_driver_count(&count, "DEV"), R3D_OK);
  EXPECT_EQ(count, 17);
  DriverObject* some[20];
  // Room for 5 of 17 matches is reported as an error rather than passed off as a full answer.
  EXPECT_EQ(r3d_driver_find_many(some, &count, 5, "dev"), R3D_ERR_BUFFER_SMALL);
  EXPECT_EQ(r3d_driver_find_many(some, &count, 20, "d*"), R3D_OK);
  EXPECT_EQ(count, 17);

  // Removal leaves an empty slot instead of moving the later devices down, so code that walks the
  // table must expect null devices. The next load takes the first hole, here slot 3, before using
  // a new one.
  EXPECT_EQ(r3d_driver_remove(devices[3]), R3D_OK);
  EXPECT_EQ(g_r3d_drivers[3].device, nullptr);
  EXPECT_EQ(r3d_driver_remove(devices[3]), R3D_ERR_NOT_FOUND);
  DriverObject* again = nullptr;
  ASSERT_EQ(r3d_driver_load(&again, "dev", nullptr), R3D_OK);
  EXPECT_EQ(g_r3d_drivers[3].device, again);

  // A device from an entry function alone; one that gives no device is 4098.
  s_added = nullptr;
  DriverObject* none = nullptr;
  EXPECT_EQ(r3d_driver_add_entry(&none, entry_from_test, "x"), R3D_ERR_NOT_FOUND);
  EXPECT_EQ(r3d_driver_load(&none, "no_such_driver", nullptr), R3D_ERR_NOT_FOUND);
  // An unknown name is an ordinary not-found result, but a null name is a misuse and goes to the
  // fatal handler.
  EXPECT_THROW(r3d_driver_load(&none, nullptr, nullptr), Fatal);
}

TEST_F(DriverTest, ConfiguredDriverListIsLoadedOnceByTheFirstLookup) {
  r3d_mock::add_image({.name = "alpha"});
  r3d_mock::add_image({.name = "beta"});
  // Spaces around a name are dropped, the text after the colon becomes the entry's argument, the
  // empty item is skipped, and a driver that cannot be loaded does not stop the list or fail the
  // lookup. That leaves two devices out of four items.
  ASSERT_EQ(r3d_config_value_set(R3D_TAG_DRIVER_LIST, " alpha ;beta:fast,1;;missing"), R3D_OK);
  // Setting the value loads nothing; the list waits for the first lookup.
  EXPECT_TRUE(r3d_mock::log().empty());
  int32_t count = 0;
  // This count triggers the load, so it already sees both devices.
  r3d_driver_count(&count, nullptr);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(r3d_mock::log(), (Lines{"entry alpha args=-", "entry beta args=fast,1"}));
  r3d_driver_count(&count, nullptr);
  DriverObject* d = nullptr;
  EXPECT_EQ(r3d_driver_find_loaded(&d, "beta"), R3D_OK);
  EXPECT_EQ(r3d_mock::log().size(), 2u);  // not read again

  // An empty list still counts as loaded.
  r3d_driver_remove_all();
  // The reset lets the next lookup read the configured list afresh, so the empty value set below
  // is what it finds.
  r3d_driver_list_reset();
  ASSERT_EQ(r3d_config_value_set(R3D_TAG_DRIVER_LIST, ""), R3D_OK);
  r3d_driver_count(&count, nullptr);
  EXPECT_EQ(count, 0);
  // The flag records that the list was handled, not that it gave a driver; otherwise an empty list
  // would be read again at each lookup.
  EXPECT_EQ(g_r3d_drivers_listed, 1);
}

TEST_F(DriverTest, DeviceBeginFromSetupTextAndTags) {
  r3d_mock::add_image({.name = "soft", .output = "output_soft_f"});
  PixelBuffer* screen = nullptr;
  // The caller's height replaces the setup's; its type is appended.
  ASSERT_EQ(r3d_dev_begin(&screen, " soft , w=320,h=200", R3D_TAG_HEIGHT, 240, R3D_TAG_PIXEL_TYPE, 7, 0), R3D_OK);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(r3d_screen_current(), screen);
  EXPECT_EQ(screen->width, 320);
  EXPECT_EQ(screen->height, 240);
  EXPECT_EQ(screen->type, 7);
  // The driver is loaded on demand, then asked for its output service with the merged list, and
  // the service creates the screen from the same list. Tag 69 is the width from the text, 72 the
  // height with 200 replaced by 240, and 75 the type, which the text did not give and which
  // therefore comes last.
  EXPECT_EQ(r3d_mock::log(), (Lines{"entry soft args=-", "soft.find class=39 pattern=- list=69=320,72=240,75=7",
                                    "output_soft_f.create 69=320,72=240,75=7"}));

  // The screen's palette goes to its palette object.
  r3d_mock::log().clear();
  r3d_screen_palette_entry_set(3, 0x123456);
  // The palette object is not held by the caller: the screen is queried for tag 68 first, and the
  // entry is then set on the object it answers with.
  EXPECT_EQ(r3d_mock::log(), (Lines{"soft_screen.query 68", "soft_screen.palette.entry_set 3 123456"}));
  // Beginning a screen while one is current is fatal, which is why each later begin in this test
  // follows an r3d_screen_end.
  EXPECT_THROW(r3d_screen_begin("soft"), Fatal);
  r3d_screen_end();
  EXPECT_EQ(r3d_screen_current(), nullptr);

  // A star: the output service of any loaded driver; the options are still parsed.
  r3d_mock::log().clear();
  ASSERT_EQ(r3d_dev_begin_setup(&screen, "*,w=8"), R3D_OK);
  EXPECT_EQ(screen->width, 8);
  // The driver is still loaded from the first begin, so the log opens with the search and has no
  // entry line.
  EXPECT_EQ(r3d_mock::log()[0], "soft.find class=39 pattern=- list=69=8");
  // No options: the caller's list as it is; the default setup when no text is given.
  r3d_screen_end();
  // A tag list ends with a zero tag, so the second element is required.
  const TagValue list[] = {{R3D_TAG_WIDTH, 5}, {0, 0}};
  ASSERT_EQ(r3d_dev_begin_tagval(&screen, "soft", list), R3D_OK);
  EXPECT_EQ(screen->width, 5);
  r3d_screen_end();
  // With null as the text, the begin takes the configured default device, "soft,w=6".
  ASSERT_EQ(r3d_config_value_set(R3D_TAG_DEFAULT_DEVICE, "soft,w=6"), R3D_OK);
  ASSERT_EQ(r3d_dev_begin_tagval(&screen, nullptr, nullptr), R3D_OK);
  EXPECT_EQ(screen->width, 6);
}

TEST_F(DriverTest, DeviceBeginLoadsWithTheAlternativesArguments) {
  r3d_mock::add_image({.name = "fast", .output = "output_fast_f"});
  // The item is matched by its trimmed name without regard to case, so " FAST " serves "fast". The
  // rest after its first comma is handed over as it stands, which is why the logged argument keeps
  // its leading space.
  ASSERT_EQ(r3d_config_value_set(R3D_TAG_DRIVER_ALTERNATIVES, "other,x=1; FAST , mode=3"), R3D_OK);
  PixelBuffer* screen = nullptr;
  ASSERT_EQ(r3d_dev_begin_setup(&screen, "fast"), R3D_OK);
  EXPECT_EQ(r3d_mock::log()[0], "entry fast args= mode=3");
  // A driver that cannot be loaded gives an error code here, not a fatal report.
  EXPECT_EQ(r3d_dev_begin_setup(&screen, "nowhere,w=3"), R3D_ERR_NOT_FOUND);
  // A driver without an output service cannot begin a screen.
  r3d_mock::add_image({.name = "blind"});
  EXPECT_EQ(r3d_dev_begin_setup(&screen, "blind"), R3D_ERR_NOT_FOUND);
}

TEST_F(DriverTest, DeviceBeginTakesAtMost63Pairs) {
  r3d_mock::add_image({.name = "soft", .output = "output_soft_f"});
  std::vector<intptr_t> words;
  // Each pair is a tag followed by its value. Tags from 1000 up do not clash with the width's 69,
  // so the w=2 below adds a pair instead of replacing one.
  for (uint32_t i = 0; i < 63; i++) words.push_back(1000 + i), words.push_back(i);
  words.push_back(0);
  PixelBuffer* screen = nullptr;
  // The 63 pairs and the closing zero make 127 words; the count passed is 126, leaving out the
  // zero.
  EXPECT_EQ(r3d_dev_begin_words(&screen, "soft", words.data(), words.size() - 1), R3D_OK);
  r3d_screen_end();
  // Merged with one option, the 63 pairs need a 64th slot.
  EXPECT_THROW(r3d_dev_begin_words(&screen, "soft,w=2", words.data(), words.size() - 1), Fatal);
  // The new pair goes in before the closing zero, making 64 pairs. The limit thus holds for the
  // caller's own list even when the setup text has no options.
  words.insert(words.end() - 1, {2000, 1});
  EXPECT_THROW(r3d_dev_begin_words(&screen, "soft", words.data(), words.size() - 1), Fatal);
}

TEST_F(DriverTest, RendererServiceWithoutDestinationFollowsTheFallBackOrder) {
  // Service names decide the path: "rend_other" and "rx_soft" do not match renderer_*, so the
  // search has to fall through to the last driver. Only "other" is loaded beforehand; the other
  // two must be brought in by the lookup itself.
  r3d_mock::add_image({.name = "other", .renderer = "rend_other"});
  r3d_mock::add_image({.name = "soft_f", .renderer = "rx_soft"});
  r3d_mock::add_image({.name = "soft", .renderer = "renderer_soft_f", .geometry = "geometry_soft_f"});
  DriverObject* d = nullptr;
  ASSERT_EQ(r3d_driver_load(&d, "other", nullptr), R3D_OK);
  r3d_mock::log().clear();
  DriverObject* service = nullptr;
  ASSERT_EQ(r3d_renderer_service_find(&service, nullptr, R3D_SCALAR_FLOAT), R3D_OK);
  EXPECT_STREQ(r3d_obj_identifier(service), "renderer_soft_f");
  // After each load the whole table is searched again, not just the new driver: with the typed
  // pattern once soft_f is in, with the default pattern once soft is in. The search stops at the
  // first match.
  EXPECT_EQ(r3d_mock::log(), (Lines{
                                 "other.find class=42 pattern=renderer_*_f",  // every loaded driver, typed
                                 "other.find class=42 pattern=renderer_*",    // then by the default pattern
                                 "entry soft_f args=-",                       // the typed driver
                                 "other.find class=42 pattern=renderer_*_f",
                                 "soft_f.find class=42 pattern=renderer_*_f",
                                 "entry soft args=-",  // the default driver
                                 "other.find class=42 pattern=renderer_*",
                                 "soft_f.find class=42 pattern=renderer_*",
                                 "soft.find class=42 pattern=renderer_*",
                             }));
  // The renderer starts with no destination: its service gets an empty list.
  r3d_mock::log().clear();
  DriverObject* renderer = r3d_mock::renderer_new(service, nullptr);
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(r3d_mock::log(), (Lines{"renderer_soft_f.create -"}));

  // Its geometry service: the renderer's children, then its service's.
  r3d_mock::log().clear();
  DriverObject* geometry = nullptr;
  // No service is passed, so after its own children the renderer is queried for tag 108 to learn
  // its service, and that service's children are searched next.
  ASSERT_EQ(r3d_device_service_find(&geometry, renderer, nullptr, R3D_SCALAR_FLOAT, R3D_TAG_CLASS_GEOMETRY_SERVICE),
            R3D_OK);
  EXPECT_STREQ(r3d_obj_identifier(geometry), "geometry_soft_f");
  EXPECT_EQ(r3d_mock::log(), (Lines{"renderer.find class=49 pattern=-", "renderer.query 108",
                                    "renderer_soft_f.find class=49 pattern=-"}));

  // A primitive service nobody has: every fall-back step, then 4098.
  r3d_mock::log().clear();
  DriverObject* primitive = nullptr;
  // This time the service is passed in, so the log has no query for tag 108.
  EXPECT_EQ(r3d_device_service_find(&primitive, renderer, service, R3D_SCALAR_FLOAT, R3D_TAG_CLASS_PRIMITIVE_SERVICE),
            R3D_ERR_NOT_FOUND);
  // After the renderer and its service come four rounds over the three drivers: typed and default
  // pattern, then both again. The repeats are the steps that would follow loading soft_f and soft;
  // as both are already in the table, no entry lines appear and the same drivers are asked twice.
  EXPECT_EQ(r3d_mock::log(), (Lines{
                                 "renderer.find class=50 pattern=-",
                                 "renderer_soft_f.find class=50 pattern=-",
                                 "other.find class=50 pattern=*_f",
                                 "soft_f.find class=50 pattern=*_f",
                                 "soft.find class=50 pattern=*_f",
                                 "other.find class=50 pattern=*",
                                 "soft_f.find class=50 pattern=*",
                                 "soft.find class=50 pattern=*",
                                 "other.find class=50 pattern=*_f",
                                 "soft_f.find class=50 pattern=*_f",
                                 "soft.find class=50 pattern=*_f",
                                 "other.find class=50 pattern=*",
                                 "soft_f.find class=50 pattern=*",
                                 "soft.find class=50 pattern=*",
                             }));
  r3d_obj_free(renderer);
}

TEST_F(DriverTest, UntypedRendererLookupUsesTheDefaultPatternOnly) {
  r3d_mock::add_image({.name = "soft", .renderer = "renderer_soft_x"});
  DriverObject* service = nullptr;
  // A scalar type of 0 leaves out the typed steps altogether: neither a typed pattern nor a typed
  // driver is tried. The table starts empty, so the first thing logged is the load of the default
  // driver.
  ASSERT_EQ(r3d_renderer_service_find(&service, nullptr, 0), R3D_OK);
  EXPECT_EQ(r3d_mock::log(), (Lines{"entry soft args=-", "soft.find class=42 pattern=renderer_*"}));
  // In fixed mode the typed pattern ends in x.
  r3d_mock::log().clear();
  // The driver is loaded by now and renderer_soft_x matches the first typed pattern, so one search
  // is enough.
  ASSERT_EQ(r3d_renderer_service_find(&service, nullptr, R3D_SCALAR_FIXED), R3D_OK);
  EXPECT_EQ(r3d_mock::log(), (Lines{"soft.find class=42 pattern=renderer_*_x"}));
}

TEST_F(DriverTest, RendererServiceFromTheDestinationFirst) {
  r3d_mock::add_image({.name = "soft", .output = "output_soft_f", .renderer = "renderer_soft_f"});
  DriverObject* d = nullptr;
  ASSERT_EQ(r3d_driver_load(&d, "soft", nullptr), R3D_OK);
  r3d_mock::Object* device = r3d_mock::device("soft");
  ASSERT_NE(device, nullptr);
  DriverObject* own = nullptr;
  // The service is fetched straight from the driver so that the lookups below can be compared with
  // this very object.
  ASSERT_EQ(r3d_obj_find(d, &own, R3D_TAG_CLASS_RENDERER_SERVICE, nullptr, nullptr), R3D_OK);
  PixelBuffer* screen = r3d_mock::screen_new(device, R3D_PIXEL_INDEX8, 4, 4, "screen");
  // The screen answers tag 108 itself, which ends the lookup before any driver is searched.
  r3d_mock::screen_answers(screen, own, nullptr);
  r3d_mock::log().clear();
  DriverObject* service = nullptr;
  ASSERT_EQ(r3d_renderer_service_find(&service, screen, R3D_SCALAR_FLOAT), R3D_OK);
  EXPECT_EQ(service, own);
  EXPECT_EQ(r3d_mock::log(), (Lines{"screen.query 108"}));

  // Through the related object (asked for tag 108 in turn).
  DriverObject* renderer = r3d_mock::renderer_new(own, nullptr);
  // Now the screen has no answer for tag 108 but gives the renderer for tag 95. The renderer's own
  // answer to 108 leads back to the same service, in three queries and still with no driver
  // search.
  r3d_mock::screen_answers(screen, nullptr, renderer);
  r3d_mock::log().clear();
  ASSERT_EQ(r3d_renderer_service_find(&service, screen, R3D_SCALAR_FLOAT), R3D_OK);
  EXPECT_EQ(service, own);
  EXPECT_EQ(r3d_mock::log(), (Lines{"screen.query 108", "screen.query 95", "renderer.query 108"}));

  // A memory destination answers neither: the drivers are searched.
  PixelBuffer* memory = r3d_pix_allocate(R3D_PIXEL_INDEX8, 4, 4, nullptr, 0);
  r3d_mock::log().clear();
  ASSERT_EQ(r3d_renderer_service_find(&service, memory, R3D_SCALAR_FLOAT), R3D_OK);
  // The log holds no query lines for the memory buffer; the lookup goes straight to the loaded
  // drivers and matches in the first typed round.
  EXPECT_EQ(r3d_mock::log(), (Lines{"soft.find class=42 pattern=renderer_*_f"}));
  r3d_obj_free(renderer);
  r3d_pix_free(screen);
}

TEST_F(DriverTest, OutputServiceLookupUsesItsOwnTagClassAndPatterns) {
  r3d_mock::add_image({.name = "soft"});
  DriverObject* d = nullptr;
  ASSERT_EQ(r3d_driver_load(&d, "soft", nullptr), R3D_OK);
  DriverObject* service = nullptr;
  EXPECT_EQ(r3d_output_service_find(&service, nullptr, R3D_SCALAR_FLOAT), R3D_ERR_NOT_FOUND);
  // No image is named soft_f, so loading the typed driver fails and the search that would follow
  // it is left out: one typed search in all. The default pattern runs in the first round and again
  // after the default driver step, which makes three searches of class 52.
  EXPECT_EQ(r3d_mock::log_with("pattern=output_*_f").size(), 1u);
  EXPECT_EQ(r3d_mock::log_with("class=52").size(), 3u);
}

TEST_F(DriverTest, ServiceFindManyGivesEachDeviceTheRoomLeft) {
  r3d_mock::add_image({.name = "a", .renderer = "renderer_a_f"});
  r3d_mock::add_image({.name = "b", .renderer = "renderer_b_f"});
  DriverObject* d = nullptr;
  r3d_driver_load(&d, "a", nullptr);
  r3d_driver_load(&d, "b", nullptr);
  r3d_mock::log().clear();
  DriverObject* out[4] = {};
  int32_t count = 0;
  EXPECT_EQ(r3d_driver_service_find_many(out, 1, &count, R3D_TAG_CLASS_RENDERER_SERVICE, "renderer_*", nullptr),
            R3D_ERR_BUFFER_SMALL);
  // The count is the number of matches, not the number written. The first device uses up the
  // single place, and the second is still asked with max=0 so that its match is counted. A caller
  // can size its array from this and call again, as the next call does with room for 4.
  EXPECT_EQ(count, 2);
  EXPECT_STREQ(r3d_obj_identifier(out[0]), "renderer_a_f");
  EXPECT_EQ(out[1], nullptr);  // nothing written past the room
  EXPECT_EQ(r3d_mock::log(),
            (Lines{"a.find_many max=1 class=42 pattern=renderer_*", "b.find_many max=0 class=42 pattern=renderer_*"}));
  EXPECT_EQ(r3d_driver_service_find_many(out, 4, &count, R3D_TAG_CLASS_RENDERER_SERVICE, "renderer_*", nullptr),
            R3D_OK);
  EXPECT_STREQ(r3d_obj_identifier(out[1]), "renderer_b_f");
  EXPECT_EQ(r3d_driver_service_count(&count, R3D_TAG_CLASS_RENDERER_SERVICE, nullptr, nullptr), R3D_OK);
  EXPECT_EQ(count, 2);
}

TEST_F(DriverTest, TheCoreEndRemovesEveryDriverAndTheScreen) {
  r3d_mock::add_image({.name = "soft", .output = "output_soft_f", .renderer = "renderer_soft_f"});
  PixelBuffer* screen = nullptr;
  ASSERT_EQ(r3d_dev_begin_setup(&screen, "soft"), R3D_OK);
  r3d_mock::log().clear();
  ASSERT_EQ(r3d_core_end(), R3D_OK);
  // The screen must go before the driver that made it, so its line comes first.
  EXPECT_EQ(r3d_mock::log(), (Lines{"soft_screen.free", "soft.free"}));
  EXPECT_EQ(r3d_screen_current(), nullptr);
}
