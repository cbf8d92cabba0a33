#!/usr/bin/env bash
# Benchmarks the gamepad service's CPU cost under Wine: build/bin/bench_gamepad.exe
# in each of its cases, one after the other, each measured over SECONDS, and
# beside each the CPU time the prefix's wineserver spent meanwhile (every
# wait on the service's timer is a request to it):
#   timer   the service's wait alone at its quiet tick with the window in front, no SDL
#   pump    SDL's event queue drained back to back with no pad (one drain's cost)
#   pads0   the service, no pad
#   pads1   the service, one virtual Xbox controller, the window in front, quiet
#   pads2   the service, a virtual Xbox controller and a DualSense, the same
#   busy    the same two pads, a stick's value changing every 4 ms (not fed: still quiet)
#   inuse   the same two pads, a button held (in use)
#   behind  the same two pads, the window not in front
# Figures are % of one core; "service" is the bench process without its main
# thread (which only drives the virtual pads). A benchmark, not a test: it prints
# figures and the goal and exits 0 whether or not the goal is met.
#
#   tools/bench_gamepad.sh [-b BUILD_DIR] [-s SECONDS] [CASE...]
#
#   BUILD_DIR     holds bin/bench_gamepad.exe; built with tools/build.sh when
#                 missing. Default $QUILLMAR_BUILD_DIR or build/.
#   SECONDS       length of each measured stretch. Default 10.
#   CASE          the cases to run, default all of them in the order above.
set -euo pipefail
export LC_ALL=C

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

usage() {
  sed -n '/^#   tools\/bench_gamepad.sh/,/^#   CASE/p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
}

build_dir=${QUILLMAR_BUILD_DIR:-}
seconds=10
cases=()
while (($#)); do
  case $1 in
    -b | --build) build_dir=$2; shift 2 ;;
    -s | --seconds) seconds=$2; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    timer | pump | pads0 | pads1 | pads2 | busy | inuse | behind) cases+=("$1"); shift ;;
    *) echo "bench: unknown argument '$1'" >&2; usage >&2; exit 2 ;;
  esac
done
[[ $seconds =~ ^[0-9]+$ ]] && ((seconds >= 1)) || { echo "bench: SECONDS must be a whole number of 1 or more" >&2; exit 2; }
((${#cases[@]})) || cases=(timer pump pads0 pads1 pads2 busy inuse behind)

log() { echo "bench: $*" >&2; }
die() { echo "bench: error: $*" >&2; exit 1; }

build_dir=${build_dir:-$repo/build}
if [[ ! -f $build_dir/bin/bench_gamepad.exe ]]; then
  log "building into $build_dir"
  build_dir=$(QUILLMAR_BUILD_DIR=$build_dir "$repo/tools/build.sh" | tail -n1)
fi
build_dir=$(cd "$build_dir" && pwd)
bench=$build_dir/bin/bench_gamepad.exe
[[ -f $bench ]] || die "no $bench"
work_dir=$build_dir/bench-gamepad
mkdir -p "$work_dir"
prefix=$work_dir/wine-prefix
wine_log=$work_dir/wine-output.log
: >"$wine_log"

# [SECTION] Wine session

source "$repo/tools/wine_session.sh"
log "starting the Wine session in $prefix"
wine_session_start "$prefix"

wineserver_pid() {
  local entry
  for entry in /proc/[0-9]*; do
    # Debian's is wineserver64.
    [[ $(cat "$entry/comm" 2>/dev/null) == wineserver* ]] || continue
    { tr '\0' '\n' <"$entry/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$prefix" && echo "${entry#/proc/}" && return 0
  done
  return 0
}
server=$(wineserver_pid)
[[ -n $server ]] || die "no wineserver runs for $prefix"
clock_ticks=$(getconf CLK_TCK)
server_ticks() { sed 's/^.*) //' "/proc/$server/stat" | awk '{ print $12 + $13 }'; }

# [SECTION] Measured runs

declare -A result=() server_percent=()
for name in "${cases[@]}"; do
  log "measuring $name for $seconds s"
  start_ticks= start_time= last=
  while IFS= read -r line; do
    line=${line%$'\r'}
    if [[ $line == measure ]]; then
      start_ticks=$(server_ticks)
      start_time=$EPOCHREALTIME
    elif [[ -n $line ]]; then
      last=$line
      [[ $line == "  "* ]] && echo "  $name:$line" >&2
    fi
  done < <(wine "$bench" "$seconds" "$name" 2>>"$wine_log")
  [[ -n $last && $last != "  "* ]] || die "$name gave no result (see $wine_log)"
  result[$name]=$last
  if [[ -n $start_ticks ]]; then
    server_percent[$name]=$(awk -v t="$(($(server_ticks) - start_ticks))" -v a="$start_time" -v b="$EPOCHREALTIME" \
      -v hz="$clock_ticks" 'BEGIN { printf "%.2f", t / hz / (b - a) * 100 }')
  fi
done

# [SECTION] Report

field() {  # TEXT PATTERN: the number before PATTERN
  sed -n "s/.* \([0-9.]*\) %* *$2.*/\1/p" <<<"$1"
}
report=$work_dir/results.txt
{
  echo "Gamepad service CPU benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(wine --version 2>/dev/null)"
  echo "  each case measured over $seconds s; % of one core"
  printf "  %-6s %9s %9s %11s %8s\n" case process service wineserver ticks/s
  for name in "${cases[@]}"; do
    text=${result[$name]}
    if [[ $name == pump ]]; then
      echo "  pump   one drain of SDL's queue: $(sed -n 's/.*: \([0-9.]* us\) of CPU each.*/\1/p' <<<"$text"); at 250 a second $(field "$text" "of one core")%"
      continue
    fi
    process=$(sed -n 's/.* = \([0-9.]*\) % of one core.*/\1/p' <<<"$text")
    service=$(sed -n 's/.*without the main thread \([0-9.]*\) %.*/\1/p' <<<"$text")
    ticks=$(sed -n 's/.*; \([0-9.]*\) ticks a second.*/\1/p' <<<"$text")
    printf "  %-6s %8s%% %8s%% %10s%% %8s\n" "$name" "$process" "$service" "${server_percent[$name]:--}" "$ticks"
  done
  if [[ -n ${result[pads2]:-} ]]; then
    service=$(sed -n 's/.*without the main thread \([0-9.]*\) %.*/\1/p' <<<"${result[pads2]}")
    echo "  pads2: service $service% (goal: under 1%, $(awk -v v="$service" 'BEGIN { print (v < 1 ? "met" : "NOT met") }'))"
  fi
} | tee "$report"
log "report saved as $report"
