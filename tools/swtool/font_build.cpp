// swtool font build: renders a TrueType font through the game's font builder and saves it
// with the game's font writers, as a colour font (levels, or shades of one palette family)
// or a mono font.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gfx/file_error.h"
#include "gfx/fontbuild.h"
#include "gfx/fontfile.h"
#include "tools/swtool/swtool.h"

namespace {

constexpr const char* k_usage =
    "usage: swtool font build FONTFILE.ttf SIZE OUT [--smooth|--glow] [--mono|--family BASE]\n"
    "                         [--advance N] [--line N] [--layout A|B]\n"
    "  --smooth      render at SIZE points and halve (the default); --glow: full size, trimmed\n"
    "  --mono        a mono font: background 16, ink 255 where the level is 128 or more\n"
    "  --family B    a colour font in the shades of the palette family starting at B\n"
    "                (16, 48, ..., 208); without it the glyphs keep the builder's levels\n"
    "  --advance N   added to every advance; --line N added to the line height\n"
    "  --layout L    B (the default) keeps the builder's advances; A keeps none: its loader\n"
    "                takes width + 1, so the space picture is widened to keep its advance\n";

// Returns 1, the exit code for a failed build; wrong usage that prints k_usage returns 2.
int error(const std::string& text) {
  fprintf(stderr, "swtool font: %s\n", text.c_str());
  return 1;
}

// Accepts a decimal number only when it fills the text to its end and lies within lo..hi, so "12x"
// and "" fail. On failure *out keeps its old value, which lets callers preset a default.
bool parse_int(const char* text, int lo, int hi, int* out) {
  char* end = nullptr;
  long v = strtol(text, &end, 10);
  if (!text[0] || *end || v < lo || v > hi) return false;
  *out = (int)v;
  return true;
}

// Recolours every distinct glyph picture once (the missing characters share the space's).
template <typename Op>
void each_picture(Font* font, Op op) {
  // Assumes that no glyph slot is null, because the picture is read without a check.
  for (int c = 0; c < FONT_CODES; c++) {
    Picture* p = font->glyphs[c];
    bool seen = false;
    // Looks for the same picture in an earlier slot. A second pass would change the pixels again:
    // with family 16, level 128 becomes 32, and another pass would turn that into 20.
    for (int k = 0; k < c && !seen; k++) seen = font->glyphs[k] == p;
    if (seen) continue;
    size_t n = (size_t)p->width * (size_t)p->height;
    for (size_t i = 0; i < n; i++) p->pixels[i] = op(p->pixels[i]);
  }
}

// Layout A stores no advances (its loader takes width + 1): the shared blank picture of
// the space becomes advance[32] - 1 columns wide, so that spaces keep their width.
bool widen_space(Font* font) {
  Picture* old = font->glyphs[FONT_BLANK];
  // With an advance of 9 the picture must be 8 columns wide, since the loader adds 1 to the width.
  int width = font->advance[FONT_BLANK] - 1;
  // The picture is only ever widened; one that is already wide enough stays.
  if (width <= old->width) return true;
  Picture* p = fontgen_new_picture(width, old->height);
  // Nothing in the font has changed yet, so the caller can still free it as usual.
  if (!p) return false;
  p->hot_x = old->hot_x;
  p->hot_y = old->hot_y;
  memset(p->pixels, old->pixels[0], (size_t)width * (size_t)old->height);  // the blank's own background
  // Missing characters share the space's picture, so all their slots move to the new one before
  // the old one is freed. Otherwise they would point to freed memory, and build would count them
  // as glyphs.
  for (int c = 0; c < FONT_CODES; c++)
    if (font->glyphs[c] == old) font->glyphs[c] = p;
  free(old);
  return true;
}

// Takes the arguments after "build": font file, size, output, then options in any order. The font
// built here is owned by this function and is freed on both the failing and the normal way out.
int build(int argc, char** argv) {
  if (argc < 3) {
    fputs(k_usage, stderr);
    return 2;
  }
  const char* ttf = argv[0];
  const char* out = argv[2];
  int points = 0;
  if (!parse_int(argv[1], 1, 500, &points))
    return tool_usage_error(std::string("font build: size \"") + argv[1] + "\" is not 1..500");
  // image stands for layout B and selects the writer at the end.
  bool smooth = true, mono = false, image = true;
  int family = -1, extra_advance = 0, extra_line = 0;
  for (int i = 3; i < argc; i++) {
    const char* a = argv[i];
    // An option that needs a value but comes last matches none of the branches and is reported as
    // unknown.
    bool more = i + 1 < argc;
    if (strcmp(a, "--smooth") == 0) {
      smooth = true;
    } else if (strcmp(a, "--glow") == 0) {
      smooth = false;
    } else if (strcmp(a, "--mono") == 0) {
      mono = true;
    } else if (strcmp(a, "--layout") == 0 && more) {
      const char* l = argv[++i];
      if (strcmp(l, "A") != 0 && strcmp(l, "B") != 0) return tool_usage_error("font build: --layout takes A or B");
      image = l[0] == 'B';
    } else if (strcmp(a, "--family") == 0 && more) {
      // The range test runs first, so the remainder is only taken of a parsed number: 48 - 16 = 32
      // passes, 50 - 16 = 34 does not. By then i has moved on, so the message quotes the value.
      if (!parse_int(argv[++i], 16, 208, &family) || (family - 16) % 32 != 0)
        return tool_usage_error(std::string("font build: family \"") + argv[i] + "\" is not one of 16, 48, ..., 208");
    } else if (strcmp(a, "--advance") == 0 && more) {
      if (!parse_int(argv[++i], -32, 32, &extra_advance))
        return tool_usage_error("font build: --advance takes -32..32");
    } else if (strcmp(a, "--line") == 0 && more) {
      if (!parse_int(argv[++i], -64, 64, &extra_line)) return tool_usage_error("font build: --line takes -64..64");
    } else {
      fputs(k_usage, stderr);
      return tool_usage_error(std::string("font build: unknown option \"") + a + "\"");
    }
  }
  // family stays -1 unless the option was given.
  if (mono && family >= 0) return tool_usage_error("font build: --mono and --family exclude each other");

  // The builder previews on the back buffer; the tool gives it one of its own.
  static uint8_t preview[640 * 480];
  Picture preview_picture = {preview, 640, 480, 0, 0};
  // preview_picture lives on this stack frame, so the old back buffer is put back right after the
  // build, before any return can leave the global pointing to it.
  Picture* saved_back = g_back_buffer;
  g_back_buffer = &preview_picture;
  fontgen_set_source(ttf, points);
  // Drops an older message, so that the text printed after a failure does not come from earlier
  // work.
  gfx_file_error_clear();
  Font* font = smooth ? fontgen_build_smooth(extra_advance, extra_line) : fontgen_build_glow(extra_advance, extra_line);
  g_back_buffer = saved_back;
  if (!font) return error(gfx_file_error());

  if (mono) {
    each_picture(font, [](uint8_t v) { return (uint8_t)(v >= 128 ? 255 : 16); });
  } else if (family >= 0) {
    // Levels up to 16 become index 0. The rest spread over the 32 shades of the family: level 128
    // gives family + 16 and level 255 gives family + 31, so even family 208 ends at 239 and fits a
    // byte.
    each_picture(font, [family](uint8_t v) { return (uint8_t)(v <= 16 ? 0 : family + v * 32 / 256); });
  }
  if (!image && !widen_space(font)) {
    fontgen_free_font(font);
    return error("out of memory");
  }
  bool ok = image ? font_save_image(font, out) : font_save(font, out);
  int glyphs = 0;
  // Compares pictures, not codes: characters that share the space's picture are not counted. This
  // and the line height must be read before the font is freed.
  for (int c = 0; c < FONT_CODES; c++) glyphs += font->glyphs[c] != font->glyphs[FONT_BLANK];
  int line = font->line_height;
  fontgen_free_font(font);
  if (!ok) return error(gfx_file_error());
  printf("%s: %s, %d glyphs besides the space, line height %d, layout %s\n", out, g_fontgen_status, glyphs, line,
         image ? "B" : "A");
  return 0;
}

}  // namespace

// Drops the word "build", so that build finds the font file at argv[0].
int cmd_font(int argc, char** argv) {
  if (argc >= 1 && strcmp(argv[0], "build") == 0) return build(argc - 1, argv + 1);
  fputs(k_usage, stderr);
  return 2;
}
