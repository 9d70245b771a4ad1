// Choosing and starting the platform back end. The game registers the sdl back end and
// calls os_init before anything else of this layer; tests use headless directly.
#pragma once

#include "platform/os_backend.h"

enum OsBackendChoice : int { OS_BACKEND_AUTO = 0, OS_BACKEND_SDL = 1, OS_BACKEND_HEADLESS = 2 };

// Makes a device back end available to OS_BACKEND_AUTO and OS_BACKEND_SDL.
void os_register_sdl_backend(const OsBackend* backend);

// Starts a back end. AUTO honours STARWAKE_PLATFORM (sdl or headless) and otherwise
// takes sdl when a display opens, else headless. Returns false when the back end that
// was asked for cannot start.
bool os_init(OsBackendChoice choice);
void os_shutdown();

// Name of the running back end ("sdl", "headless") or "" before os_init.
const char* os_backend_name();
