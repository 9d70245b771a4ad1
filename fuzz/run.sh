#!/usr/bin/env bash
# Builds the fuzz targets (build-fuzz/: clang with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each on its seeds and its regression inputs.
#
#   fuzz/run.sh [SECONDS] [TARGET...]   each target for SECONDS (default 60), four at a
#                                       time; new inputs gather in build-fuzz/corpus/TARGET
#   fuzz/run.sh --ci [TARGET...]        every regression input once, then each target for
#                                       a fixed number of runs from its seeds (./test.sh)
#
# TARGET is a name without its fuzz_ prefix (pcx, r3d_model, ...); none means all. A fault
# leaves its input in build-fuzz/artifacts/ and the run's log in build-fuzz/logs/; keep
# a small input that shows it in fuzz/regress/TARGET/ once it is mended.
# FUZZ_JOBS (default 4) targets run at the same time; FUZZ_CI_RUNS (default 10000) is the
# number of runs of each target in --ci.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=time
seconds=60
if [ "${1:-}" = "--ci" ]; then
  mode=ci
  shift
elif [[ "${1:-}" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
jobs=${FUZZ_JOBS:-4}
ci_runs=${FUZZ_CI_RUNS:-10000}

all_targets=(pcx palette table64k iff font text pack res roster script wav r3d_model r3d_node r3d_mtl
  r3d_pix r3d_ascii r3d_image r3d_lexer r3d_config input_script registry cmdline png lwo htext objectives campaign settings
  dialogue movie star_catalogue body_table far_model outline)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")
for t in "${targets[@]}"; do
  if [[ ! " ${all_targets[*]} " =~ " $t " ]]; then
    echo "fuzz/run.sh: no target $t (targets: ${all_targets[*]})" >&2
    exit 2
  fi
done

# The fuzz build, and the plain build's demo content (the seeds).
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DSW_FUZZ=ON -DSW_TESTS=OFF -DSW_WERROR=ON >/dev/null
cmake --build build-fuzz --target fuzz_targets
if [ ! -f build/data/models/box.3d ] || [ ! -f build/bin/swtool ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSW_WERROR=ON >/dev/null
  cmake --build build --target game_data swtool
fi

# Seeds: demo content, test fixtures, files made by the tools and make_seeds, and the
# checked-in seeds of fuzz/seeds/.
data=build/data
swtool=build/bin/swtool
seeds=build-fuzz/seeds
rm -rf "$seeds"
mkdir -p "$seeds"
for t in "${all_targets[@]}"; do mkdir -p "$seeds/$t"; done
add() {  # add TARGET FILE...: copies the files that exist
  local t=$1
  shift
  local f
  for f in "$@"; do [ -f "$f" ] && cp "$f" "$seeds/$t/"; done
  return 0
}
add pcx "$data"/*.pcx tests/fixtures/pcx/*.pcx
add palette "$data/game.pal"
add table64k "$data/game.map" "$data/game.shd"
add iff "$data"/cockpit/*.iff
add font "$data"/*.fnt
add text "$data/stroke.txt" data/scripts/*.scr
add script data/scripts/*.scr tests/fixtures/scripts/*.scr
add wav "$data"/sound/{beep,click,dock}.wav tests/fixtures/wav/*.wav
add r3d_model "$data"/models/*.3d
add r3d_mtl "$data"/models/*.mtl
add r3d_pix "$data"/models/*.pix
add r3d_ascii data/models/pyramid.asc
add htext "$data"/pages/*.htm
add objectives "$data"/missions/goals*.txt
add campaign "$data"/missions/missions.csv
add dialogue "$data"/missions/talk*.txt fuzz/seeds/dialogue/*
add star_catalogue "$data"/galaxy/stars.cat
add outline "$data"/models/sys_*.lwo "$data"/models/rock_small.lwo
add body_table "$data"/galaxy/bodies.csv
{ printf '\x00'; cat "$data/options.txt"; } >"$seeds/settings/options"
{ printf '\x01'; cat "$data/ranks.txt"; } >"$seeds/settings/ranks"
for t in cmdline registry input_script r3d_lexer r3d_config; do add "$t" fuzz/seeds/"$t"/*; done
tmp=build-fuzz/seed-work
rm -rf "$tmp"
mkdir -p "$tmp"
"$swtool" model demo "$tmp/text" --text >/dev/null
for f in box.3d panel.3d box.mtl panel.mtl panel_map.pix; do
  case $f in
    *.3d) t=r3d_model ;;
    *.mtl) t=r3d_mtl ;;
    *) t=r3d_pix ;;
  esac
  cp "$tmp/text/$f" "$seeds/$t/text_$f"
done
"$swtool" font build /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 9 "$seeds/font/layout_b.fnt" --glow --mono \
  --layout B >/dev/null 2>&1 || true
"$swtool" convert "$data/game.pal" "$tmp/palette.iff" >/dev/null
"$swtool" convert "$data/glow0.pcx" "$seeds/png/glow0.png" >/dev/null
"$swtool" convert "$data/cockpit/icon01.iff" "$seeds/png/icon01.png" >/dev/null
cp "$tmp/palette.iff" "$seeds/iff/"
"$swtool" pack create "$seeds/pack/demo.pak" -C "$data" game.pal stroke.txt models/box.mtl scripts/boot.scr >/dev/null
# The resource loads: a first byte naming the kind (as fuzz_res.cpp orders them), then a file.
res_files=("$tmp/palette.iff" "$data/cockpit/icon01.iff" "$data/glow0.pcx" "$data/glow4.pcx" "$data/title.pcx"
  "$data/game.map" "$data/hud.fnt" "$seeds/font/layout_b.fnt" "$data/stroke.txt")
for i in "${!res_files[@]}"; do
  f=${res_files[$i]}
  [ -f "$f" ] && { printf "\\x$(printf %02x "$i")"; cat "$f"; } >"$seeds/res/kind$i"
done
# The object files: a first byte naming the reader (as fuzz_lwo.cpp orders them), then a file.
for f in "$data"/models/*.lwo; do
  [ -f "$f" ] || continue
  b=$(basename "$f" .lwo)
  case $b in
    *_box) { printf '\x01'; cat "$f"; } >"$seeds/lwo/$b" ;;
    *) { printf '\x00'; cat "$f"; } >"$seeds/lwo/$b"; { printf '\x02'; cat "$f"; } >"$seeds/lwo/map_$b" ;;
  esac
done
# Far files are whole object files.
for f in "$data"/models/*.lwo; do [ -f "$f" ] && cp "$f" "$seeds/far_model/"; done
ASAN_OPTIONS=detect_leaks=0 build-fuzz/bin/make_seeds "$seeds" >/dev/null
rm -rf "$tmp"

mkdir -p build-fuzz/logs build-fuzz/artifacts build-fuzz/tmp
export FUZZ_ROOT=$PWD FUZZ_MODE=$mode FUZZ_SECONDS=$seconds FUZZ_CI_RUNS=$ci_runs
export TMPDIR=$PWD/build-fuzz/tmp ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# One target: its regression inputs once each, then the fuzzing run. Prints one line.
# Paths are absolute: some targets change their working directory.
run_one() {
  local t=$1
  local b=$FUZZ_ROOT/build-fuzz
  local bin=$b/bin/fuzz_$t log=$b/logs/$t.log regress_dir=$FUZZ_ROOT/fuzz/regress/$t
  local common=(-timeout=30 -rss_limit_mb=2048 -artifact_prefix="$b/artifacts/$t-")
  : >"$log"
  local regress=()
  if [ -d "$regress_dir" ]; then
    while IFS= read -r -d '' f; do regress+=("$f"); done < <(find "$regress_dir" -type f -print0 | sort -z)
  fi
  if [ ${#regress[@]} -gt 0 ] && ! "$bin" "${common[@]}" "${regress[@]}" >>"$log" 2>&1; then
    echo "fuzz_$t: FAILED on a regression input (log: $log)"
    tail -n 40 "$log"
    return 1
  fi
  local corpus args
  if [ "$FUZZ_MODE" = ci ]; then
    corpus=$b/ci-corpus/$t
    rm -rf "$corpus"
    args=(-runs="$FUZZ_CI_RUNS" -seed=1)
  else
    corpus=$b/corpus/$t
    args=(-max_total_time="$FUZZ_SECONDS")
  fi
  mkdir -p "$corpus"
  local dirs=("$corpus" "$b/seeds/$t")
  [ -d "$regress_dir" ] && dirs+=("$regress_dir")
  if ! "$bin" "${common[@]}" "${args[@]}" -close_fd_mask=3 -print_final_stats=1 "${dirs[@]}" >>"$log" 2>&1; then
    echo "fuzz_$t: FAILED (log: $log; the input is in build-fuzz/artifacts/)"
    tail -n 40 "$log"
    return 1
  fi
  local execs
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  echo "fuzz_$t: ${#regress[@]} regression inputs, ${execs:-?} executions, no fault"
}
export -f run_one

printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {}
