#!/usr/bin/env bash
# Benchmarks the launcher's disc image extraction (--extract-iso under Wine)
# against two plain copies of the same data on the same disk:
#   extract  ProjectQuillmar.exe --extract-iso IMAGE FOLDER, less Wine's own
#            process start (the median time to extract a one-file image)
#   cp       cp -r of the source tree the image was packed from
#   dd       dd bs=4M of the image file into another file
# and reports each median, the extractor's ratio to cp -r and its peak memory.
# A benchmark, not a test: it prints figures and goals and exits 0 whether or
# not the goals are met (non-zero only when something did not run or the
# extracted tree differs from the source).
#
#   tools/bench_extract.sh [-b BUILD_DIR] [-w WORK_DIR] [-n ROUNDS] [-s START_RUNS]
#
#   BUILD_DIR   holds bin/ProjectQuillmar.exe and host/xdvdfs_pack; built with
#               tools/build.sh when missing. Default $QUILLMAR_BUILD_DIR or build/.
#   WORK_DIR    the synthetic game tree (2.7 GB, generated once, deterministic),
#               its image, a Wine prefix and the outputs; needs ~9 GB free the
#               first time, ~3 GB after. Default $QUILLMAR_BENCH_DIR or
#               BUILD_DIR/bench (build/bench).
#   ROUNDS      rounds of all three methods, order rotated each round; the first
#               round warms up and is dropped. Default $QUILLMAR_BENCH_ROUNDS or 5.
#   START_RUNS  runs over the tiny image for Wine's start cost. Default 5.
#
# Before every timed run, untimed, all outputs are deleted and the disk synced.
# Timed runs do not sync after themselves: the times include writing into the
# page cache, not to the device. The source tree and image stay cached in RAM
# on a machine with enough of it (both are read once per round).
set -euo pipefail
export LC_ALL=C

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

usage() {
  sed -n '/^#   tools\/bench_extract.sh/,/^#   START_RUNS/p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
}

build_dir=${QUILLMAR_BUILD_DIR:-}
work_dir=${QUILLMAR_BENCH_DIR:-}
rounds=${QUILLMAR_BENCH_ROUNDS:-5}
start_runs=${QUILLMAR_BENCH_START_RUNS:-5}
while (($#)); do
  case $1 in
    -b | --build) build_dir=$2; shift 2 ;;
    -w | --work) work_dir=$2; shift 2 ;;
    -n | --rounds) rounds=$2; shift 2 ;;
    -s | --start-runs) start_runs=$2; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    *) echo "bench: unknown argument '$1'" >&2; usage >&2; exit 2 ;;
  esac
done
[[ $rounds =~ ^[0-9]+$ ]] && ((rounds >= 2)) || { echo "bench: ROUNDS must be 2 or more (the first is dropped)" >&2; exit 2; }
[[ $start_runs =~ ^[0-9]+$ ]] && ((start_runs >= 1)) || { echo "bench: START_RUNS must be 1 or more" >&2; exit 2; }

log() { echo "bench: $*" >&2; }
die() { echo "bench: error: $*" >&2; exit 1; }

for tool in python3 openssl sync dd cp diff df; do
  command -v "$tool" >/dev/null || die "$tool is missing"
done

# [SECTION] Build folder

build_dir=${build_dir:-$repo/build}
exe=$build_dir/bin/ProjectQuillmar.exe
packer=$build_dir/host/xdvdfs_pack
if [[ ! -f $exe || ! -x $packer ]]; then
  log "building into $build_dir (ProjectQuillmar.exe or xdvdfs_pack is missing)"
  build_dir=$(QUILLMAR_BUILD_DIR=$build_dir "$repo/tools/build.sh" | tail -n1)
  exe=$build_dir/bin/ProjectQuillmar.exe
  packer=$build_dir/host/xdvdfs_pack
fi
[[ -f $exe && -x $packer ]] || die "no $exe or $packer after building"
build_dir=$(cd "$build_dir" && pwd)
exe=$build_dir/bin/ProjectQuillmar.exe
packer=$build_dir/host/xdvdfs_pack

# The lead rebuilds the build folder at times; a run that finds the launcher
# missing waits for it to come back instead of failing.
wait_for_exe() {
  local waited=0
  while [[ ! -f $exe ]]; do
    ((waited == 0)) && log "waiting for $exe to reappear (being rebuilt?)"
    sleep 1
    waited=$((waited + 1))
    ((waited < 600)) || die "$exe has been missing for 10 minutes"
  done
}

# [SECTION] Work folder and free space

work_dir=${work_dir:-$build_dir/bench}
mkdir -p "$work_dir"
work_dir=$(cd "$work_dir" && pwd)

tree=$work_dir/tree
image=$work_dir/game.iso
tiny_tree=$work_dir/tiny
tiny_image=$work_dir/tiny.iso
prefix=$work_dir/wine-prefix
out_extract=$work_dir/out-extract
out_tiny=$work_dir/out-tiny
out_cp=$work_dir/out-cp
out_dd=$work_dir/out-dd.iso
tree_marker=$work_dir/tree.ready
image_marker=$work_dir/image.ready
readonly layout_version=1   # change when the generated tree changes

remove_outputs() { rm -rf "$out_extract" "$out_tiny" "$out_cp" "$out_dd"; }
remove_outputs

tree_ready() { [[ -f $tree_marker && $(head -n1 "$tree_marker") == "layout $layout_version" && -d $tree ]]; }
image_ready() {
  tree_ready && [[ -f $image_marker && -f $image && ! $packer -nt $image_marker && ! $tree_marker -nt $image_marker ]]
}

# The generated tree is about 2.7 GB; the image as much again; one output at
# a time as much again; the Wine prefix a few hundred MB.
readonly tree_bytes_estimate=2700000000
need=$((tree_bytes_estimate + 300000000))
tree_ready || need=$((need + tree_bytes_estimate))
image_ready || need=$((need + tree_bytes_estimate))
[[ -f $prefix/system.reg ]] || need=$((need + 600000000))
avail=$(df -B1 --output=avail "$work_dir" | tail -n1 | tr -d ' ')
if ((avail < need)); then
  die "$work_dir has $((avail / 1000000)) MB free; this run needs about $((need / 1000000)) MB." \
    "Free some space or pick another work folder with -w DIR or QUILLMAR_BENCH_DIR."
fi

# [SECTION] Synthetic game tree

# Deterministic incompressible bytes: AES-128-CTR over zeros with a fixed key,
# one stream cut into the files in order. Sizes and places come from a fixed
# splitmix64 sequence, so every machine builds the same tree.
generate_tree() {
  rm -rf "$tree" "$tree_marker" "$image_marker"
  mkdir -p "$tree"
  log "generating the synthetic game tree in $tree (once)"
  python3 - "$tree" <<'PY'
import os, subprocess, sys

root = sys.argv[1]
MiB, KiB = 1024 * 1024, 1024
state = 0x5155494C4C4D4152  # fixed seed


def next_u64():
    global state
    state = (state + 0x9E3779B97F4A7C15) & 0xFFFFFFFFFFFFFFFF
    z = state
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & 0xFFFFFFFFFFFFFFFF
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & 0xFFFFFFFFFFFFFFFF
    return z ^ (z >> 31)


def between(low, high):
    return low + next_u64() % (high - low + 1)


small_dirs = [
    "config", "data", "data/scripts", "data/scripts/ai", "data/levels/world1/props",
    "data/levels/world2/props", "data/levels/world3/props", "data/levels/world1/lighting",
    "media/textures/ui", "media/textures/ui/fonts", "media/audio/voice/en", "media/audio/voice/fr",
    "media/audio/voice/de", "media/audio/sfx", "media/audio/sfx/weapons", "media/shaders",
]
mid_dirs = [
    "data/levels/world1", "data/levels/world2", "data/levels/world3", "media/textures/world",
    "media/audio/music", "media/movies", "media/audio/sfx/banks",
]
files = [("default.xex", 12 * MiB)]
for i in range(320):
    folder = small_dirs[next_u64() % len(small_dirs)]
    files.append((f"{folder}/asset_{i:03d}.bin", between(4 * KiB, 512 * KiB)))
for i in range(60):
    folder = mid_dirs[next_u64() % len(mid_dirs)]
    files.append((f"{folder}/pack_{i:02d}.pak", between(5 * MiB, 40 * MiB)))
files += [
    ("media/movies/intro.wmv", 300 * MiB + 12345),
    ("media/movies/ending.wmv", 380 * MiB + 4096),
    ("data/world.arc", 470 * MiB + 777),
]

generator = subprocess.Popen(
    ["openssl", "enc", "-aes-128-ctr", "-nosalt", "-K", "000102030405060708090a0b0c0d0e0f",
     "-iv", "00000000000000000000000000000000", "-in", "/dev/zero"],
    stdout=subprocess.PIPE, bufsize=0)
stream = generator.stdout
for name, size in files:
    path = os.path.join(root, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        left = size
        while left:
            block = stream.read(min(left, 4 * MiB))
            if not block:
                sys.exit("the data generator stopped early")
            out.write(block)
            left -= len(block)
generator.kill()
generator.wait()
os.makedirs(os.path.join(root, "media/empty"), exist_ok=True)  # an empty folder too
total = sum(size for _, size in files)
print(f"{len(files)} files, {total} bytes")
PY
  printf 'layout %s\n' "$layout_version" >"$tree_marker"
}

tree_ready || generate_tree
if ! image_ready; then
  log "packing $image"
  rm -f "$image" "$image_marker"
  "$packer" "$tree" "$image"
  date >"$image_marker"
fi
tree_files=$(find "$tree" -type f | wc -l)
tree_bytes=$(find "$tree" -type f -printf '%s\n' | awk '{ s += $1 } END { printf "%.0f", s }')
image_bytes=$(stat -c %s "$image")

# The tiny image: what the launcher costs under Wine when it copies nothing.
rm -rf "$tiny_tree" "$tiny_image"
mkdir -p "$tiny_tree"
head -c 4096 /dev/zero >"$tiny_tree/default.xex"
"$packer" "$tiny_tree" "$tiny_image"

# [SECTION] Wine session

source "$repo/tools/wine_session.sh"
log "starting the Wine session in $prefix"
wine_session_start "$prefix"
trap 'remove_outputs; wine_session_stop' EXIT

image_w=$(wine_path "$image")
tiny_image_w=$(wine_path "$tiny_image")
out_extract_w=$(wine_path "$out_extract")
out_tiny_w=$(wine_path "$out_tiny")
[[ -n $image_w && -n $out_extract_w ]] || die "winepath gave no Windows path"
wine_log=$work_dir/wine-output.log
: >"$wine_log"

# [SECTION] Timed runs

prepare() {
  remove_outputs
  sync
}

run_extract() {
  wait_for_exe
  wine "$exe" --extract-iso "$image_w" "$out_extract_w" >>"$wine_log" 2>&1
}
run_tiny() {
  wait_for_exe
  wine "$exe" --extract-iso "$tiny_image_w" "$out_tiny_w" >>"$wine_log" 2>&1
}
run_cp() { cp -r "$tree" "$out_cp"; }
run_dd() { dd if="$image" of="$out_dd" bs=4M status=none; }

# timed NAME: prepares, runs run_NAME and prints its wall time in seconds.
timed() {
  local name=$1 start end status=0
  prepare
  start=$EPOCHREALTIME
  "run_$name" || status=$?
  end=$EPOCHREALTIME
  ((status == 0)) || die "$name run failed with exit code $status (see $wine_log)"
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }'
}

median() { awk NF | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
minimum() { awk NF | sort -g | head -n1; }
maximum() { awk NF | sort -g | tail -n1; }

verify_extraction() {
  log "checking the extracted tree against the source (untimed)"
  diff -r -q "$tree" "$out_extract" >&2 || die "the extracted tree differs from $tree"
}

declare -A samples=([extract]="" [cp]="" [dd]="" [tiny]="")
per_round=""  # "extract cp dd" seconds of each timed round
declare -A this_round=()
methods=(extract cp dd)
log "$rounds rounds over $tree_files files, $tree_bytes bytes (image $image_bytes bytes); round 1 is dropped"
for ((round = 0; round < rounds; round++)); do
  order=()
  for ((i = 0; i < 3; i++)); do order+=("${methods[(round + i) % 3]}"); done
  line="round $((round + 1)):"
  for method in "${order[@]}"; do
    seconds=$(timed "$method")
    line+=" $method $seconds s"
    if ((round == 0)); then
      [[ $method == extract ]] && verify_extraction
    else
      samples[$method]+="$seconds"$'\n'
      this_round[$method]=$seconds
    fi
  done
  if ((round > 0)); then
    per_round+="${this_round[extract]} ${this_round[cp]} ${this_round[dd]}"$'\n'
  fi
  ((round == 0)) && line+=" (warm-up, dropped)"
  log "$line"
  if ((round == 0)); then
    line="wine start (tiny image):"
    for ((i = 0; i < start_runs; i++)); do
      seconds=$(timed tiny)
      line+=" $seconds"
      samples[tiny]+="$seconds"$'\n'
    done
    log "$line s"
  fi
done

# [SECTION] Peak memory

# wine execs the loader in place, so the process started here becomes the
# Windows process: its VmHWM, polled from /proc while it runs, is the
# extractor's peak resident set; ru_maxrss from wait4 backs it up.
log "measuring peak memory on one more extraction (untimed)"
prepare
wait_for_exe
memory=$(python3 "$repo/tools/peak_memory.py" "$wine_log" wine "$exe" --extract-iso "$image_w" "$out_extract_w") ||
    die "the memory run failed"
read -r hwm_kib maxrss_kib process_name <<<"$memory"

# [SECTION] Report

extract_gross=$(median <<<"${samples[extract]}")
wine_start=$(median <<<"${samples[tiny]}")
cp_median=$(median <<<"${samples[cp]}")
dd_median=$(median <<<"${samples[dd]}")
extract_net=$(awk -v g="$extract_gross" -v s="$wine_start" 'BEGIN { printf "%.4f", g - s }')
timed_rounds=$((rounds - 1))

row() {  # NAME MEDIAN SAMPLES
  local min max
  min=$(minimum <<<"$3")
  max=$(maximum <<<"$3")
  awk -v n="$1" -v m="$2" -v lo="$min" -v hi="$max" -v b="$tree_bytes" \
    'BEGIN { printf "  %-34s %8.3f s   (min %.3f, max %.3f)   %6.0f MB/s\n", n, m, lo, hi, b / m / 1e6 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v v="$1" -v goal="$2" 'BEGIN { print (v <= goal ? "met" : "NOT met") }'; }

report=$work_dir/results.txt
{
  echo "Extraction benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(wine --version 2>/dev/null)"
  echo "  data: $tree_files files, $tree_bytes bytes; image $image_bytes bytes; work folder $work_dir"
  echo "  medians of $timed_rounds timed rounds (one warm-up round dropped), method order rotated each round"
  row "launcher --extract-iso, net" "$extract_net" "$(awk -v s="$wine_start" 'NF { printf "%.4f\n", $1 - s }' <<<"${samples[extract]}")"
  row "  (as measured, with Wine start)" "$extract_gross" "${samples[extract]}"
  awk -v s="$wine_start" -v n="$start_runs" 'BEGIN { printf "  %-34s %8.3f s   (median of %d runs on a one-file image, subtracted above)\n", "Wine process start", s, n }'
  row "cp -r of the source tree" "$cp_median" "${samples[cp]}"
  row "dd bs=4M of the image" "$dd_median" "${samples[dd]}"
  r=$(ratio "$extract_net" "$cp_median")
  echo "  extractor / cp -r: $r   (goal: at most 1.4, $(verdict "$r" 1.4))"
  echo "  dd / cp -r:        $(ratio "$dd_median" "$cp_median")"
  # The same ratios taken within each round, then their median: steadier when
  # the machine's speed drifts between rounds.
  awk -v s="$wine_start" 'NF { print ($1 - s) / $2, $3 / $2 }' <<<"$per_round" >"$work_dir/ratios.txt"
  echo "  per-round medians: extractor / cp -r $(cut -d' ' -f1 "$work_dir/ratios.txt" | median | xargs printf '%.2f')," \
    "dd / cp -r $(cut -d' ' -f2 "$work_dir/ratios.txt" | median | xargs printf '%.2f')"
  awk -v h="$hwm_kib" -v m="$maxrss_kib" -v p="$process_name" 'BEGIN {
    printf "  peak memory: %.1f MiB VmHWM of the Windows process (%s); ru_maxrss %.1f MiB   (goal: under 64 MiB, %s)\n",
      h / 1024, p, m / 1024, (h / 1024 < 64 ? "met" : "NOT met") }'
} | tee "$report"
log "report saved as $report"
