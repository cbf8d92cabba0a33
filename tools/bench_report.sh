#!/usr/bin/env bash
# Benchmarks the problem report (ProjectQuillmar.exe --report under Wine) on a
# game folder holding a 50 MB text log and a 300 MB incompressible crash dump,
# against zip -9 of the same two files into the same folder, in the same run:
#   report   ProjectQuillmar.exe --report RESULT DESCRIPTION, as measured
#            (Wine's process start included), and less Wine's start (the
#            median time of a report of an empty game folder)
#   zip -9   zip -9 -q of the log and the dump
# and prints each median, the ratio report / zip -9 and the report process's
# peak memory: the VmHWM (peak resident set) of the Wine process that runs the
# launcher, polled from /proc while it runs, with ru_maxrss as a backup.
# A benchmark, not a test: it prints figures and goals and exits 0 whether or
# not the goals are met (non-zero only when something did not run or the
# archive does not hold the files' bytes).
#
#   tools/bench_report.sh [-b BUILD_DIR] [-w WORK_DIR] [-n ROUNDS]
#
#   BUILD_DIR   holds bin/ProjectQuillmar.exe; built with tools/build.sh when
#               missing. Default $QUILLMAR_BUILD_DIR or build/.
#   WORK_DIR    the game folder (generated once, deterministic), a Wine prefix
#               whose Desktop receives the reports, and zip's output; needs
#               about 1.5 GB free. Default $QUILLMAR_BENCH_DIR or
#               BUILD_DIR/bench-report.
#   ROUNDS      rounds of both methods, order alternated each round; the first
#               round warms up and is dropped. Default $QUILLMAR_BENCH_ROUNDS or 4.
#
# Before every timed run, untimed, the earlier outputs are deleted and the
# disk synced. The inputs stay in the page cache (they are read every round).
set -euo pipefail
export LC_ALL=C

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

usage() {
  sed -n '/^#   tools\/bench_report.sh/,/^#               round warms/p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
}

source "$(dirname "${BASH_SOURCE[0]}")/bench_arguments.sh"
bench_parse_arguments 4 "$@"

log() { echo "bench: $*" >&2; }
die() { echo "bench: error: $*" >&2; exit 1; }

for tool in python3 openssl sync df; do
  command -v "$tool" >/dev/null || die "$tool is missing"
done
command -v zip >/dev/null || die "zip is missing (apt-get install zip); it is the yardstick of this benchmark"
command -v unzip >/dev/null || die "unzip is missing (apt-get install unzip)"

# [SECTION] Build folder

build_dir=${build_dir:-$repo/build}
exe=$build_dir/bin/ProjectQuillmar.exe
if [[ ! -f $exe ]]; then
  log "building into $build_dir (ProjectQuillmar.exe is missing)"
  build_dir=$(QUILLMAR_BUILD_DIR=$build_dir "$repo/tools/build.sh" | tail -n1)
  exe=$build_dir/bin/ProjectQuillmar.exe
fi
[[ -f $exe ]] || die "no $exe after building"
build_dir=$(cd "$build_dir" && pwd)

# [SECTION] Work folder

work_dir=${work_dir:-$build_dir/bench-report}
mkdir -p "$work_dir"
work_dir=$(cd "$work_dir" && pwd)

game=$work_dir/game-root          # the report's base folder: game\default.xex, logs\...
empty_game=$work_dir/empty-root   # a game root with nothing to report: Wine's start
launcher_dir=$work_dir/launcher   # a copy of the launcher, with no settings or VERSION.txt
prefix=$work_dir/wine-prefix
desktop=$prefix/home/Desktop
zip_out=$work_dir/zip-out
inputs_marker=$work_dir/inputs.ready
readonly layout_version=1   # change when the generated inputs change
readonly log_name=torvane_2024-03-07_21-05-09.log
readonly dump_name=torvane_2024-03-07_21-05-09.dmp
readonly log_bytes=$((50 * 1000 * 1000))
readonly dump_bytes=$((300 * 1000 * 1000))

need=$((900 * 1000 * 1000))   # one report and one zip output at a time, the prefix
[[ -f $inputs_marker ]] || need=$((need + log_bytes + dump_bytes))
avail=$(df -B1 --output=avail "$work_dir" | tail -n1 | tr -d ' ')
((avail >= need)) || die "$work_dir has $((avail / 1000000)) MB free; this run needs about $((need / 1000000)) MB"

# [SECTION] Inputs

# A game log of realistic lines (times, subsystems, numbers from a fixed
# splitmix64 sequence) and a dump of AES-128-CTR bytes with a fixed key:
# every machine makes the same files.
generate_inputs() {
  rm -rf "$game" "$empty_game" "$inputs_marker"
  mkdir -p "$game/game" "$game/logs" "$empty_game/game"
  printf 'xex' >"$game/game/default.xex"
  printf 'xex' >"$empty_game/game/default.xex"
  log "generating the 50 MB log and the 300 MB dump in $game (once)"
  python3 - "$game/logs/$log_name" "$log_bytes" <<'PY'
import sys

path, size = sys.argv[1], int(sys.argv[2])
state = 0x51554C4C4D415231


def next_u64():
    global state
    state = (state + 0x9E3779B97F4A7C15) & 0xFFFFFFFFFFFFFFFF
    z = state
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & 0xFFFFFFFFFFFFFFFF
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & 0xFFFFFFFFFFFFFFFF
    return z ^ (z >> 31)


levels = ["info", "info", "info", "debug", "debug", "warn", "error"]
systems = ["render", "audio", "input", "net", "script", "physics", "ui", "save", "anim", "ai"]
messages = [
    "frame {a} took {b}.{c} ms, {d} draw calls",
    "loaded texture media/textures/world/tex_{a:05d}.dds ({b} KiB)",
    "voice line {a} started on channel {c}",
    "pad {c}: button mask 0x{a:04x}, stick ({b}, {d})",
    "battle {c}: duelist {a} hit for {b} damage, combo {d}",
    "script ai_{c}.lua tick {a}: state {b}",
    "save slot {c} written, {a} bytes in {b} ms",
    "shader cache miss for permutation {a:08x}",
    "physics step {a}: {b} contacts, {d} islands",
    "menu {c} opened by player {d}",
]
out = []
written = 0
ms = 0
while written < size:
    r = next_u64()
    ms += 1 + r % 40
    seconds, millis = divmod(ms, 1000)
    minutes, seconds = divmod(seconds, 60)
    hours, minutes = divmod(minutes, 60)
    message = messages[(r >> 8) % len(messages)].format(
        a=(r >> 16) % 100000, b=(r >> 33) % 5000, c=(r >> 45) % 17, d=(r >> 52) % 900)
    line = "[%02d:%02d:%02d.%03d] [%s] [%s] %s\r\n" % (
        (21 + hours) % 24, minutes, seconds, millis, levels[(r >> 4) % len(levels)],
        systems[(r >> 12) % len(systems)], message)
    out.append(line)
    written += len(line)
text = "".join(out).encode()[:size]
with open(path, "wb") as f:
    f.write(text)
PY
  # openssl ends on the closed pipe once head has its bytes.
  (openssl enc -aes-128-ctr -nosalt -K 000102030405060708090a0b0c0d0e0f -iv 00000000000000000000000000000000 \
    -in /dev/zero 2>/dev/null || true) | head -c "$dump_bytes" >"$game/logs/$dump_name"
  [[ $(stat -c %s "$game/logs/$log_name") == "$log_bytes" && $(stat -c %s "$game/logs/$dump_name") == "$dump_bytes" ]] ||
    die "the generated inputs have the wrong sizes"
  printf 'layout %s\n' "$layout_version" >"$inputs_marker"
}
[[ -f $inputs_marker && $(head -n1 "$inputs_marker") == "layout $layout_version" ]] || generate_inputs

# [SECTION] Wine session

source "$repo/tools/wine_session.sh"
log "starting the Wine session in $prefix"
wine_session_start "$prefix"
remove_outputs() { rm -rf "$zip_out" "$desktop"/Quillmar-*; }
trap 'remove_outputs; wine_session_stop' EXIT
[[ -d $desktop ]] || die "the prefix has no Desktop at $desktop"
wine_log=$work_dir/wine-output.log
: >"$wine_log"

mkdir -p "$launcher_dir"
cp "$exe" "$launcher_dir/ProjectQuillmar.exe"
launcher_w=$(wine_path "$launcher_dir/ProjectQuillmar.exe")
result_w=$(wine_path "$work_dir")\\result.txt
[[ -n $launcher_w ]] || die "winepath gave no Windows path"

# [SECTION] Timed runs

prepare() {
  remove_outputs
  mkdir -p "$zip_out"
  sync
}

# The report's base folder is the game root found from the working folder.
run_report() { (cd "$game" && wine "$launcher_w" --report "$result_w" "bench" >>"$wine_log" 2>&1); }
run_start() { (cd "$empty_game" && wine "$launcher_w" --report "$result_w" "bench" >>"$wine_log" 2>&1); }
run_zip() { (cd "$game" && zip -9 -q "$zip_out/bench.zip" "logs/$log_name" "logs/$dump_name"); }

timed() {
  local name=$1 start end status=0
  prepare
  start=$EPOCHREALTIME
  "run_$name" || status=$?
  end=$EPOCHREALTIME
  ((status == 0)) || die "$name run failed with exit code $status (see $wine_log and $work_dir/result.txt)"
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }'
}

median() { awk NF | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
minimum() { awk NF | sort -g | head -n1; }
maximum() { awk NF | sort -g | tail -n1; }

# The report's archive holds the log and the dump with their bytes: the CRCs
# unzip -t checks, and sizes and CRCs against the files themselves.
verify_report() {
  local archive
  archive=$(ls "$desktop"/Quillmar-*.zip 2>/dev/null | head -n1)
  [[ -n $archive ]] || die "no report archive on $desktop"
  unzip -tq "$archive" >&2 || die "unzip -t rejected $archive"
  python3 - "$archive" "$game/logs" "$log_name" "$dump_name" <<'PY' || die "the archive does not hold the files' bytes"
import sys, zipfile, zlib

archive, logs, *names = sys.argv[1:]
with zipfile.ZipFile(archive) as z:
    for name in names:
        info = z.getinfo("logs/" + name)
        crc, size = 0, 0
        with open(f"{logs}/{name}", "rb") as f:
            while block := f.read(1 << 20):
                crc = zlib.crc32(block, crc)
                size += len(block)
        if info.file_size != size or info.CRC != crc or info.compress_type != 8:
            sys.exit(f"{name}: {info.file_size} bytes crc {info.CRC:08x} method {info.compress_type}, "
                     f"file {size} bytes crc {crc:08x}")
PY
  ls -l "$archive" >&2
}

declare -A samples=([report]="" [zip]="" [start]="")
per_round=""
methods=(report zip)
log "$rounds rounds; round 1 is dropped"
for ((round = 0; round < rounds; round++)); do
  declare -A this_round=()
  order=("${methods[@]}")
  ((round % 2)) && order=(zip report)
  line="round $((round + 1)):"
  for method in "${order[@]}"; do
    seconds=$(timed "$method")
    line+=" $method $seconds s"
    [[ $round == 0 && $method == report ]] && verify_report
    if ((round > 0)); then
      samples[$method]+="$seconds"$'\n'
      this_round[$method]=$seconds
    fi
  done
  ((round > 0)) && per_round+="${this_round[report]} ${this_round[zip]}"$'\n'
  ((round == 0)) && line+=" (warm-up, dropped)"
  log "$line"
done
line="wine start (report of an empty game folder):"
for ((i = 0; i < 3; i++)); do
  seconds=$(timed start)
  line+=" $seconds"
  samples[start]+="$seconds"$'\n'
done
log "$line s"

# [SECTION] Peak memory

# wine execs the loader in place, so the process started here becomes the
# Windows process: its VmHWM, polled from /proc while it runs, is the
# report's peak resident set; ru_maxrss from wait4 backs it up.
log "measuring peak memory on one more report (untimed)"
prepare
memory=$(cd "$game" && python3 "$repo/tools/peak_memory.py" "$wine_log" wine "$launcher_w" --report "$result_w" "bench") ||
    die "the memory run failed"
read -r hwm_kib maxrss_kib _ <<<"$memory"

# [SECTION] Figures

report_gross=$(median <<<"${samples[report]}")
wine_start=$(median <<<"${samples[start]}")
zip_median=$(median <<<"${samples[zip]}")
report_net=$(awk -v g="$report_gross" -v s="$wine_start" 'BEGIN { printf "%.4f", g - s }')
input_bytes=$((log_bytes + dump_bytes))

row() {  # NAME MEDIAN SAMPLES
  local min max
  min=$(minimum <<<"$3")
  max=$(maximum <<<"$3")
  awk -v n="$1" -v m="$2" -v lo="$min" -v hi="$max" -v b="$input_bytes" \
    'BEGIN { printf "  %-36s %8.3f s   (min %.3f, max %.3f)   %6.1f MB/s\n", n, m, lo, hi, b / m / 1e6 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v v="$1" -v goal="$2" 'BEGIN { print (v <= goal ? "met" : "NOT met") }'; }

results=$work_dir/results.txt
{
  echo "Report benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(wine --version 2>/dev/null), $(zip -v | sed -n 2p | sed 's/^ *//')"
  echo "  inputs: a $log_bytes-byte text log and a $dump_bytes-byte incompressible dump; work folder $work_dir"
  echo "  medians of $((rounds - 1)) timed rounds (one warm-up round dropped), order alternated each round"
  row "launcher --report, as measured" "$report_gross" "${samples[report]}"
  row "  less Wine's start" "$report_net" "$(awk -v s="$wine_start" 'NF { printf "%.4f\n", $1 - s }' <<<"${samples[report]}")"
  awk -v s="$wine_start" 'BEGIN { printf "  %-36s %8.3f s   (median of 3 reports of an empty game folder)\n", "Wine start", s }'
  row "zip -9 of the same two files" "$zip_median" "${samples[zip]}"
  r=$(ratio "$report_gross" "$zip_median")
  echo "  report / zip -9: $r as measured, $(ratio "$report_net" "$zip_median") less Wine's start   (goal: at most 1.0, $(verdict "$r" 1.0))"
  echo "  per-round median of report / zip -9: $(awk 'NF { print $1 / $2 }' <<<"$per_round" | median | xargs printf '%.2f')"
  awk -v h="$hwm_kib" -v m="$maxrss_kib" 'BEGIN {
    printf "  peak memory: %.1f MiB VmHWM of the Wine process running the launcher; ru_maxrss %.1f MiB   (goal: under 64 MiB, %s)\n",
      h / 1024, m / 1024, (h / 1024 < 64 ? "met" : "NOT met") }'
} | tee "$results"
log "figures saved as $results"
