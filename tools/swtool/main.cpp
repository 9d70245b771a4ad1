// swtool: the content tool. One subcommand a word; each prints its own usage.
#include <cstdio>
#include <cstring>

#include "tools/swtool/swtool.h"

namespace {
struct Command {
  const char* name;
  const char* usage;
  int (*run)(int argc, char** argv);
};

constexpr Command k_commands[] = {
    {"info", "info FILE                      summary of a PCX, IFF, palette, PNG, pack, records, pilot, WAV or chunk file", cmd_info},
    {"convert", "convert IN OUT [--palette P] [--text]  between PCX, IFF, raw palette, PNG and .pix (by extension)", cmd_convert},
    {"render-text", "render-text FONT TEXT OUT.png [--palette P] [--width W]  text drawn with a font file", cmd_render_text},
    {"pack", "pack create OUT.pak [-C DIR] FILES... | list PAK | extract PAK DIR  pack files", cmd_pack},
    {"palette", "palette build OUT.pal          the game's palette, colour map, shade tables and glow images", cmd_palette},
    {"font", "font build TTF SIZE OUT [--smooth|--glow] [--mono|--family B]  a font file from a TrueType font", cmd_font},
    {"sound", "sound synth DESC OUTDIR         16-bit mono 22,050 Hz WAV sound effects from a description file", cmd_sound},
    {"ui", "ui build-pictures DIR [--palette P]  the in-flight pictures, in the game's palette (DIR/game.pal)", cmd_ui},
    {"script", "script check [-C DIR] [-w] FILE... | dump FILE | keywords  compile scripts as the game does", cmd_script},
    {"model", "model demo OUTDIR [--text]      the demo models (.3d), their materials (.mtl) and the panel's colour map", cmd_model},
    {"render", "render FILE OUT.png [--yaw D] [--pitch D] [--wire|--solid] [--material M]  a model drawn lit", cmd_render},
    {"title", "title build OUT.pcx --palette P --font F [--scale N] [--text T] [--small-font F] [--line T]...  a title or end picture", cmd_title},
};

int usage() {
  fprintf(stderr, "usage: swtool COMMAND ...\n");
  for (const Command& c : k_commands) fprintf(stderr, "  swtool %s\n", c.usage);
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  for (const Command& c : k_commands) {
    if (strcmp(argv[1], c.name) == 0) return c.run(argc - 2, argv + 2);
  }
  fprintf(stderr, "swtool: unknown command \"%s\"\n", argv[1]);
  return usage();
}
