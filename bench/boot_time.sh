#!/bin/sh
# Times the game's start-up to the front end's first menu frame on the headless back end:
# bench_boot (the game's own main, ended by its first game frame) started ROUNDS times
# pinned to one processor, each run timed whole from outside (the loading of the program
# and its libraries included); prints the lowest, median and highest wall time. Its own
# configuration and data folders (temporary) keep a game running beside it from holding
# the single-instance lock.
# Usage: bench/boot_time.sh [BUILD_DIR] [CPU] [ROUNDS]   (from the source root)
set -eu
build=${1:-build}
cpu=${2:-2}
rounds=${3:-21}
boot=$(cd "$build/bin" && pwd)/bench_boot
[ -x "$boot" ] || { echo "no $boot: build the project first" >&2; exit 1; }
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
cd "$build/data"
export STARWAKE_PLATFORM=headless XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
taskset -c "$cpu" "$boot" >/dev/null  # a first run fills the file cache
i=0
while [ "$i" -lt "$rounds" ]; do
  start=$(date +%s%N)
  taskset -c "$cpu" "$boot" >"$home/out"
  end=$(date +%s%N)
  echo $(((end - start) / 1000)) >>"$home/times"
  i=$((i + 1))
done
sed -n 1p "$home/out"
sort -n "$home/times" | awk -v c="$cpu" '{v[NR] = $1 / 1000} END {m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
  printf "start-up to the first menu frame, headless, pinned to processor %s, %d runs:\n  lowest %.1f ms  median %.1f ms  highest %.1f ms\n", c, NR, v[1], m, v[NR]}'
