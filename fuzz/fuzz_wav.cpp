// WAV sound files.
#include <cstdlib>

#include "audio/wav.h"
#include "fuzz/fuzz_support.h"
#include "platform/os_system.h"

// Writes the input to a file, loads it as a WAV, and aborts when a success lacks a format or
// claims more bytes than the input, or a failure leaves outputs set.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzz_write_file("input.wav", data, size);
  uint32_t bytes = 0;
  OsWaveFormat* format = nullptr;
  uint8_t* samples = nullptr;
  if (wav_load(path, &bytes, &format, &samples) == WAV_OK) {
    if (!format || (bytes > 0 && !samples) || bytes > size) abort();
  } else if (format || samples || bytes) {
    abort();
  }
  os_global_free(samples);
  os_global_free(format);
  return 0;
}
