#!/bin/sh
# Measures the CPU the game takes while it shows the static demo screen in a window on a
# virtual X server of its own: user plus system time of the game's process over SECONDS
# seconds, after a settling time, as a share of one core (the X server's share beside it).
# The game is then ended with SIGTERM, which it takes as a close of its window.
# Usage: bench/idle_cpu.sh [BUILD_DIR] [SECONDS]   (run from the source root)
set -eu
build=${1:-build}
seconds=${2:-20}
settle=3
tmp=$(mktemp -d)
xpid=""
gpid=""
cleanup() {
  [ -n "$gpid" ] && kill "$gpid" 2>/dev/null || true
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.txt" &
xpid=$!
for _ in $(seq 100); do
  [ -s "$tmp/display" ] && break
  sleep 0.1
done
[ -s "$tmp/display" ] || { echo "Xvfb did not start"; cat "$tmp/xvfb.txt"; exit 1; }
export DISPLAY=":$(cat "$tmp/display")"
export XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" STARWAKE_WINDOWED=1 STARWAKE_PLATFORM=sdl
bin=$(cd "$build/bin" && pwd)/starwake
cd "$build/data"
"$bin" >"$tmp/out.txt" 2>&1 &
gpid=$!
sleep "$settle"
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
kill -0 "$gpid" 2>/dev/null || { echo "the game ended early"; cat "$tmp/out.txt"; exit 1; }
hz=$(getconf CLK_TCK)
g0=$(ticks "$gpid")
x0=$(ticks "$xpid")
sleep "$seconds"
g1=$(ticks "$gpid")
x1=$(ticks "$xpid")
kill -TERM "$gpid"
rc=0
wait "$gpid" || rc=$?
gpid=""
awk -v g=$((g1 - g0)) -v x=$((x1 - x0)) -v s="$seconds" -v hz="$hz" -v rc="$rc" \
  'BEGIN { printf "game %.1f%% of a core, X server %.1f%%, over %d s; exit code after SIGTERM %d\n", 100 * g / hz / s, 100 * x / hz / s, s, rc }'
