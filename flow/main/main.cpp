// The program: registers the device back end and the game's services, then runs the frame.
#include "app/app.h"
#include "flow/flow.h"
#include "platform/os.h"
#include "platform/sdl/os_sdl.h"

int main(int argc, char** argv) {
  os_register_sdl_backend(os_sdl_backend());
  game_register_services();
  return app_winmain(argc, argv);
}
