// swtool sound synth: the game's sound effects synthesised from a description file into
// 16-bit mono 22,050 Hz WAV files; and the WAV summary of swtool info.
//
// Description file: one layer a line, "NAME.wav key=value ...", '#' starts a comment.
// The layers of one name are summed into one file as long as its longest layer. Keys:
//   wave=sine|square|saw|triangle|noise   len=SECONDS (required)   at=SECONDS (start)
//   f=HZ (start frequency)   to=HZ (end frequency, swept exponentially; default f)
//   amp=0..1   attack=SECONDS   release=SECONDS   fade=PER-SECOND (exponential decay)
//   gate=HZ (switched on and off at this rate)   lp=HZ (one-pole low-pass)
//   loop=1 (the file loops: its frequencies become whole cycles over its length, and
//           every layer is rendered twice over with the second pass kept, so that it
//           joins its own start without a click)
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "audio/riff.h"
#include "audio/wav.h"
#include "platform/os_headless.h"
#include "platform/os_system.h"
#include "tools/swtool/swtool.h"

namespace {

// Used both to turn seconds into sample counts and as the rate in the WAV header, so pitch and
// length agree with the file.
constexpr uint32_t SYNTH_RATE = 22050;
constexpr double PI = 3.14159265358979323846;
// Limits each time key by itself, not the whole sound: at=30 with len=30 gives a file of 60
// seconds.
constexpr double MAX_SECONDS = 30.0;

enum Wave { WAVE_SINE, WAVE_SQUARE, WAVE_SAW, WAVE_TRIANGLE, WAVE_NOISE };

struct Layer {
  Wave wave = WAVE_SINE;
  // len = 0 and to = -1 mark keys that were not given. Both lie outside the ranges parse_layer
  // accepts, so no description can produce them.
  double len = 0, at = 0, f = 440, to = -1, amp = 0.5, attack = 0, release = 0, fade = 0, gate = 0, lp = 0;
  bool loop = false;
};

// One layer with loop=1 sets loop for the sound, and all its layers are then rendered as looping.
struct SoundDesc {
  std::string name;
  std::vector<Layer> layers;
  bool loop = false;
};

int fail(const std::string& text) {
  fprintf(stderr, "swtool: %s\n", text.c_str());
  return 1;
}

// Only letters, digits, '_', '-' and '.' pass, so the name cannot hold a slash and synth_one can
// append it to the output folder as it is.
bool plain_wav_name(const std::string& n) {
  // The length is tested first, because size() - 4 would wrap around for a shorter name.
  if (n.size() < 5 || n.compare(n.size() - 4, 4, ".wav") != 0) return false;
  for (char c : n) {
    if (!isalnum((unsigned char)c) && c != '_' && c != '-' && c != '.') return false;
  }
  return n[0] != '.';
}

// The whole text must be a number, so "0.5s" is refused. NaN needs the isfinite test, as it would
// pass both range comparisons. On failure *out keeps its value.
bool parse_number(const std::string& text, double lo, double hi, double* out) {
  char* end;
  double v = strtod(text.c_str(), &end);
  if (text.empty() || *end || !std::isfinite(v) || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool parse_layer(const std::vector<std::string>& words, Layer* layer, std::string* why) {
  static const std::map<std::string, Wave> k_waves = {{"sine", WAVE_SINE},
                                                      {"square", WAVE_SQUARE},
                                                      {"saw", WAVE_SAW},
                                                      {"triangle", WAVE_TRIANGLE},
                                                      {"noise", WAVE_NOISE}};
  // Ties a key to the Layer field it fills and to its range, so a new numeric key needs only a
  // field and a row in the table.
  struct Key {
    const char* name;
    double Layer::*field;
    double lo, hi;
  };
  static const Key k_keys[] = {
      {"len", &Layer::len, 0.001, MAX_SECONDS},
      {"at", &Layer::at, 0, MAX_SECONDS},
      {"f", &Layer::f, 1, 11000},
      {"to", &Layer::to, 1, 11000},
      {"amp", &Layer::amp, 0, 1},
      {"attack", &Layer::attack, 0, MAX_SECONDS},
      {"release", &Layer::release, 0, MAX_SECONDS},
      {"fade", &Layer::fade, 0, 1000},
      {"gate", &Layer::gate, 0, 1000},
      {"lp", &Layer::lp, 1, 11000},
  };
  // Word 0 is the file name. A key given twice keeps its last value.
  for (size_t i = 1; i < words.size(); i++) {
    size_t eq = words[i].find('=');
    // Without '=' the whole word is the key and the value is empty, which the wave, loop and
    // number tests all refuse.
    std::string key = words[i].substr(0, eq), value = eq == std::string::npos ? "" : words[i].substr(eq + 1);
    if (key == "wave") {
      auto it = k_waves.find(value);
      if (it == k_waves.end()) return *why = "wave is sine, square, saw, triangle or noise", false;
      layer->wave = it->second;
      continue;
    }
    if (key == "loop") {
      if (value != "1" && value != "0") return *why = "loop is 0 or 1", false;
      layer->loop = value == "1";
      continue;
    }
    const Key* k = nullptr;
    for (const Key& c : k_keys) {
      if (key == c.name) k = &c;
    }
    if (!k) return *why = "unknown key \"" + key + "\"", false;
    if (!parse_number(value, k->lo, k->hi, &(layer->*(k->field)))) {
      char text[96];
      snprintf(text, sizeof text, "%s takes a number from %g to %g", k->name, k->lo, k->hi);
      return *why = text, false;
    }
  }
  if (layer->len <= 0) return *why = "len=SECONDS is required", false;
  // With no end frequency the sweep ratio to / f is 1 and the pitch stays at f.
  if (layer->to < 0) layer->to = layer->f;
  return true;
}

bool read_descriptions(const char* path, std::vector<SoundDesc>* out, std::string* err) {
  std::ifstream in(path);
  if (!in) return *err = std::string(path) + ": cannot be opened", false;
  std::string line;
  for (int number = 1; std::getline(in, line); number++) {
    size_t hash = line.find('#');
    // The cut is made wherever '#' stands, even inside a word.
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words_in(line);
    std::vector<std::string> words;
    for (std::string w; words_in >> w;) words.push_back(w);
    if (words.empty()) continue;
    std::string where = std::string(path) + ":" + std::to_string(number) + ": ";
    if (!plain_wav_name(words[0])) return *err = where + "a line starts with a plain NAME.wav", false;
    Layer layer;
    std::string why;
    if (!parse_layer(words, &layer, &why)) return *err = where + why, false;
    SoundDesc* desc = nullptr;
    // Lines of one name need not be adjacent. The pointer is looked up anew for each line, because
    // push_back may move the elements.
    for (SoundDesc& d : *out) {
      if (d.name == words[0]) desc = &d;
    }
    if (!desc) {
      out->push_back(SoundDesc{words[0], {}, false});
      desc = &out->back();
    }
    desc->layers.push_back(layer);
    desc->loop |= layer.loop;
  }
  if (out->empty()) return *err = std::string(path) + ": describes no sound", false;
  return true;
}

// A frequency made a whole number of cycles over seconds.
double whole_cycles(double f, double seconds) {
  // For example 440.3 Hz over 0.5 s is 220.15 cycles, rounded to 220, giving 440 Hz. At least one
  // cycle is kept: 1 Hz over 0.2 s rounds to 0, is raised to 1 and becomes 5 Hz.
  double cycles = std::round(f * seconds);
  return (cycles < 1 ? 1 : cycles) / seconds;
}

// Adds one layer to mix. Each sample goes from oscillator to low-pass to envelope, and the result
// is summed with what earlier layers left there.
void render_layer(const Layer& in, double file_seconds, bool loop, uint32_t seed, std::vector<double>* mix) {
  Layer l = in;
  // A looping layer fills the whole file, so its at and len are replaced, and its sweep is dropped
  // because the end pitch has to match the start.
  if (loop) {
    l.at = 0;
    l.len = file_seconds;
    l.f = l.to = whole_cycles(l.f, file_seconds);
    if (l.gate > 0) l.gate = whole_cycles(l.gate, file_seconds);
  }
  const size_t n = (size_t)std::lround(l.len * SYNTH_RATE);
  const size_t start = (size_t)std::lround(l.at * SYNTH_RATE);
  // Phase, filter and noise state carry over from the first pass into the second. Only the last
  // pass is added to mix, so the filter's start from zero is not heard in a loop.
  const size_t passes = loop ? 2 : 1;
  // The share of the distance to the input that the filter covers per sample, about 0.25 for
  // lp=1000. Without lp it is 1, and the input passes unchanged.
  const double lp_k = l.lp > 0 ? 1.0 - std::exp(-2.0 * PI * l.lp / SYNTH_RATE) : 1.0;
  uint32_t noise = seed;
  double phase = 0, filtered = 0;
  for (size_t p = 0; p < passes; p++) {
    for (size_t i = 0; i < n; i++) {
      double t = (double)i / SYNTH_RATE;
      // Equal times give equal ratios: from 200 to 800 Hz the middle of the layer is at 400 Hz.
      double f = l.f * std::pow(l.to / l.f, t / l.len);
      double frac = phase - std::floor(phase);
      double v = 0;
      switch (l.wave) {
        case WAVE_SINE: v = std::sin(2.0 * PI * frac); break;
        case WAVE_SQUARE: v = frac < 0.5 ? 1.0 : -1.0; break;
        case WAVE_SAW: v = 2.0 * frac - 1.0; break;
        case WAVE_TRIANGLE: v = 4.0 * std::fabs(frac - 0.5) - 1.0; break;
        case WAVE_NOISE:
          noise = noise * 1664525u + 1013904223u;
          // The upper 24 bits of the state are scaled to the range from -1 to just below 1.
          v = (double)(noise >> 8) / 8388608.0 - 1.0;
          break;
      }
      // Phase counts cycles and is summed step by step, so a changing frequency bends the wave
      // without a jump.
      phase += f / SYNTH_RATE;
      filtered += (v - filtered) * lp_k;
      double a = l.amp * std::exp(-l.fade * t);
      if (l.attack > 0 && t < l.attack) a *= t / l.attack;
      // Release is measured back from the layer's end. Where it overlaps the attack, both factors
      // apply.
      double left = l.len - t;
      if (l.release > 0 && left < l.release) a *= left / l.release;
      // Sound in the first half of each gate period, silence in the second: gate=10 gives 50 ms on
      // and 50 ms off. It acts after the low-pass, so the switching is not smoothed.
      if (l.gate > 0 && std::fmod(t * l.gate, 1.0) >= 0.5) a = 0;
      // Start and length are rounded separately and can together pass the end of mix: 1.5 and 1.5
      // samples round to 2 and 2, while the file has 3.
      if (p + 1 == passes && start + i < mix->size()) (*mix)[start + i] += filtered * a;
    }
  }
}

bool synth_one(const SoundDesc& d, const std::string& dir, std::string* err) {
  double seconds = 0;
  // A looping sound ignores at, as render_layer starts all its layers at 0. Otherwise at=0.5 with
  // len=1 needs 1.5 seconds.
  for (const Layer& l : d.layers) seconds = std::max(seconds, (d.loop ? 0 : l.at) + l.len);
  std::vector<double> mix((size_t)std::lround(seconds * SYNTH_RATE), 0.0);
  // The noise seed comes from the name and the layer's index, so layers of one sound start from
  // different seeds and a repeated run gives the same noise.
  uint32_t seed = 0x5EED;
  for (char c : d.name) seed = seed * 31 + (uint8_t)c;
  for (size_t i = 0; i < d.layers.size(); i++) render_layer(d.layers[i], seconds, d.loop, seed + (uint32_t)i, &mix);
  std::vector<uint8_t> bytes(mix.size() * 2);
  for (size_t i = 0; i < mix.size(); i++) {
    // The sum of layers can pass full scale, two peaks of 0.8 making 1.6, and would not fit 16
    // bits without this limit.
    double v = std::max(-1.0, std::min(1.0, mix[i]));
    auto s = (int16_t)std::lround(v * 32767.0);
    // WAV samples are stored low byte first, whatever the machine's own byte order.
    bytes[i * 2] = (uint8_t)s;
    bytes[i * 2 + 1] = (uint8_t)((uint16_t)s >> 8);
  }
  OsWaveFormat f = {OS_WAVE_FORMAT_PCM, 1, SYNTH_RATE, SYNTH_RATE * 2, 2, 16, 0};
  std::string path = dir + "/" + d.name;
  int32_t r = wav_save(path.c_str(), (uint32_t)bytes.size(), (uint32_t)mix.size(), &f, bytes.data());
  if (r != WAV_OK) return *err = path + ": " + wav_result_text(r), false;
  return true;
}

bool is_wav(const char* path) {
  FILE* fp = fopen(path, "rb");
  if (!fp) return false;
  // Bytes 4 to 7 hold the RIFF size and are not compared. A file shorter than 12 bytes is no WAV.
  uint8_t head[12];
  bool yes = fread(head, 1, sizeof head, fp) == sizeof head && memcmp(head, "RIFF", 4) == 0 &&
             memcmp(head + 8, "WAVE", 4) == 0;
  fclose(fp);
  return yes;
}

std::string fourcc_text(uint32_t id) {
  std::string s;
  for (int i = 0; i < 4; i++) {
    // The first character is in the lowest byte of the id. Unprintable ones show as '?'.
    char c = (char)(id >> (8 * i));
    s += isprint((unsigned char)c) ? c : '?';
  }
  return s;
}

}  // namespace

int cmd_sound(int argc, char** argv) {
  if (argc != 3 || strcmp(argv[0], "synth") != 0)
    return tool_usage_error("usage: swtool sound synth DESCRIPTIONS OUTDIR");
  std::vector<SoundDesc> sounds;
  std::string err;
  // All descriptions are read before the first file is written, so a mistake in any line leaves
  // the output folder untouched.
  if (!read_descriptions(argv[1], &sounds, &err)) return fail(err);
  for (const SoundDesc& d : sounds) {
    // The first failure ends the run, and the files written before it stay.
    if (!synth_one(d, argv[2], &err)) return fail(err);
  }
  return 0;
}

// Returns -1 for a file that is not a WAV, with nothing printed, 1 when loading it fails, and 0
// after the summary.
int tool_info_wav(const char* path) {
  if (!is_wav(path)) return -1;
  uint32_t size;
  OsWaveFormat* f;
  uint8_t* data;
  int32_t r = wav_load(path, &size, &f, &data);
  if (r != WAV_OK) {
    char code[16];
    snprintf(code, sizeof code, "0x%X", (unsigned)r);
    return fail(std::string(path) + ": " + wav_result_text(r) + " (" + code + ")");
  }
  printf("file: %s\nformat: WAV\n", path);
  printf("format tag: %u%s\n", f->format_tag, f->format_tag == OS_WAVE_FORMAT_PCM ? " (PCM)" : "");
  printf("channels: %u\nrate: %u\nbits: %u\nblock align: %u\nbyte rate: %u\nextra format bytes: %u\n", f->channels,
         f->samples_per_sec, f->bits_per_sample, f->block_align, f->avg_bytes_per_sec, f->extra_size);
  // PCM frames are samples; other formats count blocks (their fact chunk has the samples).
  printf("data bytes: %u\n%s: %u\n", size, f->format_tag == OS_WAVE_FORMAT_PCM ? "samples" : "blocks",
         f->block_align ? size / f->block_align : 0);
  printf("data crc32: %08x\n", os_crc32(data, size));
  // The format and the data are released here, so everything printed from them has to come before.
  os_global_free(f);
  os_global_free(data);
  // The chunks inside the RIFF chunk, in file order.
  RiffFile* file;
  RiffChunk riff = {};
  std::string chunks;
  if (riff_open_read(path, &file) == RIFF_OK) {
    if (riff_descend(file, &riff, nullptr, 0) == RIFF_OK) {
      // Descending opens the next chunk inside riff and ascending leaves it again, so each turn
      // moves on by one. The loop ends when no further chunk can be entered.
      for (RiffChunk ck = {}; riff_descend(file, &ck, &riff, 0) == RIFF_OK;) {
        chunks += (chunks.empty() ? "" : " ") + fourcc_text(ck.id) + "(" + std::to_string(ck.size) + ")";
        // A chunk flagged as overrunning is still listed, but the walk stops there.
        if ((ck.flags & RIFF_CHUNK_OVERRUN) || riff_ascend(file, &ck) != RIFF_OK) break;
      }
    }
    riff_close(file);
  }
  printf("chunks: %s\n", chunks.c_str());
  return 0;
}
