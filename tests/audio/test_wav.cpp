// WAV files: files written by another program load with their format and samples; every
// malformed or cut file gives its result code and leaves nothing allocated; the writer's
// layout and the copy of the display and playlist chunks.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/riff.h"
#include "audio/wav.h"
#include "platform/os_system.h"
#include "tests/support/support.h"

namespace {

// Builds WAV images in memory from little-endian fields and nested chunks, writes them to
// temporary files and runs them through the loader, so a wrong byte can be put exactly where a
// case needs it. The load helper serves most read tests: it checks the outputs after a failure,
// then hands the buffers over or frees them. Other tests call the stepwise functions themselves,
// in the order open, seek, read, close, or create, copy, begin, write, close. Written PCM files
// are compared byte for byte with images from the same builders.
const std::string k_dir = std::string(SW_FIXTURES) + "/wav/";

// A path that cannot be opened gives an empty string, just as an empty file does; the check that
// no .tmp file is left behind relies on this.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Low byte first whatever the host's own order: 505 (0x1F9) becomes F9 01.
std::string u16(uint16_t v) { return std::string{(char)(v & 0xFF), (char)(v >> 8)}; }
std::string u32(uint32_t v) { return u16((uint16_t)v) + u16((uint16_t)(v >> 16)); }
// The size field counts the body alone. An odd body is followed by a zero byte that the size
// leaves out: 5 bytes store a size of 5 and take 8 + 5 + 1 = 14 bytes.
std::string chunk(const std::string& id, const std::string& body) {
  return id + u32((uint32_t)body.size()) + body + (body.size() & 1 ? std::string(1, '\0') : "");
}
// The form is part of the body, so the size field holds 4 plus the chunks inside and leaves out
// the 8 header bytes.
std::string riff(const std::string& form, const std::string& body) { return chunk("RIFF", form + body); }
// The 16 fixed bytes, with no count of extra bytes behind them. Mono at 22050 with 16 bits gives
// an align of 1 * 16 / 8 = 2 and 44100 bytes a second.
std::string pcm_fmt(uint16_t channels, uint32_t rate, uint16_t bits) {
  uint16_t align = (uint16_t)(channels * bits / 8);
  return u16(1) + u16(channels) + u32(rate) + u32(rate * align) + u16(align) + u16(bits);
}
// Overwrites in place and keeps the length only while at + 4 lies within the string; nearer the
// end, replace would lengthen it.
void put32(std::string* s, size_t at, uint32_t v) { s->replace(at, 4, u32(v)); }

// Loads a file and checks that a failure left every output empty.
int32_t load(const std::string& path, uint32_t* size = nullptr, OsWaveFormat** format = nullptr,
             uint8_t** data = nullptr) {
  // The outputs start as values that are neither zero nor null, so a failing load that never
  // touches them is caught by the checks below.
  uint32_t sz = 99;
  OsWaveFormat* f = (OsWaveFormat*)&sz;
  uint8_t* d = (uint8_t*)&sz;
  int32_t r = wav_load(path.c_str(), &sz, &f, &d);
  if (r != WAV_OK) {
    EXPECT_EQ(sz, 0u);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(d, nullptr);
  }
  if (size) *size = sz;
  // A caller that passes a pointer owns the buffer after a success and frees it with
  // os_global_free; otherwise it is freed here. After a failure null is passed instead of f, which
  // might still point at the local sz if a check above did not hold.
  if (format)
    *format = f;
  else
    os_global_free(r == WAV_OK ? f : nullptr);
  if (data)
    *data = d;
  else
    os_global_free(r == WAV_OK ? d : nullptr);
  return r;
}

// Each call overwrites the same file. No outputs are asked for, so load frees both buffers itself.
int32_t load_bytes(const std::string& bytes) { return load(test_write_file("case.wav", bytes)); }

TEST(WavRead, FilesWrittenByAnotherProgram) {
  struct Case {
    const char* name;
    uint16_t tag, channels;
    uint32_t rate;
    uint16_t bits, block_align, extra;
    uint32_t bytes;
    bool raw;  // the samples SoX decodes lie beside the file
  } cases[] = {
      {"m16_22050", 1, 1, 22050, 16, 2, 0, 882, true},
      {"m8_11025", 1, 1, 11025, 8, 1, 0, 33, true},
      {"s16_44100", 1, 2, 44100, 16, 4, 0, 880, true},
      {"s8_8000", 1, 2, 8000, 8, 2, 0, 160, true},
      {"chunks", 1, 1, 11025, 8, 1, 0, 33, false},
      {"adpcm_22050", 0x11, 1, 22050, 4, 256, 2, 768, false},
      {"s24_22050", 0xFFFE, 1, 22050, 24, 3, 22, 330, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t size;
    OsWaveFormat* f;
    uint8_t* data;
    ASSERT_EQ(load(k_dir + c.name + ".wav", &size, &f, &data), WAV_OK);
    EXPECT_EQ(f->format_tag, c.tag);
    EXPECT_EQ(f->channels, c.channels);
    EXPECT_EQ(f->samples_per_sec, c.rate);
    EXPECT_EQ(f->bits_per_sample, c.bits);
    EXPECT_EQ(f->block_align, c.block_align);
    EXPECT_EQ(f->extra_size, c.extra);
    EXPECT_EQ(size, c.bytes);
    // The chunks file holds the same 33 sample bytes as m8_11025, so it borrows that raw file. For
    // the other two formats without raw samples the string is read but not compared.
    std::string raw = read_file(k_dir + (c.raw ? c.name : "m8_11025") + ".raw");
    if (c.raw || std::string(c.name) == "chunks") {
      EXPECT_EQ(std::string((char*)data, size), raw);
    }
    if (c.tag == 0x11) {
      // In a mono block of 256 bytes the 4 header bytes carry the first sample and the other 252
      // hold two each: 1 + 504 = 505.
      EXPECT_EQ(wav_format_extra(f)[0] | wav_format_extra(f)[1] << 8, 505);  // samples a block
    }
    if (c.tag == 0xFFFE) {
      // The 22 extra bytes are 2 of valid bits, 4 of channel mask and 16 of sub-format, which
      // therefore begins at index 6.
      EXPECT_EQ(wav_format_extra(f)[0], 24);  // valid bits, then the PCM sub-format
      EXPECT_EQ(wav_format_extra(f)[6], 1);
    }
    os_global_free(f);
    os_global_free(data);
  }
}

TEST(WavRead, MalformedFilesGiveTheirResultCodes) {
  const std::string samples(20, 'x');
  const std::string fmt = chunk("fmt ", pcm_fmt(1, 22050, 16));
  const std::string good = riff("WAVE", fmt + chunk("data", samples));
  // The unchanged image must load, or the failures below would prove nothing. It has 12 + 24 + 28
  // = 64 bytes.
  ASSERT_EQ(load_bytes(good), WAV_OK);

  std::string riff_too_long = good;
  put32(&riff_too_long, 4, (uint32_t)good.size());  // 8 bytes more than the file holds
  std::string data_too_long = good;
  // Offset 40 is the data size field: 12 bytes of RIFF header and form, 24 of format chunk and 4
  // of the data id. 21 is one more than the samples present.
  put32(&data_too_long, 12 + fmt.size() + 4, 21);
  // Ends at the bits per sample, so that each use can append its own count of extra bytes, or
  // none.
  std::string adpcm_fmt = u16(0x11) + u16(1) + u32(22050) + u32(11100) + u16(256) + u16(4);
  std::string fmt_past_riff = riff("WAVE", chunk("fmt ", pcm_fmt(1, 22050, 16)));
  // The table appends 24 zero bytes, so the file itself does hold 40 bytes of format; only the end
  // of the RIFF chunk can refuse it.
  put32(&fmt_past_riff, 16, 40);  // the format chunk says 40 bytes; its RIFF chunk ends after 16

  struct Case {
    const char* what;
    std::string bytes;
    int32_t result;
  } cases[] = {
      {"empty file", "", RIFF_ERR_CHUNK_NOT_FOUND},
      {"first chunk not RIFF", chunk("RIFX", "WAVE" + fmt + chunk("data", samples)), WAV_ERR_NOT_WAVE},
      {"form not WAVE", riff("AVI ", fmt + chunk("data", samples)), WAV_ERR_NOT_WAVE},
      {"RIFF without a form", chunk("RIFF", "WA"), WAV_ERR_NOT_WAVE},
      {"format chunk of 14 bytes",
       riff("WAVE", chunk("fmt ", pcm_fmt(1, 22050, 16).substr(0, 14)) + chunk("data", samples)), WAV_ERR_NOT_WAVE},
      {"extra bytes shorter than their count",
       riff("WAVE", chunk("fmt ", adpcm_fmt + u16(10) + "abcd") + chunk("data", samples)), WAV_ERR_NOT_WAVE},
      {"format chunk past its RIFF chunk", fmt_past_riff + std::string(24, '\0'), WAV_ERR_FORMAT_READ},
      {"RIFF chunk longer than the file", riff_too_long, WAV_ERR_DATA_SHORT},
      {"data chunk longer than the file", data_too_long, WAV_ERR_DATA_SHORT},
      {"data chunk claiming 4 GB", riff("WAVE", fmt + "data" + u32(0xFFFFFFF0u)), WAV_ERR_DATA_SHORT},
      {"no format chunk", riff("WAVE", chunk("data", samples)), RIFF_ERR_CHUNK_NOT_FOUND},
      {"no data chunk", riff("WAVE", fmt + chunk("LIST", "INFO")), RIFF_ERR_CHUNK_NOT_FOUND},
      {"data behind a chunk too long to step over", riff("WAVE", fmt + "junk" + u32(1000) + chunk("data", samples)),
       RIFF_ERR_CHUNK_NOT_FOUND},
  };
  for (const Case& c : cases) EXPECT_EQ(load_bytes(c.bytes), c.result) << c.what;
  EXPECT_EQ(load(test_temp_dir() + "/missing.wav"), WAV_ERR_CANNOT_OPEN);

  // A non-PCM format brings its extra bytes; a 16-byte chunk of one has none.
  OsWaveFormat* f;
  for (const std::string& body : {adpcm_fmt + u16(2) + "ab", adpcm_fmt}) {
    ASSERT_EQ(load(test_write_file("x.wav", riff("WAVE", chunk("fmt ", body) + chunk("data", samples))), nullptr, &f),
              WAV_OK);
    // 16 fixed bytes and a 2-byte count come first, so the body of 20 bytes leaves 2 extra.
    EXPECT_EQ(f->extra_size, body.size() > 16 ? body.size() - 18 : 0u);
    if (f->extra_size) {
      EXPECT_EQ(memcmp(wav_format_extra(f), "ab", 2), 0);
    }
    os_global_free(f);
  }
}

// Cut files, and files whose size fields say anything at all, are refused without a read
// past their end (the sanitizers watch) and without a leak.
TEST(WavRead, CutAndCorruptedFilesFailCleanly) {
  for (const char* name : {"m16_22050", "chunks", "adpcm_22050"}) {
    SCOPED_TRACE(name);
    const std::string whole = read_file(k_dir + name + ".wav");
    // Every cut within the headers, and a few through the samples.
    std::vector<size_t> cuts;
    for (size_t n = 0; n < whole.size() && n < 96; n++) cuts.push_back(n);
    for (size_t n : {whole.size() / 2, whole.size() - 2, whole.size() - 1}) cuts.push_back(n);
    for (size_t n : cuts) {
      std::string cut = whole.substr(0, n);
      EXPECT_NE(load_bytes(cut), WAV_OK) << n;
      // A shorter cut has no whole size field at offset 4, and n - 8 would wrap around. Once the
      // RIFF size matches the cut, the refusal has to come from the chunks inside.
      if (n >= 8) {
        put32(&cut, 4, (uint32_t)(n - 8));  // the RIFF size agreeing with the cut
        EXPECT_NE(load_bytes(cut), WAV_OK) << n;
      }
    }
    // Steps by one byte rather than four, so the values also straddle neighbouring fields. The
    // bound on at + 4 keeps put32 from lengthening the file.
    for (size_t at = 0; at + 4 <= whole.size() && at < 96; at++) {
      for (uint32_t v : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        std::string bad = whole;
        put32(&bad, at, v);
        uint32_t size;
        uint8_t* data;
        OsWaveFormat* f;
        // Some changes do no harm, such as one to a sample byte, so success is allowed; the size
        // reported must then still fit in the file, and both buffers are ours to free.
        if (load(test_write_file("bad.wav", bad), &size, &f, &data) == WAV_OK) {
          EXPECT_LE(size, bad.size());
          os_global_free(f);
          os_global_free(data);
        }
      }
    }
  }
}

TEST(WavRead, ReadsStopAtTheDataChunk) {
  RiffFile* f;
  OsWaveFormat* fmt;
  RiffChunk r, data;
  ASSERT_EQ(wav_open_read((k_dir + "chunks.wav").c_str(), &f, &fmt, &r), WAV_OK);
  ASSERT_EQ(wav_seek_data(f, &data, &r), WAV_OK);
  uint8_t buf[64];
  uint32_t got;
  ASSERT_EQ(wav_read(f, 20, buf, &data, &got), WAV_OK);
  EXPECT_EQ(got, 20u);
  EXPECT_EQ(data.size, 13u);
  // data.size counts down what is left: 33 - 20 = 13, so a request for 64 bytes yields 13.
  ASSERT_EQ(wav_read(f, 64, buf, &data, &got), WAV_OK);
  EXPECT_EQ(got, 13u);  // not into the DISP chunk behind it
  EXPECT_EQ(data.size, 0u);
  wav_close(&f, &fmt);
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(fmt, nullptr);
}

TEST(WavWrite, LayoutAndRoundTrip) {
  const std::string path = test_temp_dir() + "/out.wav";
  OsWaveFormat pcm = {1, 1, 11025, 11025, 1, 8, 0};
  const uint8_t samples[5] = {1, 2, 3, 4, 5};
  ASSERT_EQ(wav_save(path.c_str(), 5, 5, &pcm, samples), WAV_OK);
  const std::string expect =
      riff("WAVE", chunk("fmt ", pcm_fmt(1, 11025, 8)) + chunk("fact", u32(5)) + chunk("data", "\1\2\3\4\5"));
  // The 5 sample bytes are padded to 6 in the file while the data size stays 5, and PCM gets a
  // fact chunk too.
  EXPECT_EQ(read_file(path), expect);
  EXPECT_TRUE(read_file(path + ".tmp").empty());

  // Another format writes its extra count and bytes; loading gives back what was saved.
  OsWaveFormat* adpcm;
  ASSERT_EQ(load(k_dir + "adpcm_22050.wav", nullptr, &adpcm), WAV_OK);
  std::vector<uint8_t> bytes(512, 0x5A);
  // 512 bytes are two blocks of 256 with 505 samples each, hence 1010.
  ASSERT_EQ(wav_save(path.c_str(), (uint32_t)bytes.size(), 1010, adpcm, bytes.data()), WAV_OK);
  std::string file = read_file(path);
  EXPECT_EQ(file.substr(12, 8), "fmt " + u32(20));
  // The format chunk starts at 12 and takes 8 + 20 bytes, which puts the fact chunk at 40.
  EXPECT_EQ(file.substr(40, 12), "fact" + u32(4) + u32(1010));
  uint32_t size;
  OsWaveFormat* back;
  uint8_t* data;
  ASSERT_EQ(load(path, &size, &back, &data), WAV_OK);
  // The 2 bytes past the structure are the extra bytes, which lie directly behind it.
  EXPECT_EQ(memcmp(back, adpcm, sizeof(OsWaveFormat) + 2), 0);
  EXPECT_EQ(std::vector<uint8_t>(data, data + size), bytes);
  os_global_free(adpcm);
  os_global_free(back);
  os_global_free(data);

  EXPECT_EQ(wav_save((test_temp_dir() + "/no/such/dir.wav").c_str(), 5, 5, &pcm, samples), WAV_ERR_CANNOT_WRITE);
}

TEST(WavWrite, DisplayAndPlaylistChunksAreCopied) {
  RiffFile* src;
  OsWaveFormat* fmt;
  RiffChunk src_riff;
  ASSERT_EQ(wav_open_read((k_dir + "chunks.wav").c_str(), &src, &fmt, &src_riff), WAV_OK);
  const std::string path = test_temp_dir() + "/copy.wav";
  RiffFile* dst;
  RiffChunk dst_fmt, dst_riff, data;
  ASSERT_EQ(wav_create(path.c_str(), &dst, fmt, &dst_fmt, &dst_riff), WAV_OK);
  // Called between wav_create and wav_begin_data, which is why the copies stand between the fact
  // and data chunks in the result.
  ASSERT_EQ(wav_copy_display_chunks(src, &src_riff, dst), WAV_OK);
  // The source is left just behind its form, at the first chunk, so a later search starts from the
  // beginning.
  EXPECT_EQ(riff_tell(src), src_riff.data_offset + 4);
  uint32_t written;
  ASSERT_EQ(wav_begin_data(dst, &data), WAV_OK);
  ASSERT_EQ(wav_write(dst, 3, (const uint8_t*)"abc", &written), WAV_OK);
  // The sample count is first given here, so the fact chunk written earlier only now gets its 3.
  ASSERT_EQ(wav_close_write(dst, &data, &dst_riff, 3), WAV_OK);
  wav_close(&src, &fmt);

  const std::string source = read_file(k_dir + "chunks.wav");
  // 8 header bytes, a body of 9 and its padding byte, which has to be copied as well.
  std::string disp = source.substr(source.find("DISP"), 8 + 9 + 1);
  std::string plst = source.substr(source.find("plst"), 8 + 12);
  EXPECT_EQ(read_file(path), riff("WAVE", chunk("fmt ", pcm_fmt(1, 11025, 8)) + chunk("fact", u32(3)) + disp + plst +
                                              chunk("data", "abc")));
}

}  // namespace
