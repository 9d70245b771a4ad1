// swtool: the content tool. One subcommand a word; each prints its own usage.
#include <cstdio>
#include <cstring>

#include "tools/swtool/swtool.h"

namespace {
// Picks the handler of a subcommand by its first word and turns the handler's result into the exit
// status of the program. The table k_commands ties each name to its usage text and its function,
// and both the dispatch in main and the listing in print_usage walk it, so a new row is enough to
// add a command. Help requests are answered before any handler runs. A missing or unknown command
// prints the whole listing to stderr and returns TOOL_EXIT_USAGE.
struct Command {
  const char* name;
  // Printed straight after "swtool ", so the text must begin with the command's own name.
  const char* usage;
  // argv[0] is the first word after the command's name, not the program, and argc is 0 when
  // nothing follows, so a handler must check argc before it reads argv[0].
  int (*run)(int argc, char** argv);
};

constexpr Command k_commands[] = {
    {"info",
     "info FILE                      summary of a PCX, IFF, palette, PNG, colour map (.map), shade table (.shd), font, "
     "pack, records, pilot, WAV, chunk, movie, star catalogue (.cat) or celestial-body table (.csv) file",
     cmd_info},
    {"convert", "convert IN OUT [--palette P] [--text]  between PCX, IFF, raw palette, PNG and .pix (by extension)",
     cmd_convert},
    {"render-text",
     "render-text FONT TEXT OUT.png [--palette P] [--width W]  UTF-8 text drawn with a font file, in the game's "
     "character set",
     cmd_render_text},
    {"pack", "pack create OUT.pak [-C DIR] FILES... | list PAK | extract PAK DIR  pack files", cmd_pack},
    {"palette", "palette build OUT.pal          the game's palette, colour map, shade tables and glow images",
     cmd_palette},
    {"font", "font build TTF SIZE OUT [--smooth|--glow] [--mono|--family B]  a font file from a TrueType font",
     cmd_font},
    {"sound", "sound synth DESC OUTDIR         16-bit mono 22,050 Hz WAV sound effects from a description file",
     cmd_sound},
    {"ui", "ui build-pictures DIR [--palette P]  the in-flight pictures, in the game's palette (DIR/game.pal)", cmd_ui},
    {"script", "script check [-C DIR] [-w] FILE... | dump FILE | keywords  compile scripts as the game does",
     cmd_script},
    {"model",
     "model demo OUTDIR [--text]      the demo models (.3d), their materials (.mtl) and the panel's colour map",
     cmd_model},
    {"lwo", "lwo build DESC OUTDIR           LightWave object models, their box files and textures from a description",
     cmd_lwo},
    {"render",
     "render FILE OUT.png [--yaw D] [--pitch D] [--distance D] [--fov D] [--wire|--solid] [--material M]  a model "
     "drawn lit",
     cmd_render},
    {"movie",
     "movie demo OUTDIR              the demo movies: the intro (intro.mkv), the widget clip (radar.mkv), the jump "
     "(jump.mkv), the surface screen (screen.mkv) and the comms clips",
     cmd_movie},
    {"galaxy",
     "galaxy catalogue SOURCE OUT.cat | convert LIST OUT.cat [--limit N] | bodies IN.csv OUT.csv  the star "
     "catalogue from a star description or a fixed-column star list; the body table checked and copied",
     cmd_galaxy},
    {"title",
     "title build OUT.pcx --palette P --font F [--scale N] [--text T] [--small-font F] [--line T]...  a title or end "
     "picture; title menu DIR --palette P --font F --small-font F  the menu and manual pictures",
     cmd_title},
};

bool is_help(const char* word) { return strcmp(word, "--help") == 0 || strcmp(word, "-h") == 0; }

// The stream is the caller's choice: stdout when help was asked for, stderr when the command line
// was wrong.
void print_usage(FILE* to) {
  fprintf(to, "usage: swtool COMMAND ...   (swtool COMMAND --help: that command alone)\n");
  for (const Command& c : k_commands) fprintf(to, "  swtool %s\n", c.usage);
  fprintf(to, "exit codes: 0 done, 1 the work failed, 2 a wrong command line\n");
}
}  // namespace

// Returns the exit code so that a handler can report and leave in one statement.
int tool_usage_error(const std::string& text) {
  fprintf(stderr, "swtool: %s\n", text.c_str());
  return TOOL_EXIT_USAGE;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    print_usage(stderr);
    return TOOL_EXIT_USAGE;
  }
  if (is_help(argv[1]) || strcmp(argv[1], "help") == 0) {
    print_usage(stdout);
    return TOOL_EXIT_OK;
  }
  for (const Command& c : k_commands) {
    if (strcmp(argv[1], c.name) != 0) continue;
    // Asked for help (--help anywhere in its words), a command shows its usage and does nothing.
    for (int i = 2; i < argc; i++) {
      // -h counts only directly after the command's name: "swtool pack -h" shows the usage, while
      // "swtool pack list -h" passes -h on as an ordinary word.
      if (strcmp(argv[i], "--help") == 0 || (i == 2 && strcmp(argv[i], "-h") == 0)) {
        printf("usage: swtool %s\n", c.usage);
        return TOOL_EXIT_OK;
      }
    }
    // Drops the program and command names: "swtool pack list a.pak" has argc 4, and the handler
    // gets 2 words, "list" and "a.pak".
    return c.run(argc - 2, argv + 2);
  }
  fprintf(stderr, "swtool: unknown command \"%s\"\n", argv[1]);
  print_usage(stderr);
  return TOOL_EXIT_USAGE;
}
