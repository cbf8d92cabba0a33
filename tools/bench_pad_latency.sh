#!/usr/bin/env bash
# Benchmarks how long a gamepad press takes to reach the launcher's interface
# under Wine, on an Xvfb of its own: build/bin/bench_pad/ProjectQuillmar.exe
# (the launcher with a virtual Xbox controller, tools/bench_pad_hook.cpp)
# brings its window to the front and presses Y after quiet stretches of
# varied length (40 of 0.15 to 3 s, then 5, 15, 30 and 60 s), each measured
# from the moment the button is set on the virtual controller to the key event
# the interface is fed for it. Prints every press, and per kind of stretch the
# fewest, median and most milliseconds against the goal of 20 ms. A benchmark,
# not a test: it exits 0 whether or not the goal is met (non-zero only when
# something did not run).
#
#   tools/bench_pad_latency.sh [-b BUILD_DIR] [-l LONGEST_SECONDS]
#
#   BUILD_DIR         holds bin/bench_pad/ProjectQuillmar.exe; built with
#                     tools/build.sh when missing. Default $QUILLMAR_BUILD_DIR or build/.
#   LONGEST_SECONDS   the longest quiet stretch (5, 15, 30 and 60 s are taken up
#                     to it; more than 60 adds one of that length). Default 60.
set -euo pipefail
export LC_ALL=C

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

usage() {
  sed -n '/^#   tools\/bench_pad_latency.sh/,/^#                     to it/p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
}

build_dir=${QUILLMAR_BUILD_DIR:-}
longest=60
while (($#)); do
  case $1 in
    -b | --build) build_dir=$2; shift 2 ;;
    -l | --longest) longest=$2; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    *) echo "bench: unknown argument '$1'" >&2; usage >&2; exit 2 ;;
  esac
done
[[ $longest =~ ^[0-9]+$ ]] || { echo "bench: LONGEST_SECONDS must be a whole number" >&2; exit 2; }

log() { echo "bench: $*" >&2; }
die() { echo "bench: error: $*" >&2; exit 1; }

build_dir=${build_dir:-$repo/build}
if [[ ! -f $build_dir/bin/bench_pad/ProjectQuillmar.exe ]]; then
  log "building into $build_dir"
  build_dir=$(QUILLMAR_BUILD_DIR=$build_dir "$repo/tools/build.sh" | tail -n1)
fi
build_dir=$(cd "$build_dir" && pwd)
work_dir=$build_dir/bench-pad-latency
run_folder=$work_dir/launcher
results=$work_dir/presses.txt
wine_log=$work_dir/wine-output.log
mkdir -p "$work_dir"
# A folder of its own: no game, settings or leftovers from an earlier run.
rm -rf "$run_folder"
mkdir -p "$run_folder"
cp "$build_dir/bin/bench_pad/ProjectQuillmar.exe" "$run_folder/"
printf '[launcher]\ncheck_updates=0\n' >"$run_folder/settings.ini"
rm -f "$results"
: >"$wine_log"

# [SECTION] Wine session

source "$repo/tools/wine_session.sh"
log "starting the Wine session in $work_dir/wine-prefix, on an Xvfb of its own"
wine_session_start "$work_dir/wine-prefix" "" own-display

# [SECTION] Measured run

# 40 short stretches (about 1.6 s each) and the long ones, plus start-up.
bound=$((40 * 4 + 5 + 15 + 30 + 60 + longest + 120))
estimate=64
for s in 5 15 30 60; do ((s <= longest)) && estimate=$((estimate + s)); done
((longest > 60)) && estimate=$((estimate + longest))
log "pressing Y for about $estimate s"
status=0
(cd "$run_folder" && QUILLMAR_BENCH_PAD_PRESSES=$(wine_path "$results") QUILLMAR_BENCH_PAD_LONGEST=$longest \
  exec timeout "$bound" wine ProjectQuillmar.exe) >>"$wine_log" 2>&1 || status=$?
[[ -f $results ]] || die "the launcher wrote no results (exit code $status; see $wine_log)"
grep -q '^error:' "$results" && die "$(grep '^error:' "$results")"
grep -qx 'done' "$results" || die "the run did not finish (exit code $status; see $results)"

# [SECTION] Report

summary() {  # LABEL: the latencies on stdin, one per line
  sort -n | awk -v label="$1" '
    { v[NR] = $1 }
    END {
      if (NR == 0) { printf "  %-26s none\n", label; exit }
      median = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "  %-26s %3d presses: %6.2f / %6.2f / %6.2f ms (fewest / median / most)\n", label, NR, v[1], median, v[NR]
    }'
}
report=$work_dir/results.txt
{
  echo "Gamepad press latency, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(wine --version 2>/dev/null)"
  echo "  from the button set on a virtual controller to the interface's key event; window in front"
  sed -n 's/^press after \([0-9]*\) ms quiet: \([0-9.]*\) ms$/\1 \2/p' "$results" | awk '$1 < 5000 { print $2 }' |
    summary "after 0.15-3 s quiet"
  for ms in 5000 15000 30000 60000; do
    sed -n "s/^press after $ms ms quiet: \([0-9.]*\) ms\$/\1/p" "$results" | summary "after $((ms / 1000)) s quiet"
  done
  if ((longest > 60)); then
    sed -n "s/^press after $((longest * 1000)) ms quiet: \([0-9.]*\) ms\$/\1/p" "$results" | summary "after $longest s quiet"
  fi
  sed -n 's/^release: \([0-9.]*\) ms$/\1/p' "$results" | summary "releases (60 ms presses)"
  unseen=$(grep -c 'not seen' "$results" || true)
  echo "  presses or releases not seen within 2 s: $unseen"
  most=$(sed -n 's/^press after [0-9]* ms quiet: \([0-9.]*\) ms$/\1/p' "$results" | sort -n | tail -n1)
  echo "  slowest press: ${most:-none} ms (goal: within 20 ms, $(awk -v v="${most:-999}" -v u="$unseen" \
    'BEGIN { print (v <= 20 && u == 0 ? "met" : "NOT met") }'))"
} | tee "$report"
log "every press in $results; report saved as $report"
