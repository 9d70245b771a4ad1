// The configuration store: values from injected profile, registry and environment
// sources in their order, the host's defaults, the store's growth and removal, bounded
// queries, named loads, refused driver names, and the default host's profile file.
#include <string>

#include "tests/r3d_core/test_r3d_core_util.h"
#include "tests/support/support.h"

using r3d_test::Fatal;
using r3d_test::R3dCoreTest;
using r3d_test::sources;

namespace {

// The local buffer holds 512 bytes, so `size` must stay between 1 and 512. The zero-size case
// calls r3d_config_query directly instead, since nothing would end the text here.
std::string query(int32_t key, size_t size = 256) {
  char out[512];
  EXPECT_EQ(r3d_config_query(key, out, size), R3D_OK);
  return out;
}

// Begins again after setting the sources.
class ConfigTest : public R3dCoreTest {
 protected:
  // The fixture has already begun the core with empty maps, so a test fills the maps first and
  // then calls this to have them read by a new begin. The handler is installed before that begin,
  // so warnings raised while the values are read land in warnings().
  void restart() {
    r3d_res_end();
    r3d_err_handler_set(&r3d_test::g_test_handler);
    ASSERT_EQ(r3d_res_begin(), R3D_OK);
  }
  // These prefixes rebuild the map keys that map_profile and map_registry join with bars, so a
  // test only appends the value's name.
  const std::string profile = std::string(g_r3d_config_profile) + "|";
  const std::string registry = std::string(g_r3d_config_registry_root) + "|" + g_r3d_config_registry_key + "|";
};

// With every map empty the queries still return R3D_OK: the two driver lists read as empty text,
// not as missing keys.
TEST_F(ConfigTest, DefaultsWhenNoSourceHasAValue) {
  EXPECT_EQ(query(R3D_TAG_DEFAULT_DEVICE), "soft,w=320");  // the host's default setup
  EXPECT_EQ(query(R3D_TAG_STARTUP_VALUE), g_r3d_config_startup_default);
  EXPECT_EQ(query(R3D_TAG_DRIVER_LIST), "");
  EXPECT_EQ(query(R3D_TAG_DRIVER_ALTERNATIVES), "");
}

TEST_F(ConfigTest, FirstSourceWinsAndLaterNamesReplace) {
  // The same name sits in two sources here: the profile beats the environment for the device, and
  // the registry beats it for the startup value.
  sources().profile[profile + "R3D_DEVICE"] = "fromprofile";
  sources().environment["R3D_DEVICE"] = "fromenv";
  sources().registry[registry + "R3D_STARTUP"] = "fromregistry";
  sources().environment["R3D_STARTUP"] = "envstartup";
  // Two names for one key within a single source: R3D_DRIVER_LIST is read after R3D_DRIVERS, so
  // "first" is replaced.
  sources().environment["R3D_DRIVERS"] = "first";
  sources().environment["R3D_DRIVER_LIST"] = "second;third:arg";
  sources().environment["R3D_DRIVER_ALTERNATIVES"] = "soft,w=640";
  restart();
  EXPECT_EQ(query(R3D_TAG_DEFAULT_DEVICE), "fromprofile");
  EXPECT_EQ(query(R3D_TAG_STARTUP_VALUE), "fromregistry");
  EXPECT_EQ(query(R3D_TAG_DRIVER_LIST), "second;third:arg");
  EXPECT_EQ(query(R3D_TAG_DRIVER_ALTERNATIVES), "soft,w=640");
}

TEST_F(ConfigTest, DriverNamesFromOutsideMustBePlainModuleNames) {
  // One bad name refuses the whole value, so the driver list ends up empty rather than holding
  // just "soft".
  sources().environment["R3D_DRIVERS"] = "soft;../../tmp/evil";
  sources().environment["R3D_DEVICE"] = "/usr/lib/x.so,w=1";
  sources().profile[profile + "R3D_ALTERNATIVES"] = "soft,w=1;dir\\mod,x";
  sources().environment["R3D_ALTERNATIVES"] = "soft , w=2 ; hard.v2,";
  restart();
  EXPECT_EQ(query(R3D_TAG_DRIVER_LIST), "");
  EXPECT_EQ(query(R3D_TAG_DEFAULT_DEVICE), "soft,w=320");
  EXPECT_EQ(query(R3D_TAG_DRIVER_ALTERNATIVES), "soft , w=2 ; hard.v2,");  // the refused profile value fell through
  // One warning for each refused value, not for each bad name: the environment's driver list, its
  // device and the profile's alternatives.
  EXPECT_EQ(r3d_test::warnings().size(), 3u);

  struct Case {
    const char* name;
    int ok;
  };
  // A dot is accepted inside a name but not at its start or doubled; separators, colons, stars,
  // spaces and the empty name are refused.
  const Case cases[] = {{"soft", 1}, {"soft-2.x", 1}, {"", 0},  {".hidden", 0},         {"a..b", 0}, {"a/b", 0},
                        {"a\\b", 0}, {"c:x", 0},      {"*", 0}, {"name with space", 0}, {"x.so", 1}, {"_u", 1}};
  for (const Case& c : cases) EXPECT_EQ(r3d_module_name_ok(c.name), c.ok) << c.name;
  // A device setup may name a star or nothing at all, though r3d_module_name_ok refuses both as
  // module names. A driver list accepts an empty item but not a star.
  EXPECT_EQ(r3d_config_value_names_ok(R3D_TAG_DEFAULT_DEVICE, " * ,w=640"), 1);
  EXPECT_EQ(r3d_config_value_names_ok(R3D_TAG_DEFAULT_DEVICE, ",w=640"), 1);
  EXPECT_EQ(r3d_config_value_names_ok(R3D_TAG_DRIVER_LIST, "a;;b:../x"), 1);  // the argument is not a name
  EXPECT_EQ(r3d_config_value_names_ok(R3D_TAG_DRIVER_LIST, "a;*"), 0);
  // The startup value holds no driver names, so a path passes unchecked.
  EXPECT_EQ(r3d_config_value_names_ok(R3D_TAG_STARTUP_VALUE, "/any/path"), 1);

  // The host program's own settings are not outside input.
  EXPECT_EQ(r3d_config_value_set(R3D_TAG_DRIVER_LIST, "custom"), R3D_OK);
  EXPECT_EQ(query(R3D_TAG_DRIVER_LIST), "custom");
}

TEST_F(ConfigTest, InvalidKeysAndTextsAreReported) {
  char out[8];
  // The width tag is a valid tag but not a configuration key. These misuses reach the fatal
  // handler, which throws Fatal, instead of returning an error code.
  EXPECT_THROW(r3d_config_query(R3D_TAG_WIDTH, out, sizeof out), Fatal);
  EXPECT_THROW(r3d_config_value_set(R3D_TAG_WIDTH, "x"), Fatal);
  EXPECT_THROW(r3d_config_value_set(R3D_TAG_DRIVER_LIST, nullptr), Fatal);
  EXPECT_THROW(r3d_config_load(5, nullptr, nullptr), Fatal);
}

TEST_F(ConfigTest, QueryIsBoundedByItsSize) {
  const std::string value(300, 'v');
  ASSERT_EQ(r3d_config_value_set(R3D_TAG_STARTUP_VALUE, value.c_str()), R3D_OK);
  // A cut value still returns R3D_OK: 256 bytes hold 255 characters and the terminator, so a
  // caller cannot tell from the result that 45 characters were dropped.
  EXPECT_EQ(query(R3D_TAG_STARTUP_VALUE, 256), std::string(255, 'v'));
  EXPECT_EQ(query(R3D_TAG_STARTUP_VALUE, 512), value);
  char untouched[2] = {'x', 'y'};
  // With size 0 not even a terminator may be written, so the first byte must keep its 'x'.
  EXPECT_EQ(r3d_config_query(R3D_TAG_STARTUP_VALUE, untouched, 0), R3D_OK);
  EXPECT_EQ(untouched[0], 'x');
}

TEST_F(ConfigTest, LoadFromANamedProfileStopsAtTheFirstMissingName) {
  sources().profile["mine|Startup"] = "s";
  sources().profile["mine|Drivers"] = "d1";
  // The load reports a missing name but does not undo its work: the values read before it, "s" and
  // "d1", are already in the store.
  EXPECT_EQ(r3d_config_load(R3D_TAG_CONFIG_PROFILE, nullptr, "mine"), R3D_ERR_NOT_FOUND);
  EXPECT_EQ(query(R3D_TAG_STARTUP_VALUE), "s");
  EXPECT_EQ(query(R3D_TAG_DRIVER_LIST), "d1");
  // Now each name the load asks for is present, so it runs to the end. Device and Setup both feed
  // the default device key.
  sources().profile["mine|Alternatives"] = "a,x";
  sources().profile["mine|Device"] = "dev";
  sources().profile["mine|Setup"] = "setup";
  EXPECT_EQ(r3d_config_load(R3D_TAG_CONFIG_PROFILE, nullptr, "mine"), R3D_OK);
  EXPECT_EQ(query(R3D_TAG_DEFAULT_DEVICE), "setup");  // the later name replaces the earlier
  EXPECT_EQ(query(R3D_TAG_DRIVER_ALTERNATIVES), "a,x");
}

TEST_F(ConfigTest, LoadFromARegistryKeySetsWhatItFinds) {
  sources().registry["root|key|DriverList"] = "reg";
  // Only one name exists under this key and the load still succeeds; unlike a profile load,
  // missing names are skipped and their keys keep the values they had.
  EXPECT_EQ(r3d_config_load(R3D_TAG_CONFIG_REGISTRY, "root", "key"), R3D_OK);
  EXPECT_EQ(query(R3D_TAG_DRIVER_LIST), "reg");
  EXPECT_EQ(query(R3D_TAG_DEFAULT_DEVICE), "soft,w=320");
  // A key that does not open is what makes a registry load fail.
  sources().registry_opens = false;
  EXPECT_EQ(r3d_config_load(R3D_TAG_CONFIG_REGISTRY, "root", "key"), R3D_ERR_NOT_FOUND);
}

TEST_F(ConfigTest, StoreGrowsByTenAndKeepsOrderOnRemoval) {
  ConfigStore* store = r3d_config_store_new();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->capacity, 10);
  // The elements are never read or set; only their addresses serve as distinct values to store and
  // compare.
  int values[11];
  for (int i = 0; i < 11; i++) ASSERT_EQ(r3d_config_store_set(store, 1000 + i, &values[i]), R3D_OK);
  // Ten entries fill the first block, so the eleventh set adds another ten and must carry the
  // existing entries over.
  EXPECT_EQ(store->capacity, 20);
  EXPECT_EQ(store->count, 11);
  for (int i = 0; i < 11; i++) {
    const void* v = nullptr;
    ASSERT_EQ(r3d_config_store_get(store, 1000 + i, &v), R3D_OK);
    EXPECT_EQ(v, &values[i]);  // not a text key: the pointer itself
  }
  // Setting a key that is already present replaces its value in place, so the count stays at 11.
  EXPECT_EQ(r3d_config_store_set(store, 1003, &values[0]), R3D_OK);
  EXPECT_EQ(store->count, 11);
  r3d_res_free(store);

  store = r3d_config_store_new();
  r3d_config_store_set(store, R3D_TAG_DRIVER_LIST, "one");
  r3d_config_store_set(store, 7, &values[1]);
  r3d_config_store_set(store, R3D_TAG_DEFAULT_DEVICE, "three");
  // Removing the first entry moves the later ones down, so key 7 goes from index 1 to 0 and the
  // device key from 2 to 1, with its text still intact.
  EXPECT_EQ(r3d_config_store_remove(store, R3D_TAG_DRIVER_LIST), R3D_OK);
  EXPECT_EQ(store->count, 2);
  EXPECT_EQ(store->entries[0].key, 7);
  EXPECT_EQ(store->entries[1].key, int32_t(R3D_TAG_DEFAULT_DEVICE));
  EXPECT_STREQ(static_cast<const char*>(store->entries[1].value), "three");
  EXPECT_EQ(r3d_config_store_remove(store, R3D_TAG_DRIVER_LIST), R3D_ERR_NOT_FOUND);
  const void* v = nullptr;
  EXPECT_EQ(r3d_config_store_get(store, 99, &v), R3D_ERR_NOT_FOUND);

  // A text value is the store's own copy, replaced and freed with its entry.
  char text[] = "mutable";
  r3d_config_store_set(store, R3D_TAG_DRIVER_ALTERNATIVES, text);
  text[0] = 'M';
  r3d_config_store_get(store, R3D_TAG_DRIVER_ALTERNATIVES, &v);
  EXPECT_STREQ(static_cast<const char*>(v), "mutable");
  // The total takes in the text copies held under the store, so an old copy left behind by the
  // next set would show as a larger number.
  const size_t before = r3d_res_size_total(store);
  r3d_config_store_set(store, R3D_TAG_DRIVER_ALTERNATIVES, "other");
  EXPECT_EQ(r3d_res_size_total(store), before);  // the old copy went
  r3d_res_free(store);
}

// This runs without the fixture, because the fixture would install the map host in place of the
// default one; it therefore does its own setup, begin and end.
TEST(R3dHostProfile, DefaultHostReadsAnIniStyleFile) {
  // The file sets traps: the wanted name first under another section, a section and name in
  // different case, padding around the value, an empty value, and a line of over 600 characters
  // before the last entry.
  const std::string path = test_write_file("r3d/profile.ini",
                                           "; settings\n"
                                           "[other]\n"
                                           "R3D_DEVICE = wrong\n"
                                           "[R3D 1.3.0]\n"
                                           "  r3d_device = soft , w=640  \n"
                                           "# comment\n"
                                           "Empty=\n" +
                                               std::string(600, 'x') + "=long line\n" + "after=yes\n");
  char out[32];
  EXPECT_EQ(r3d_host_profile_read(path.c_str(), "r3d 1.3.0", "R3D_DEVICE", out, sizeof out), 1);
  EXPECT_STREQ(out, "soft , w=640");
  // A name with an empty value counts as found and returns 1, which keeps it distinct from a
  // missing name, which returns 0.
  EXPECT_EQ(r3d_host_profile_read(path.c_str(), "r3d 1.3.0", "empty", out, sizeof out), 1);
  EXPECT_STREQ(out, "");
  // The overlong line must neither end the reading nor swallow the entry after it.
  EXPECT_EQ(r3d_host_profile_read(path.c_str(), "r3d 1.3.0", "after", out, sizeof out), 1);
  EXPECT_EQ(r3d_host_profile_read(path.c_str(), "r3d 1.3.0", "missing", out, sizeof out), 0);
  EXPECT_EQ(r3d_host_profile_read(path.c_str(), "nosection", "R3D_DEVICE", out, sizeof out), 0);
  EXPECT_EQ(r3d_host_profile_read("/no/such.ini", "r3d 1.3.0", "R3D_DEVICE", out, sizeof out), 0);
  // Five bytes hold "soft" and the terminator; a cut value still counts as found.
  char tiny[5];
  EXPECT_EQ(r3d_host_profile_read(path.c_str(), "r3d 1.3.0", "R3D_DEVICE", tiny, sizeof tiny), 1);
  EXPECT_STREQ(tiny, "soft");

  // The default host reads it as the library's profile file, and its environment.
  r3d_host_profile_file_set(path.c_str());
  // Passing null selects the default host. This has to come before the begin, which reads the
  // sources.
  r3d_host_ops_set(nullptr);
  r3d_err_handler_set(&r3d_test::g_test_handler);
  setenv("R3D_STARTUP", "from the environment", 1);
  ASSERT_EQ(r3d_res_begin(), R3D_OK);
  EXPECT_EQ(query(R3D_TAG_DEFAULT_DEVICE), "soft , w=640");
  EXPECT_EQ(query(R3D_TAG_STARTUP_VALUE), "from the environment");
  EXPECT_EQ(r3d_res_end(), R3D_OK);
  // The variable and the profile file name belong to the whole process, so both are put back to
  // keep them out of later tests.
  unsetenv("R3D_STARTUP");
  r3d_host_profile_file_set("r3d.ini");
}

}  // namespace
