#!/bin/sh
# Times bench_script's counting loop, in both of its forms, beside the same loop in Lua 5.4
# (bench/loop.lua), and its loop of the other jumps (which has no Lua twin), all pinned
# to one processor, in interleaved rounds so that a shared machine's load falls on all
# alike. Each round is each program's best of five runs; the best round and the median
# round of each are printed, in ns per iteration.
# Usage: bench/script_vs_lua.sh [BUILD_DIR] [CPU] [ROUNDS] [ITERATIONS]   (from the source root;
# BENCH names another bench_script binary, LUA another Lua)
set -eu
here=$(dirname "$0")
build=${1:-build}
cpu=${2:-2}
rounds=${3:-9}
iterations=${4:-5000000}
lua=${LUA:-lua5.4}
bench=${BENCH:-$build/bin/bench_script}
[ -x "$bench" ] || { echo "no $bench: build the project first" >&2; exit 1; }
command -v "$lua" >/dev/null || { echo "no $lua on the path (set LUA)" >&2; exit 1; }
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
i=0
while [ "$i" -lt "$rounds" ]; do
  taskset -c "$cpu" "$bench" 2000 "$iterations" |
    awk '/^loop, one command a line/ {f = "lines"} /^loop, all on one line/ {f = "one_line"} /^loop, the other jumps/ {f = "jumps"}
         /^run / {for (k = 1; k < NF; k++) if ($(k + 1) == "ns" && $(k + 2) == "per" && $(k + 3) == "iteration,") print f, $k}' >>"$tmp"
  taskset -c "$cpu" "$lua" bench/loop.lua "$iterations" | awk '{print "lua", $(NF - 3)}' >>"$tmp"
  i=$((i + 1))
done
echo "counting loop, $iterations iterations, pinned to processor $cpu, $rounds interleaved rounds (ns per iteration):"
for f in lines one_line jumps lua; do
  case $f in
    lines) what="script, one command a line" ;;
    one_line) what="script, all on one line" ;;
    jumps) what="script, the other jumps" ;;
    lua) what="Lua, locals" ;;
  esac
  awk -v f="$f" '$1 == f {print $2}' "$tmp" | sort -g |
    awk -v fmt="  $(printf '%-27s' "$what") best %6.2f  median %6.2f  worst %6.2f\n" -f "$here/spread.awk"
done
