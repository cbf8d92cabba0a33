#!/usr/bin/env bash
# Benchmarks the launcher's disc image extraction (--extract-iso under Wine)
# against two plain copies of the same data on the same disk:
#   extract  ProjectQuillmar.exe --extract-iso IMAGE FOLDER, less Wine's own
#            process start (the median time to extract a one-file image)
#   cp       cp -r of the source tree the image was packed from
#   dd       dd bs=4M of the image file into another file
# and reports each median, the extractor's ratio to cp -r and dd and its peak
# working set (goal: under 64 MiB). Three cases, chosen with -c (default all three):
#   big      a 2.7 GB tree of 384 files (the size of the game), as above
#   small    30,000 files of 512 bytes in 300 folders: the cost per file
#   verify   ProjectQuillmar.exe --verify-game over the big case's extracted
#            files against Debian's b3sum --num-threads 1 of the same files
#            (goal: at most 1.0 times it), with b3sum on all threads beside it
#            (a figure, no goal); the peak memory of the check and of the
#            extraction that made the files
# A benchmark, not a test: it prints figures and goals and exits 0 whether or
# not the goals are met (non-zero only when something did not run or the
# extracted tree differs from the source).
#
#   tools/bench_extract.sh [-b BUILD_DIR] [-w WORK_DIR] [-n ROUNDS] [-s START_RUNS] [-c CASES]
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
#   CASES       comma-separated: big, small, verify. Default big,small,verify.
#
# Before every timed run, untimed, all outputs are deleted and the disk synced.
# Timed runs do not sync after themselves: the times include writing into the
# page cache, not to the device. The source tree and image stay cached in RAM
# on a machine with enough of it (both are read once per round).
set -euo pipefail
export LC_ALL=C

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

usage() {
  sed -n '/^#   tools\/bench_extract.sh/,/^#   CASES/p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
}

build_dir=${QUILLMAR_BUILD_DIR:-}
work_dir=${QUILLMAR_BENCH_DIR:-}
rounds=${QUILLMAR_BENCH_ROUNDS:-5}
start_runs=${QUILLMAR_BENCH_START_RUNS:-5}
cases=${QUILLMAR_BENCH_CASES:-big,small,verify}
while (($#)); do
  case $1 in
    -b | --build) build_dir=$2; shift 2 ;;
    -w | --work) work_dir=$2; shift 2 ;;
    -n | --rounds) rounds=$2; shift 2 ;;
    -s | --start-runs) start_runs=$2; shift 2 ;;
    -c | --cases) cases=$2; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    *) echo "bench: unknown argument '$1'" >&2; usage >&2; exit 2 ;;
  esac
done
[[ $rounds =~ ^[0-9]+$ ]] && ((rounds >= 2)) || { echo "bench: ROUNDS must be 2 or more (the first is dropped)" >&2; exit 2; }
[[ $start_runs =~ ^[0-9]+$ ]] && ((start_runs >= 1)) || { echo "bench: START_RUNS must be 1 or more" >&2; exit 2; }
declare -A wanted=()
IFS=, read -r -a case_list <<<"$cases"
for name in "${case_list[@]}"; do
  [[ $name == big || $name == small || $name == verify ]] || { echo "bench: unknown case '$name'" >&2; exit 2; }
  wanted[$name]=1
done
((${#wanted[@]})) || { echo "bench: no case chosen" >&2; exit 2; }

log() { echo "bench: $*" >&2; }
die() { echo "bench: error: $*" >&2; exit 1; }

for tool in python3 openssl sync dd cp diff df; do
  command -v "$tool" >/dev/null || die "$tool is missing"
done
if [[ -n ${wanted[verify]:-} ]]; then
  command -v b3sum >/dev/null || die "b3sum is missing (Debian's package b3sum; tools/setup.sh installs it)"
fi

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
small_tree=$work_dir/small-tree
small_image=$work_dir/small.iso
tiny_tree=$work_dir/tiny
tiny_image=$work_dir/tiny.iso
prefix=$work_dir/wine-prefix
out_extract=$work_dir/out-extract
out_tiny=$work_dir/out-tiny
out_cp=$work_dir/out-cp
out_dd=$work_dir/out-dd.iso
verified=$work_dir/verified
tree_marker=$work_dir/tree.ready
image_marker=$work_dir/image.ready
small_marker=$work_dir/small.ready
readonly layout_version=1   # change when the generated tree changes
readonly small_layout_version=1

remove_outputs() { rm -rf "$out_extract" "$out_tiny" "$out_cp" "$out_dd"; }
remove_outputs
rm -rf "$verified"

tree_ready() { [[ -f $tree_marker && $(head -n1 "$tree_marker") == "layout $layout_version" && -d $tree ]]; }
image_ready() {
  tree_ready && [[ -f $image_marker && -f $image && ! $packer -nt $image_marker && ! $tree_marker -nt $image_marker ]]
}
small_ready() {
  [[ -f $small_marker && $(head -n1 "$small_marker") == "layout $small_layout_version" && -d $small_tree &&
    -f $small_image && ! $packer -nt $small_marker ]]
}

# The generated tree is about 2.7 GB; the image as much again; one output at
# a time as much again (the verify case keeps one extracted tree); the Wine
# prefix a few hundred MB.
readonly tree_bytes_estimate=2700000000
need=300000000
if [[ -n ${wanted[big]:-} || -n ${wanted[verify]:-} ]]; then
  need=$((need + tree_bytes_estimate))
  tree_ready || need=$((need + tree_bytes_estimate))
  image_ready || need=$((need + tree_bytes_estimate))
fi
[[ -n ${wanted[verify]:-} ]] && need=$((need + tree_bytes_estimate))
[[ -f $prefix/system.reg ]] || need=$((need + 600000000))
avail=$(df -B1 --output=avail "$work_dir" | tail -n1 | tr -d ' ')
if ((avail < need)); then
  die "$work_dir has $((avail / 1000000)) MB free; this run needs about $((need / 1000000)) MB." \
    "Free some space or pick another work folder with -w DIR or QUILLMAR_BENCH_DIR."
fi

# [SECTION] Synthetic game trees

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

# 30,000 files of 512 bytes in 300 folders of 100, and a default.xex.
generate_small_tree() {
  rm -rf "$small_tree" "$small_marker" "$small_image"
  mkdir -p "$small_tree"
  log "generating the many-small-files tree in $small_tree (once)"
  python3 - "$small_tree" <<'PY'
import os, sys
root = sys.argv[1]
with open(os.path.join(root, "default.xex"), "wb") as out:
    out.write(bytes(4096))
for folder in range(300):
    path = os.path.join(root, f"data/group_{folder:03d}")
    os.makedirs(path)
    for i in range(100):
        number = folder * 100 + i
        with open(os.path.join(path, f"item_{i:03d}.dat"), "wb") as out:
            out.write((number.to_bytes(4, "little") * 128))
PY
  "$packer" "$small_tree" "$small_image"
  printf 'layout %s\n' "$small_layout_version" >"$small_marker"
}

if [[ -n ${wanted[big]:-} || -n ${wanted[verify]:-} ]]; then
  tree_ready || generate_tree
  if ! image_ready; then
    log "packing $image"
    rm -f "$image" "$image_marker"
    "$packer" "$tree" "$image"
    date >"$image_marker"
  fi
fi
if [[ -n ${wanted[small]:-} ]]; then
  small_ready || generate_small_tree
fi

# The tiny image: what the launcher costs under Wine when it copies nothing.
rm -rf "$tiny_tree" "$tiny_image"
mkdir -p "$tiny_tree"
head -c 4096 /dev/zero >"$tiny_tree/default.xex"
"$packer" "$tiny_tree" "$tiny_image"

# [SECTION] Wine session

source "$repo/tools/wine_session.sh"
log "starting the Wine session in $prefix"
wine_session_start "$prefix"
trap 'remove_outputs; rm -rf "$verified"; wine_session_stop' EXIT

tiny_image_w=$(wine_path "$tiny_image")
out_extract_w=$(wine_path "$out_extract")
out_tiny_w=$(wine_path "$out_tiny")
[[ -n $tiny_image_w && -n $out_extract_w ]] || die "winepath gave no Windows path"
wine_log=$work_dir/wine-output.log
: >"$wine_log"

# [SECTION] Timed runs

# The case being measured: its source tree, its image (as a Windows path).
case_tree=
case_image=
case_image_w=

prepare() {
  remove_outputs
  sync
}

run_extract() {
  wait_for_exe
  wine "$exe" --extract-iso "$case_image_w" "$out_extract_w" >>"$wine_log" 2>&1
}
run_tiny() {
  wait_for_exe
  wine "$exe" --extract-iso "$tiny_image_w" "$out_tiny_w" >>"$wine_log" 2>&1
}
run_cp() { cp -r "$case_tree" "$out_cp"; }
run_dd() { dd if="$case_image" of="$out_dd" bs=4M status=none; }

# timed NAME [BEFORE]: runs BEFORE (by default prepare: outputs deleted, disk
# synced), then run_NAME, and prints run_NAME's wall time in seconds.
timed() {
  local name=$1 before=${2:-prepare} start end status=0
  "$before"
  start=$EPOCHREALTIME
  "run_$name" || status=$?
  end=$EPOCHREALTIME
  ((status == 0)) || die "$name run failed with exit code $status (see $wine_log)"
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }'
}

median() { awk NF | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
minimum() { awk NF | sort -g | head -n1; }
maximum() { awk NF | sort -g | tail -n1; }

# The extracted tree holds the source's files and, beside them, the launcher's
# own notes (the manifest of the game files), which the source lacks.
verify_extraction() {
  log "checking the extracted tree against the source (untimed)"
  diff -r -q -x 'quillmar*' "$case_tree" "$out_extract" >&2 || die "the extracted tree differs from $case_tree"
}

row() {  # NAME MEDIAN SAMPLES BYTES
  local min max
  min=$(minimum <<<"$3")
  max=$(maximum <<<"$3")
  awk -v n="$1" -v m="$2" -v lo="$min" -v hi="$max" -v b="$4" \
    'BEGIN { printf "  %-34s %8.3f s   (min %.3f, max %.3f)   %6.0f MB/s\n", n, m, lo, hi, b / m / 1e6 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v v="$1" -v goal="$2" 'BEGIN { print (v <= goal ? "met" : "NOT met") }'; }
memory_line() {  # HWM_KIB MAXRSS_KIB NAME [WHAT]
  awk -v h="$1" -v m="$2" -v p="$3" -v what="${4:-peak memory}" 'BEGIN {
    printf "  %s: %.1f MiB VmHWM of the Windows process (%s); ru_maxrss %.1f MiB   (goal: under 64 MiB, %s)\n",
      what, h / 1024, p, m / 1024, (h / 1024 < 64 ? "met" : "NOT met") }'
}

report=$work_dir/results.txt
: >"$report"
wine_start=

# Wine's own start, once for every case.
measure_wine_start() {
  [[ -n $wine_start ]] && return
  local line="wine start (tiny image):" seconds samples=""
  for ((i = 0; i < start_runs; i++)); do
    seconds=$(timed tiny)
    line+=" $seconds"
    samples+="$seconds"$'\n'
  done
  log "$line s"
  wine_start=$(median <<<"$samples")
}

# extraction_case TITLE TREE IMAGE
extraction_case() {
  local title=$1
  case_tree=$2
  case_image=$3
  case_image_w=$(wine_path "$case_image")
  [[ -n $case_image_w ]] || die "winepath gave no Windows path for $case_image"
  local tree_files tree_bytes image_bytes
  tree_files=$(find "$case_tree" -type f | wc -l)
  tree_bytes=$(find "$case_tree" -type f -printf '%s\n' | awk '{ s += $1 } END { printf "%.0f", s }')
  image_bytes=$(stat -c %s "$case_image")

  local -A samples=([extract]="" [cp]="" [dd]="")
  local -A this_round=()
  local per_round="" methods=(extract cp dd) order line seconds method round i
  log "$title: $rounds rounds over $tree_files files, $tree_bytes bytes (image $image_bytes bytes); round 1 is dropped"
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
    ((round == 0)) && measure_wine_start
  done

  # wine execs the loader in place, so the process started here becomes the
  # Windows process: its VmHWM, polled from /proc while it runs, is the
  # extractor's peak resident set (its peak working set); ru_maxrss from wait4
  # backs it up.
  log "measuring peak memory on one more extraction (untimed)"
  prepare
  wait_for_exe
  local memory_result hwm_kib maxrss_kib process_name
  memory_result=$(python3 "$repo/tools/peak_memory.py" "$wine_log" wine "$exe" --extract-iso "$case_image_w" "$out_extract_w") ||
    die "the memory run failed"
  read -r hwm_kib maxrss_kib process_name <<<"$memory_result"

  local extract_gross cp_median dd_median extract_net timed_rounds=$((rounds - 1)) r
  extract_gross=$(median <<<"${samples[extract]}")
  cp_median=$(median <<<"${samples[cp]}")
  dd_median=$(median <<<"${samples[dd]}")
  extract_net=$(awk -v g="$extract_gross" -v s="$wine_start" 'BEGIN { printf "%.4f", g - s }')
  {
    echo "$title, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(wine --version 2>/dev/null)"
    echo "  data: $tree_files files, $tree_bytes bytes; image $image_bytes bytes; work folder $work_dir"
    echo "  medians of $timed_rounds timed rounds (one warm-up round dropped), method order rotated each round"
    row "launcher --extract-iso, net" "$extract_net" "$(awk -v s="$wine_start" 'NF { printf "%.4f\n", $1 - s }' <<<"${samples[extract]}")" "$tree_bytes"
    row "  (as measured, with Wine start)" "$extract_gross" "${samples[extract]}" "$tree_bytes"
    awk -v s="$wine_start" -v n="$start_runs" 'BEGIN { printf "  %-34s %8.3f s   (median of %d runs on a one-file image, subtracted above)\n", "Wine process start", s, n }'
    row "cp -r of the source tree" "$cp_median" "${samples[cp]}" "$tree_bytes"
    row "dd bs=4M of the image" "$dd_median" "${samples[dd]}" "$tree_bytes"
    r=$(ratio "$extract_net" "$dd_median")
    echo "  extractor / dd:    $r   (goal: at most 1.0, $(verdict "$r" 1.0))"
    echo "  extractor / cp -r: $(ratio "$extract_net" "$cp_median")"
    echo "  dd / cp -r:        $(ratio "$dd_median" "$cp_median")"
    # The same ratios taken within each round, then their median: steadier when
    # the machine's speed drifts between rounds.
    awk -v s="$wine_start" 'NF { print ($1 - s) / $3, ($1 - s) / $2 }' <<<"$per_round" >"$work_dir/ratios.txt"
    echo "  per-round medians: extractor / dd $(cut -d' ' -f1 "$work_dir/ratios.txt" | median | xargs printf '%.2f')," \
      "extractor / cp -r $(cut -d' ' -f2 "$work_dir/ratios.txt" | median | xargs printf '%.2f')"
    memory_line "$hwm_kib" "$maxrss_kib" "$process_name" "extraction peak working set"
  } | tee -a "$report"
}

# verify_case: the launcher's check of every file of an extracted game folder
# against Debian's b3sum over the same files, on one thread (the goal) and on
# all (a figure), the order reversed each round, with the page cache dropped of
# nothing: all read the same cached bytes after the warm-up round.
verify_case() {
  case_tree=$tree
  case_image=$image
  case_image_w=$(wine_path "$image")
  log "verify: extracting the big image once into $verified (untimed), measuring its peak memory"
  rm -rf "$verified"
  wait_for_exe
  local memory_result extract_hwm_kib extract_maxrss_kib extract_process_name
  memory_result=$(python3 "$repo/tools/peak_memory.py" "$wine_log" wine "$exe" --extract-iso "$case_image_w" "$(wine_path "$verified")") ||
    die "the extraction for the verify case failed (see $wine_log)"
  read -r extract_hwm_kib extract_maxrss_kib extract_process_name <<<"$memory_result"
  local verified_w result_file result_w
  verified_w=$(wine_path "$verified")
  result_file=$work_dir/verify-result.txt
  result_w=$(wine_path "$result_file")
  local file_list=$work_dir/verify-files.txt
  (cd "$verified" && find . -type f ! -name 'quillmar*' -print0 | sort -z) >"$file_list"
  local tree_files tree_bytes
  tree_files=$(tr -cd '\0' <"$file_list" | wc -c)
  tree_bytes=$(cd "$verified" && xargs -0 stat -c %s <"$file_list" | awk '{ s += $1 } END { printf "%.0f", s }')

  run_verify() {
    wait_for_exe
    wine "$exe" --verify-game "$verified_w" "$result_w" >>"$wine_log" 2>&1
  }
  # One b3sum process over every file, as one --verify-game run checks them all.
  run_b3sum_1() { (cd "$verified" && xargs -0 b3sum --num-threads 1 <"$file_list" >/dev/null); }
  run_b3sum_all() { (cd "$verified" && xargs -0 b3sum <"$file_list" >/dev/null); }
  local -A samples=([verify]="" [b3sum_1]="" [b3sum_all]="")
  local per_round="" round line seconds method
  local -a order
  log "verify: $rounds rounds over $tree_files files, $tree_bytes bytes; round 1 is dropped"
  for ((round = 0; round < rounds; round++)); do
    if ((round % 2)); then order=(b3sum_all b3sum_1 verify); else order=(verify b3sum_1 b3sum_all); fi
    line="round $((round + 1)):"
    local -A this_round=()
    for method in "${order[@]}"; do
      seconds=$(timed "$method" sync)
      line+=" $method $seconds s"
      this_round[$method]=$seconds
      ((round > 0)) && samples[$method]+="$seconds"$'\n'
    done
    ((round > 0)) && per_round+="${this_round[verify]} ${this_round[b3sum_1]}"$'\n'
    ((round == 0)) && line+=" (warm-up, dropped)"
    log "$line"
    ((round == 0)) && [[ $(head -n1 "$result_file") != intact* ]] && die "verify did not find the files intact: $(head -n3 "$result_file")"
    ((round == 0)) && measure_wine_start
  done
  log "verify: measuring peak memory on one more run (untimed)"
  local hwm_kib maxrss_kib process_name
  memory_result=$(python3 "$repo/tools/peak_memory.py" "$wine_log" wine "$exe" --verify-game "$verified_w" "$result_w") ||
    die "the memory run failed"
  read -r hwm_kib maxrss_kib process_name <<<"$memory_result"

  local verify_gross verify_net b3sum_1_median b3sum_all_median r
  verify_gross=$(median <<<"${samples[verify]}")
  b3sum_1_median=$(median <<<"${samples[b3sum_1]}")
  b3sum_all_median=$(median <<<"${samples[b3sum_all]}")
  verify_net=$(awk -v g="$verify_gross" -v s="$wine_start" 'BEGIN { printf "%.4f", g - s }')
  {
    echo "Verify benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(wine --version 2>/dev/null), $(b3sum --version)"
    echo "  data: $tree_files files, $tree_bytes bytes extracted from the big image"
    echo "  medians of $((rounds - 1)) timed rounds (one warm-up round dropped), warm cache, order reversed each round"
    row "launcher --verify-game, net" "$verify_net" "$(awk -v s="$wine_start" 'NF { printf "%.4f\n", $1 - s }' <<<"${samples[verify]}")" "$tree_bytes"
    row "  (as measured, with Wine start)" "$verify_gross" "${samples[verify]}" "$tree_bytes"
    row "b3sum --num-threads 1" "$b3sum_1_median" "${samples[b3sum_1]}" "$tree_bytes"
    row "b3sum, all threads ($(nproc) cores)" "$b3sum_all_median" "${samples[b3sum_all]}" "$tree_bytes"
    r=$(ratio "$verify_net" "$b3sum_1_median")
    echo "  verify / b3sum --num-threads 1: $r   (goal: at most 1.0, $(verdict "$r" 1.0))"
    echo "  verify / b3sum, all threads:    $(ratio "$verify_net" "$b3sum_all_median")   (a figure, no goal)"
    awk -v s="$wine_start" 'NF { print ($1 - s) / $2 }' <<<"$per_round" >"$work_dir/ratios.txt"
    echo "  per-round median: verify / b3sum --num-threads 1 $(median <"$work_dir/ratios.txt" | xargs printf '%.2f')"
    memory_line "$hwm_kib" "$maxrss_kib" "$process_name" "verify peak working set"
    memory_line "$extract_hwm_kib" "$extract_maxrss_kib" "$extract_process_name" "extraction peak working set"
  } | tee -a "$report"
  rm -rf "$verified"
}

if [[ -n ${wanted[big]:-} ]]; then
  extraction_case "Extraction benchmark (big: the game's size)" "$tree" "$image"
fi
if [[ -n ${wanted[small]:-} ]]; then
  extraction_case "Extraction benchmark (small: 30,000 files of 512 bytes)" "$small_tree" "$small_image"
fi
if [[ -n ${wanted[verify]:-} ]]; then
  verify_case
fi
log "report saved as $report"
