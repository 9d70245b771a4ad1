// Pilot and records files: what decodes must encode and decode again to the same values.
#include <cstdlib>
#include <cstring>

#include "flow/roster.h"

// Tries the same bytes as a records file and as a pilot file, each independently. A refused input
// is fine, but once decoded, the values must survive encoding and a second decoding unchanged.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char why[256];
  static RecordsFile records, again_records;
  // Both structures are zeroed before decoding, since memcmp also compares padding and any bytes
  // the decoder leaves alone.
  memset(&records, 0, sizeof records);
  if (records_decode(data, size, &records, why, sizeof why)) {
    uint8_t bytes[RECORDS_FILE_SIZE];
    records_encode(&records, bytes);
    memset(&again_records, 0, sizeof again_records);
    if (!records_decode(bytes, sizeof bytes, &again_records, why, sizeof why)) abort();
    if (memcmp(&records, &again_records, sizeof records) != 0) abort();
  }
  static PilotFile pilot, again_pilot;
  memset(&pilot, 0, sizeof pilot);
  if (pilot_decode(data, size, &pilot, why, sizeof why)) {
    uint8_t bytes[PILOT_FILE_SIZE];
    pilot_encode(&pilot, bytes);
    memset(&again_pilot, 0, sizeof again_pilot);
    if (!pilot_decode(bytes, sizeof bytes, &again_pilot, why, sizeof why)) abort();
    if (memcmp(&pilot, &again_pilot, sizeof pilot) != 0) abort();
  }
  return 0;
}
