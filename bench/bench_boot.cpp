// The game's start-up to the front end's first menu frame: the game's own main (the same
// back ends, services and libraries as the game) whose first game frame, the main menu's,
// ends the process once presented, printing how many frames the start-up presented before
// it. bench/boot_time.sh times it from outside, the loading of the program included.
#include <unistd.h>

#include <cstdio>

#include "app/app.h"
#include "flow/flow.h"
#include "platform/os.h"
#include "platform/os_headless.h"
#include "platform/sdl/os_sdl.h"

namespace {
decltype(g_app_services.game_frame) s_frame_fn;
}  // namespace

int main(int argc, char** argv) {
  os_register_sdl_backend(os_sdl_backend());
  game_register_services();
  s_frame_fn = g_app_services.game_frame;
  g_app_services.game_frame = [] {
    s_frame_fn();
    std::printf("bench_boot: the first menu frame is frame %u\n", os_headless_frame_count());
    std::fflush(stdout);
    _exit(0);
  };
  return app_winmain(argc, argv);
}
