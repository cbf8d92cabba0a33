#!/usr/bin/env bash
# Benchmarks the launcher window's CPU use under Wine, on an Xvfb of its own,
# in four states, each measured over SECONDS:
#   idle-front     the window in front, nothing happening
#   idle-behind    the same window covered by another window in front
#   minimised      minimised with ShowWindow (a Windows-side call: no window manager)
#   installing     extracting a large generated image, started from the Install page
# and, for comparison, the same image's extraction alone (--extract-iso), run
# the same way from the same folder. The launcher runs from a folder of its
# own, driven by build/bin/watch_launcher.exe --cpu-states.
#
# CPU time comes from /proc: the launcher's process with all its threads (Mesa's
# llvmpipe renderer included), and apart from it the prefix's wineserver and
# this run's Xvfb, which work on the launcher's behalf. Figures are % of one
# core; both extractions begin after a sync, so neither writes back the
# other's data. A benchmark, not a test: it prints figures and goals and exits 0
# whether or not the goals are met (non-zero only when something did not run).
#
#   tools/bench_cpu.sh [-b BUILD_DIR] [-w WORK_DIR] [-s SECONDS] [-e LAUNCHER_EXE] [-i]
#
#   BUILD_DIR     holds bin/ProjectQuillmar.exe and bin/watch_launcher.exe; built
#                 with tools/build.sh when missing. Default $QUILLMAR_BUILD_DIR or build/.
#   WORK_DIR      the Wine prefix, the launcher's folder and the sparse 32 GiB image
#                 (a few MB on disk); an install writes up to ~20 GB into it
#                 while measured, removed afterwards. Default BUILD_DIR/bench-cpu.
#   SECONDS       length of each measured stretch. Default 10.
#   LAUNCHER_EXE  the launcher to measure, for example an older build's copy, or
#                 BUILD_DIR/bin/bench_pad/ProjectQuillmar.exe, the launcher with a
#                 virtual Xbox controller connected. Default BUILD_DIR/bin/ProjectQuillmar.exe.
#   -i            the three idle states alone (no image, no install).
set -euo pipefail
export LC_ALL=C

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

usage() {
  sed -n '/^#   tools\/bench_cpu.sh/,/^#   -i /p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
}

build_dir=${QUILLMAR_BUILD_DIR:-}
work_dir=
seconds=10
launcher_exe=
idle_only=
while (($#)); do
  case $1 in
    -b | --build) build_dir=$2; shift 2 ;;
    -w | --work) work_dir=$2; shift 2 ;;
    -s | --seconds) seconds=$2; shift 2 ;;
    -e | --exe) launcher_exe=$2; shift 2 ;;
    -i | --idle) idle_only=1; shift ;;
    -h | --help) usage; exit 0 ;;
    *) echo "bench: unknown argument '$1'" >&2; usage >&2; exit 2 ;;
  esac
done
[[ $seconds =~ ^[0-9]+$ ]] && ((seconds >= 1)) || { echo "bench: SECONDS must be a whole number of 1 or more" >&2; exit 2; }

log() { echo "bench: $*" >&2; }
die() { echo "bench: error: $*" >&2; exit 1; }

# [SECTION] Build folder and programs

build_dir=${build_dir:-$repo/build}
if [[ ! -f $build_dir/bin/ProjectQuillmar.exe || ! -f $build_dir/bin/watch_launcher.exe ]]; then
  log "building into $build_dir"
  build_dir=$(QUILLMAR_BUILD_DIR=$build_dir "$repo/tools/build.sh" | tail -n1)
fi
build_dir=$(cd "$build_dir" && pwd)
helper=$build_dir/bin/watch_launcher.exe
launcher_exe=${launcher_exe:-$build_dir/bin/ProjectQuillmar.exe}
[[ -f $helper && -f $launcher_exe ]] || die "no $helper or $launcher_exe"

work_dir=${work_dir:-$build_dir/bench-cpu}
mkdir -p "$work_dir"
work_dir=$(cd "$work_dir" && pwd)
prefix=$work_dir/wine-prefix
run_folder=$work_dir/launcher
image=$work_dir/large.iso
lines=$work_dir/helper.fifo
wine_log=$work_dir/wine-output.log

# A folder of its own: no game, settings or leftovers from an earlier run.
rm -rf "$run_folder"
mkdir -p "$run_folder"
cp "$launcher_exe" "$run_folder/ProjectQuillmar.exe"
: >"$wine_log"

# [SECTION] Wine session

source "$repo/tools/wine_session.sh"
log "starting the Wine session in $prefix, on an Xvfb of its own"
wine_session_start "$prefix" "" own-display
trap 'rm -f "$lines"; rm -rf "$run_folder/game.partial" "$run_folder/extract-alone"; wine_session_stop' EXIT

# [SECTION] CPU time from /proc

clock_ticks=$(getconf CLK_TCK)

# Processes of this prefix whose command line names the launcher (the helper
# names it too, as an argument, and is left out).
launcher_pids() {
  local entry pid
  for entry in /proc/[0-9]*; do
    pid=${entry#/proc/}
    { tr '\0' '\n' <"$entry/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$prefix" || continue
    local command
    command=$({ tr '\0' ' ' <"$entry/cmdline"; } 2>/dev/null) || continue
    [[ $command == *ProjectQuillmar.exe* && $command != *watch_launcher* ]] && echo "$pid"
  done
  return 0
}

wineserver_pids() {
  local entry
  for entry in /proc/[0-9]*; do
    # Debian's is wineserver64.
    [[ $(cat "$entry/comm" 2>/dev/null) == wineserver* ]] || continue
    { tr '\0' '\n' <"$entry/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$prefix" && echo "${entry#/proc/}"
  done
  return 0
}

# Sum of user and system clock ticks of the given processes (all their threads).
cpu_ticks() {
  local pid total=0 ticks
  for pid in "$@"; do
    ticks=$({ sed 's/^.*) //' "/proc/$pid/stat"; } 2>/dev/null | awk '{ print $12 + $13 }') || ticks=0
    total=$((total + ${ticks:-0}))
  done
  echo "$total"
}

percent() {  # TICKS SECONDS
  awk -v t="$1" -v s="$2" -v hz="$clock_ticks" 'BEGIN { printf "%.2f", t / hz / s * 100 }'
}

# [SECTION] Measured run

image_w=$(wine_path "$image")
exe_w=$(wine_path "$run_folder/ProjectQuillmar.exe")
[[ -n $image_w && -n $exe_w ]] || die "winepath gave no Windows path"
[[ -n $idle_only || -f $image ]] || log "the helper writes the sparse 32 GiB image $image first (once)"

rm -f "$lines"
mkfifo "$lines"
if [[ -n $idle_only ]]; then
  states=3
  (cd "$run_folder" && exec wine "$helper" --cpu-idle-states "$seconds" "$exe_w") >"$lines" 2>>"$wine_log" &
else
  states=5
  (cd "$run_folder" && exec wine "$helper" --cpu-states "$seconds" "$image_w" "$exe_w") >"$lines" 2>>"$wine_log" &
fi
helper_pid=$!

declare -A launcher_percent=() server_percent=() xvfb_percent=() data_rate=() cpu_per_gb=()
order=()
notes=()
while IFS= read -r line; do
  line=${line%$'\r'}
  case $line in
    "measure "*)
      name=${line#measure }
      mapfile -t pids < <(launcher_pids)
      mapfile -t servers < <(wineserver_pids)
      ((${#pids[@]})) || die "no launcher process found for the state $name"
      start_launcher=$(cpu_ticks "${pids[@]}")
      start_server=$(cpu_ticks "${servers[@]}")
      start_xvfb=$(cpu_ticks "$wine_session_xvfb_pid")
      start_time=$EPOCHREALTIME
      log "measuring $name for $seconds s"
      ;;
    "done "*)
      read -r _ name bytes <<<"$line"
      end_time=$EPOCHREALTIME
      wall=$(awk -v a="$start_time" -v b="$end_time" 'BEGIN { print b - a }')
      launcher_ticks=$(($(cpu_ticks "${pids[@]}") - start_launcher))
      launcher_percent[$name]=$(percent "$launcher_ticks" "$wall")
      server_percent[$name]=$(percent $(($(cpu_ticks "${servers[@]}") - start_server)) "$wall")
      xvfb_percent[$name]=$(percent $(($(cpu_ticks "$wine_session_xvfb_pid") - start_xvfb)) "$wall")
      data_rate[$name]=$(awk -v b="$bytes" -v s="$wall" 'BEGIN { printf "%.0f", b / s / 1e6 }')
      cpu_per_gb[$name]=$(awk -v t="$launcher_ticks" -v hz="$clock_ticks" -v b="$bytes" \
        'BEGIN { if (b > 0) printf "%.3f", t / hz / (b / 1e9); else print "-" }')
      order+=("$name")
      ;;
    "#"*)
      notes+=("${line#\# }")
      log "${line#\# }"
      ;;
  esac
done <"$lines"
status=0
wait "$helper_pid" || status=$?
((status == 0)) || die "the helper ended with exit code $status (see $wine_log)"
((${#order[@]} == states)) || die "only ${#order[@]} of $states states were measured (see $wine_log)"

# [SECTION] Report

verdict() { awk -v v="$1" -v goal="$2" 'BEGIN { print (v < goal ? "met" : "NOT met") }'; }
report=$work_dir/results.txt
{
  echo "Launcher CPU benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(wine --version 2>/dev/null)"
  echo "  launcher: $launcher_exe"
  echo "  each state measured over $seconds s after 2 s to take hold; % of one core"
  printf "  %-14s %10s %12s %8s %12s %14s\n" state launcher wineserver Xvfb "data MB/s" "launcher s/GB"
  for name in "${order[@]}"; do
    printf "  %-14s %9s%% %11s%% %7s%% %12s %14s\n" "$name" "${launcher_percent[$name]}" "${server_percent[$name]}" \
      "${xvfb_percent[$name]}" "${data_rate[$name]}" "${cpu_per_gb[$name]}"
  done
  for name in idle-front idle-behind minimised; do
    echo "  $name: launcher ${launcher_percent[$name]}% (goal: under 2%, $(verdict "${launcher_percent[$name]}" 2))"
  done
  if [[ -z $idle_only && ${cpu_per_gb[installing]} != - && ${cpu_per_gb[extract-alone]} != - ]]; then
    ratio=$(awk -v a="${cpu_per_gb[installing]}" -v b="${cpu_per_gb[extract-alone]}" 'BEGIN { printf "%.2f", a / b }')
    echo "  installing / extraction alone, CPU per byte extracted: $ratio (goal: at most 1.10, $(verdict "$ratio" 1.1000001))"
    awk -v a="${launcher_percent[installing]}" -v b="${launcher_percent[extract-alone]}" \
      'BEGIN { printf "  installing / extraction alone, CPU time: %.2f\n", a / b }'
  fi
  for note in "${notes[@]}"; do echo "  $note"; done
} | tee "$report"
log "report saved as $report"
