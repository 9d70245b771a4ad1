// The program: registers the device back end and the game's services, then runs the frame.
#include "app/app.h"
#include "flow/flow.h"
#include "platform/os.h"
#ifdef SW_HAVE_SDL
#include "platform/sdl/os_sdl.h"
#endif

int main(int argc, char** argv) {
#ifdef SW_HAVE_SDL
  os_register_sdl_backend(os_sdl_backend());
#endif
  game_register_services();
  return app_winmain(argc, argv);
}
