// A recording mock driver for the 3D library's tests: built-in images whose driver entry
// makes a device with the services a test asks for (an output service, a renderer
// service with geometry, primitive and further services as its children). Every slot
// call that the library makes on these objects is written to one call log, so tests can
// check which lookups and calls happen in which order. The renderer keeps what is set
// on its parts and answers queries with it; screens are memory pixel buffers whose
// method table records the copies, locks, presents and palette calls made on them.
//
// Log lines: "<object>.<slot name> <arguments>", e.g. "soft_f.find class=42
// pattern=renderer_*_f", "renderer.part_set 118 0 238=...".
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "r3d/core/r3d.h"
#include "tests/r3d_core/test_r3d_core_util.h"

namespace r3d_mock {

// What a mock device holds: identifiers of its services ("" leaves a service out).
struct DeviceLayout {
  std::string name = {};                        // the image name and the device's identifier
  std::string output = {};                      // output service (class 39)
  std::string renderer = {};                    // renderer service (class 42)
  std::string geometry = {};                    // children of the renderer service: geometry (49),
  std::string primitive = {};                   // primitive (50)
  std::string aux = {};                         // and the further service (51)
  uint8_t screen_flags = R3D_PIX_DEVICE_OWNED;  // flags of the screens it makes
};

// The call log (every mock object writes to it) and a view of it as one text a line.
std::vector<std::string>& log();
std::string log_text();
// The log lines that contain the text.
std::vector<std::string> log_with(const std::string& text);

// What prepared geometry buffers answer for tag 109 (keep the source geometry): 1 unless
// a test sets it (reset() puts it back).
intptr_t& geometry_buffer_keep();

// Registers a built-in image named layout.name whose driver entry makes the device (at
// most 8 images at a time). The entry logs "entry <name> args=<args>".
Image* add_image(const DeviceLayout& layout);
// Unregisters the images and forgets every mock object (after the core's end).
void reset();

// A mock object of any kind; the library sees base.
struct Object {
  DriverObject base;
  std::string identifier;
  uint32_t class_tag = 0;
  Object* device = nullptr;        // the device it belongs to
  ChainNode** children = nullptr;  // containers: the child list (a block)
  std::vector<Object*> owned;      // freed with it
  Object* owner = nullptr;         // the object whose owned list holds it, or null
  Object* service = nullptr;       // renderers: the renderer service (tag 108)
  // Renderers: what each part holds, by (part, index, tag), as the value word and the
  // bytes it points to (vectors and matrices).
  std::map<std::tuple<uint32_t, int32_t, uint32_t>, std::pair<intptr_t, std::vector<uint8_t>>> parts;
  uint32_t bounds_code = R3D_TAG_ON_SCREEN;  // renderers: the bounds test's answer
  const DeviceLayout* layout = nullptr;
};
inline Object* of(DriverObject* o) { return reinterpret_cast<Object*>(o); }

// The device of the first loaded driver named name, or null.
Object* device(const char* name);
// Makes a renderer through a renderer service's slot 28 (list may be null).
DriverObject* renderer_new(DriverObject* renderer_service, const TagValue* list);
// Makes a screen of a device (as its output service does): a memory pixel buffer with
// the mock screen method table, the device's screen flags and the identifier given.
PixelBuffer* screen_new(Object* device, uint32_t type, uint32_t width, uint32_t height, const char* identifier);
// Lets a screen answer tag 108 (its renderer service) or tag 95 (a related object).
void screen_answers(PixelBuffer* screen, DriverObject* service, DriverObject* related);

// Begins the core (with the pixel buffer module) with the test error handler and host
// sources around each test; resets the mock after the end.
class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace r3d_mock
