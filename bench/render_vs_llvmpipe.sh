#!/bin/sh
# Times the reference sphere (bench_render's ramp scene: 8,064 smooth triangles with a depth
# buffer at 640x480) in the software renderer beside the same sphere through Mesa's llvmpipe
# (bench_render_osmesa, one rasteriser thread), both pinned to one processor, in interleaved
# rounds so that a shared machine's load falls on both alike. Each round gives each program's
# median frame over 1,000 frames and their ratio; the lowest, median and highest of the rounds
# are printed, the ratio being llvmpipe's time over the software renderer's.
# Usage: bench/render_vs_llvmpipe.sh [BUILD_DIR] [CPU] [ROUNDS]   (from the source root;
# BENCH and GL name other bench_render and bench_render_osmesa binaries)
set -eu
here=$(dirname "$0")
build=${1:-build}
cpu=${2:-2}
rounds=${3:-9}
bench=${BENCH:-$build/bin/bench_render}
gl=${GL:-$build/bin/bench_render_osmesa}
[ -x "$bench" ] || { echo "no $bench: build the project first" >&2; exit 1; }
[ -x "$gl" ] || { echo "no $gl: install OSMesa (Debian: libosmesa6-dev), configure and build again" >&2; exit 1; }
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
i=0
while [ "$i" -lt "$rounds" ]; do
  soft=$(taskset -c "$cpu" "$bench" --ramp | awk '/^bench_render ramp:/ {f = 1} f && /median/ {print $5 + 0; exit}')
  mesa=$(LP_NUM_THREADS=1 GALLIUM_DRIVER=llvmpipe taskset -c "$cpu" "$gl" |
         awk '/^bench_render_osmesa ramp:/ {f = 1} f && /median/ {print $5 + 0; exit}')
  echo "$soft $mesa" | awk '{printf "soft %s\nmesa %s\nratio %.4f\n", $1, $2, $2 / $1}' >>"$tmp"
  i=$((i + 1))
done
echo "reference sphere, 8064 triangles at 640x480, pinned to processor $cpu, $rounds interleaved rounds:"
for f in soft mesa ratio; do
  case $f in
    soft) what="software renderer, ms" ;;
    mesa) what="llvmpipe, 1 thread, ms" ;;
    ratio) what="ratio llvmpipe / software" ;;
  esac
  awk -v f="$f" '$1 == f {print $2}' "$tmp" | sort -g |
    awk -v fmt="  $(printf '%-26s' "$what") lowest %7.3f  median %7.3f  highest %7.3f\n" -f "$here/spread.awk"
done
