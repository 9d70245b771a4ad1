#!/usr/bin/env bash
# Builds Starwake and runs it from its data folder. With no display it runs the
# headless demo: a fixed number of frames, with the last one saved as a picture.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The game, the content tool and the data folder; the tests and benchmarks are the test
# command's.
cmake --build build --target starwake swtool game_data
cd build/data
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${STARWAKE_PLATFORM:-}" ]; then
  export STARWAKE_PLATFORM=headless
  export STARWAKE_FRAMES="${STARWAKE_FRAMES:-300}"
  export STARWAKE_CAPTURE="${STARWAKE_CAPTURE:-$(dirname "$PWD")/capture}"
  echo "No display: running the headless demo for $STARWAKE_FRAMES frames."
  ../bin/starwake "$@"
  echo "The last frame is in $STARWAKE_CAPTURE/last.png"
else
  exec ../bin/starwake "$@"
fi
