// Loadable images: the list with reference counts, built-in images, lookup by name and
// ordinal, the host loader on dlopen (limited to the driver folder), and the parser of
// Windows DLL files, which checks every offset and size and hands back no callable entry.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/r3d_core/test_r3d_core_util.h"
#include "tests/support/support.h"

using r3d_test::R3dCoreTest;

namespace {

void f0() {}
void f1() {}
void f2() {}
void f3() {}
void f4() {}
void f5() {}
const R3dProc s_functions[6] = {f0, f1, f2, f3, f4, f5};
const char* const s_names[3] = {"_abc", "def", "ghi"};
const uint16_t s_ordinals[3] = {4, 1, 2};

Image make_builtin(const char* name) {
  Image image{};
  image.identifier = name;
  image.kind = R3D_IMAGE_BUILTIN;
  image.ordinal_base = 1;
  image.function_count = 6;
  image.functions = s_functions;
  image.name_count = 3;
  image.names = s_names;
  image.name_ordinals = s_ordinals;
  return image;
}

class ImageTest : public R3dCoreTest {
 protected:
  void TearDown() override {
    r3d_host_driver_folder_set(nullptr);
    R3dCoreTest::TearDown();
  }
};

// ---- a small i386 DLL, built byte by byte ----

struct Pe {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(0x600, 0);
  void u16(size_t at, uint16_t v) {
    bytes[at] = uint8_t(v);
    bytes[at + 1] = uint8_t(v >> 8);
  }
  void u32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
  }
  void text(size_t at, const char* s) { std::memcpy(&bytes[at], s, std::strlen(s) + 1); }
};
// File offsets of the parts a test changes.
constexpr size_t PE_AT = 64, FILE_HEADER = PE_AT + 4, OPT = FILE_HEADER + 20, SECTION = OPT + 224;
constexpr size_t DATA = 0x200;  // file offset of the section (image offset 0x1000)
size_t at_rva(uint32_t rva) { return DATA + rva - 0x1000; }

Pe make_pe() {
  Pe pe;
  pe.bytes[0] = 'M';
  pe.bytes[1] = 'Z';
  pe.u32(60, PE_AT);
  pe.text(PE_AT, "PE");
  pe.u16(FILE_HEADER, 332);          // i386
  pe.u16(FILE_HEADER + 2, 1);        // one section
  pe.u16(FILE_HEADER + 16, 224);     // optional header size
  pe.u16(FILE_HEADER + 18, 0x2102);  // executable, 32-bit, DLL
  pe.u16(OPT, 0x10B);
  pe.u32(OPT + 28, 0x10000000);  // preferred base
  pe.u32(OPT + 32, 0x1000);      // section alignment
  pe.u32(OPT + 36, 0x200);
  pe.u32(OPT + 56, 0x2000);  // size of image
  pe.u32(OPT + 92, 16);
  pe.u32(OPT + 96, 0x1000), pe.u32(OPT + 100, 0x100);         // exports
  pe.u32(OPT + 104, 0x1100), pe.u32(OPT + 108, 0x40);         // imports
  pe.u32(OPT + 96 + 40, 0x1200), pe.u32(OPT + 100 + 40, 12);  // base relocations
  std::memcpy(&pe.bytes[SECTION], ".data\0\0\0", 8);
  pe.u32(SECTION + 8, 0x1000);   // virtual size
  pe.u32(SECTION + 12, 0x1000);  // virtual address
  pe.u32(SECTION + 16, 0x400);   // raw size
  pe.u32(SECTION + 20, DATA);    // raw offset
  // The export directory: names out of order, so that the parser must sort them.
  const size_t e = at_rva(0x1000);
  pe.u32(e + 12, 0x1080);
  pe.u32(e + 16, 1);  // ordinal base
  pe.u32(e + 20, 6);
  pe.u32(e + 24, 3);
  pe.u32(e + 28, 0x1040);
  pe.u32(e + 32, 0x1060);
  pe.u32(e + 36, 0x1070);
  for (uint32_t i = 0; i < 6; i++) pe.u32(at_rva(0x1040) + 4 * i, 0x1500 + i);
  const uint32_t name_rvas[3] = {0x10A0, 0x1090, 0x10B0};
  const uint16_t ordinals[3] = {0, 4, 2};
  for (size_t i = 0; i < 3; i++)
    pe.u32(at_rva(0x1060) + 4 * i, name_rvas[i]), pe.u16(at_rva(0x1070) + 2 * i, ordinals[i]);
  pe.text(at_rva(0x1080), "drv.dll");
  pe.text(at_rva(0x1090), "_abc");
  pe.text(at_rva(0x10A0), "zeta");
  pe.text(at_rva(0x10B0), "alpha");
  // One import descriptor (a name and an ordinal), then the zero descriptor.
  const size_t d = at_rva(0x1100);
  pe.u32(d, 0x1140);
  pe.u32(d + 12, 0x1180);
  pe.u32(d + 16, 0x1160);
  for (size_t t : {at_rva(0x1140), at_rva(0x1160)}) pe.u32(t, 0x1190), pe.u32(t + 4, 0x80000005u);
  pe.text(at_rva(0x1180), "KERNEL32.dll");
  pe.text(at_rva(0x1192), "ExitProcess");
  // One relocation block: a 32-bit target and a pad entry.
  pe.u32(at_rva(0x1200), 0x1000);
  pe.u32(at_rva(0x1200) + 4, 12);
  pe.u16(at_rva(0x1200) + 8, 0x3010);
  return pe;
}

std::string write_pe(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = test_temp_dir() + "/" + name;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

const char* find_libm() {
  for (const char* dir : {"/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu", "/lib64", "/usr/lib64", "/lib"})
    if (std::filesystem::exists(std::string(dir) + "/libm.so.6")) return dir;
  return nullptr;
}

}  // namespace

TEST_F(ImageTest, BuiltInImagesAreFoundReferencedAndLookedUp) {
  Image image = make_builtin("testimg");
  EXPECT_EQ(r3d_image_register(&image), 1);
  EXPECT_EQ(r3d_image_find("TEST*"), &image);
  EXPECT_EQ(r3d_image_find("testimg.dll"), &image);  // a known extension is cut first
  EXPECT_EQ(r3d_image_find("r3dcore"), &g_r3d_core_image);
  EXPECT_EQ(r3d_image_lookup_name(&g_r3d_core_image, "r3d_res_allocate", 0),
            reinterpret_cast<R3dProc>(&r3d_res_allocate));

  // abc is found on the third try (with an underscore put in front), _def on the second.
  EXPECT_EQ(r3d_image_lookup_name(&image, "abc", 0), s_functions[4]);
  EXPECT_EQ(r3d_image_lookup_name(&image, "_def", 0), s_functions[1]);
  EXPECT_EQ(r3d_image_lookup_name(&image, "ghi", 2), s_functions[2]);   // the hint is right
  EXPECT_EQ(r3d_image_lookup_name(&image, "ghi", 77), s_functions[2]);  // a bad hint is passed over
  EXPECT_EQ(r3d_image_lookup_name(&image, "nope", 0), nullptr);
  // Ordinal 5 from ordinal base 1 is functions[4].
  EXPECT_EQ(r3d_image_lookup_ordinal(&image, 5), s_functions[4]);
  EXPECT_EQ(r3d_image_lookup_ordinal(&image, 0), nullptr);
  EXPECT_EQ(r3d_image_lookup_ordinal(&image, 7), nullptr);

  EXPECT_EQ(r3d_image_reference("testimg.dll"), &image);
  EXPECT_EQ(r3d_image_reference("testimg"), &image);
  EXPECT_EQ(image.ref_count, 2);
  r3d_image_dereference(&image);
  r3d_image_dereference(&image);
  EXPECT_EQ(image.ref_count, 0);
  EXPECT_EQ(r3d_image_find("testimg"), &image);  // built-in images stay
  r3d_image_unregister(&image);
  EXPECT_EQ(r3d_image_find("testimg"), nullptr);
  EXPECT_EQ(r3d_image_reference("nothing_here"), nullptr);  // no loader finds it

  r3d_image_pair_set(&image, nullptr);
  EXPECT_EQ(r3d_image_pair_get(), &image);
}

TEST_F(ImageTest, TheEndOfTheCoreEmptiesTheList) {
  Image image = make_builtin("leftover");
  r3d_image_register(&image);
  ASSERT_EQ(r3d_res_end(), R3D_OK);
  EXPECT_EQ(image.link.next, nullptr);
  EXPECT_TRUE(r3d_list_is_empty(&g_r3d_images));
  r3d_err_handler_set(&r3d_test::g_test_handler);
  ASSERT_EQ(r3d_res_begin(), R3D_OK);
  r3d_image_register(&image);  // can be registered again
  EXPECT_EQ(r3d_image_find("leftover"), &image);
  r3d_image_unregister(&image);
}

TEST_F(ImageTest, HostLoaderUsesDlopenOnTheDriverFolderOnly) {
  const char* dir = find_libm();
  if (!dir) GTEST_SKIP() << "no libm.so.6 to load";
  r3d_host_ops_set(nullptr);  // the default host: dlopen
  r3d_host_driver_folder_set(dir);
  Image* image = r3d_image_reference("libm.so.6");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->kind, R3D_IMAGE_HOST);
  EXPECT_STREQ(image->identifier, "libm");
  auto cosine = reinterpret_cast<double (*)(double)>(r3d_image_lookup_name(image, "cos", 0));
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(r3d_image_lookup_ordinal(image, 1), nullptr);
  EXPECT_EQ(r3d_image_reference("libm"), image);  // found by its identifier
  r3d_image_dereference(image);
  r3d_image_dereference(image);
  EXPECT_EQ(r3d_image_find("libm"), nullptr);
  // Names that are not plain module names never reach the loader.
  for (const char* name : {"../libm.so.6", "/lib/libm.so.6", "sub/libm.so.6", ".libm"})
    EXPECT_EQ(r3d_image_reference(name), nullptr) << name;
  // A module without the driver entry is released again.
  DriverObject* device = nullptr;
  EXPECT_EQ(r3d_driver_load(&device, "libm.so.6", nullptr), R3D_ERR_NOT_FOUND);
  EXPECT_EQ(r3d_image_find("libm"), nullptr);
}

TEST_F(ImageTest, DllParserReadsExportsAndHandsBackNoEntry) {
  const std::string path = write_pe("drv.dll", make_pe().bytes);
  Image* image = r3d_image_load_pe(path.c_str());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->kind, R3D_IMAGE_PARSED);
  EXPECT_STREQ(image->identifier, "drv");
  ASSERT_EQ(image->name_count, 3u);
  EXPECT_STREQ(image->names[0], "_abc");
  EXPECT_STREQ(image->names[1], "alpha");
  EXPECT_STREQ(image->names[2], "zeta");
  EXPECT_EQ(r3d_image_export_index(image, "abc", 0), 4);  // the third try
  EXPECT_EQ(image->function_rvas[4], 0x1504u);
  EXPECT_EQ(r3d_image_export_index(image, "zeta", 2), 0);
  EXPECT_EQ(r3d_image_lookup_name(image, "alpha", 0), nullptr);  // no code of the file runs
  EXPECT_EQ(r3d_image_lookup_ordinal(image, 1), nullptr);
  ASSERT_EQ(image->import_count, 1);
  EXPECT_STREQ(image->import_names[0], "KERNEL32.dll");
  EXPECT_EQ(image->imports, nullptr);  // nothing is loaded for them
  ASSERT_EQ(image->section_count, 1);
  EXPECT_STREQ(image->sections[0].name, ".data");
  r3d_image_dereference(image);

  // Referenced through the driver folder: the parsed image has no entry, so loading it as
  // a driver fails and releases it.
  r3d_host_ops_set(nullptr);
  r3d_host_driver_folder_set(test_temp_dir().c_str());
  write_pe("peonly.dll", make_pe().bytes);
  DriverObject* device = nullptr;
  EXPECT_EQ(r3d_driver_load(&device, "peonly", nullptr), R3D_ERR_NOT_FOUND);
  EXPECT_EQ(r3d_image_find("drv"), nullptr);
}

TEST_F(ImageTest, DllParserChecksEveryOffsetAndSize) {
  struct Case {
    const char* what;
    void (*spoil)(Pe&);
  };
  const Case cases[] = {
      {"no MZ", [](Pe& p) { p.bytes[0] = 'X'; }},
      {"PE header inside the DOS header", [](Pe& p) { p.u32(60, 32); }},
      {"PE header beyond the file", [](Pe& p) { p.u32(60, 0x10000); }},
      {"no PE signature", [](Pe& p) { p.bytes[PE_AT] = 'Q'; }},
      {"not i386", [](Pe& p) { p.u16(FILE_HEADER, 0x8664); }},
      {"not a DLL", [](Pe& p) { p.u16(FILE_HEADER + 18, 0x0102); }},
      {"relocations stripped", [](Pe& p) { p.u16(FILE_HEADER + 18, 0x2103); }},
      {"optional header size", [](Pe& p) { p.u16(FILE_HEADER + 16, 240); }},
      {"optional header magic", [](Pe& p) { p.u16(OPT, 0x20B); }},
      {"section alignment", [](Pe& p) { p.u32(OPT + 32, 0x1001); }},
      {"image size 0", [](Pe& p) { p.u32(OPT + 56, 0); }},
      {"image size huge", [](Pe& p) { p.u32(OPT + 56, 0x40000000); }},
      {"section beyond the image", [](Pe& p) { p.u32(SECTION + 12, 0x1F00); }},
      {"section data beyond the file", [](Pe& p) { p.u32(SECTION + 20, 0x500); }},
      {"too many sections", [](Pe& p) { p.u16(FILE_HEADER + 2, 200); }},
      {"export directory beyond the image", [](Pe& p) { p.u32(OPT + 96, 0x1FF0); }},
      {"export name beyond the image", [](Pe& p) { p.u32(at_rva(0x1000) + 12, 0x5000); }},
      {"export name without its end",
       [](Pe& p) {
         // The image ends with the section's data; the name runs into its last byte.
         p.u32(OPT + 56, 0x1400), p.u32(SECTION + 8, 0x400);
         p.u32(at_rva(0x1000) + 12, 0x13FF), p.bytes[at_rva(0x13FF)] = 'x';
       }},
      {"function table beyond the image", [](Pe& p) { p.u32(at_rva(0x1000) + 20, 0x100000); }},
      {"name ordinal out of range", [](Pe& p) { p.u16(at_rva(0x1070), 6); }},
      {"name table beyond the image", [](Pe& p) { p.u32(at_rva(0x1000) + 32, 0x1FFE); }},
      {"import name beyond the image", [](Pe& p) { p.u32(at_rva(0x1100) + 12, 0x7000); }},
      {"import thunk beyond the image", [](Pe& p) { p.u32(at_rva(0x1100), 0x1FFE); }},
      {"import hint beyond the image", [](Pe& p) { p.u32(at_rva(0x1140), 0x1FFF); }},
      {"relocation type 4", [](Pe& p) { p.u16(at_rva(0x1200) + 8, 0x4010); }},
      {"relocation target beyond", [](Pe& p) { p.u32(at_rva(0x1200), 0x1FFF); }},
      {"relocation block too small", [](Pe& p) { p.u32(at_rva(0x1200) + 4, 4); }},
      {"relocation block beyond", [](Pe& p) { p.u32(at_rva(0x1200) + 4, 64); }},
  };
  for (const Case& c : cases) {
    Pe pe = make_pe();
    c.spoil(pe);
    const std::string path = write_pe("bad.dll", pe.bytes);
    EXPECT_EQ(r3d_image_load_pe(path.c_str()), nullptr) << c.what;
  }
  // Every shorter file, and single damaged bytes anywhere in the headers and tables.
  const std::vector<uint8_t> whole = make_pe().bytes;
  for (size_t n = 0; n < whole.size(); n += 7) {
    const std::string path =
        write_pe("cut.dll", std::vector<uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(n)));
    EXPECT_EQ(r3d_image_load_pe(path.c_str()), nullptr) << n;
  }
  for (size_t i = 0; i < 0x420; i++) {
    std::vector<uint8_t> bytes = whole;
    bytes[i] ^= 0xFF;
    Image* image = r3d_image_load_pe(write_pe("flip.dll", bytes).c_str());
    if (image) r3d_image_dereference(image);
  }
}
