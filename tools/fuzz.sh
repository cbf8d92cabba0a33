#!/usr/bin/env bash
# Runs the fuzz targets of the launcher's pure cores for longer than the test
# command does, and reports what they did: executions, libFuzzer's coverage
# counters, the corpus reached, and the line and branch coverage of each pure
# rule file, measured by replaying the corpus through a coverage build.
#
#   tools/fuzz.sh [-t SECONDS] [TARGET...]
#
#   SECONDS  fuzzing time per target (default 180)
#   TARGET   a target of tests/fuzz/targets.txt, with its options there
#            (default: all, one after the other)
#
# Builds natively with clang into BUILD/fuzz (sanitizers, as the test command
# does) and BUILD/fuzz-coverage, where BUILD is $QUILLMAR_BUILD_DIR or build/.
# Each target's corpus grows in BUILD/fuzz-corpus/TARGET and is kept for the
# next run; an input that fails a target is kept in BUILD/fuzz-artifacts/TARGET/.
# Exits non-zero when a target failed.
set -euo pipefail
export LC_ALL=C

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=180
targets=()
while (($#)); do
  case $1 in
    -t | --time) seconds=$2; shift 2 ;;
    -h | --help) sed -n '/^#   tools\/fuzz.sh/,/(default: all, one after the other)/p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "fuzz: unknown option '$1'" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
[[ $seconds =~ ^[0-9]+$ ]] && ((seconds >= 1)) || { echo "fuzz: SECONDS must be a whole number from 1" >&2; exit 2; }
# The one list of the targets: name|runs|options|the pure source to report.
declare -A options=()
declare -A sources=()
listed=()
while IFS='|' read -r name _runs flags source; do
  [[ $name =~ ^[a-z] ]] || continue
  listed+=("$name")
  options[$name]=${flags//,/ }
  sources[$name]=$source
done <"$repo/tests/fuzz/targets.txt"
((${#listed[@]})) || { echo "fuzz: tests/fuzz/targets.txt lists no target" >&2; exit 2; }
((${#targets[@]})) || targets=("${listed[@]}")
for target in "${targets[@]}"; do
  [[ -n ${options[$target]:-} ]] || { echo "fuzz: no target '$target'" >&2; exit 2; }
done

"$repo/tools/setup.sh"
build=${QUILLMAR_BUILD_DIR:-$repo/build}
mkdir -p "$build"
build=$(cd "$build" && pwd)
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
for variant in fuzz:OFF fuzz-coverage:ON; do
  folder=$build/${variant%%:*}
  if [[ ! -f $folder/CMakeCache.txt ]]; then
    cmake -S "$repo/tests/fuzz" -B "$folder" "${generator[@]}" -DCMAKE_CXX_COMPILER=clang++-14 \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMAR_FUZZ_COVERAGE="${variant##*:}" >/dev/null
  fi
  cmake --build "$folder" >/dev/null
done

export ASAN_OPTIONS="quarantine_size_mb=16${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
failed=()
summary=()
for target in "${targets[@]}"; do
  corpus=$build/fuzz-corpus/$target
  artifacts=$build/fuzz-artifacts/$target
  mkdir -p "$corpus" "$artifacts"
  log=$build/fuzz-corpus/$target.log
  echo "fuzz: $target for $seconds s" >&2
  status=0
  # shellcheck disable=SC2086
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" ${options[$target]} "$corpus" "$build/fuzz/seeds/$target" >"$log" 2>&1 || status=$?
  if ((status)); then
    tail -n 40 "$log" >&2
    failed+=("$target")
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -n1)
  cov=$(sed -n 's/.* cov: \([0-9]*\) ft: \([0-9]*\) corp: \([^ ]*\).*/cov \1, ft \2, corpus \3/p' <<<"$last")

  # Replaying the corpus through the coverage build: each input runs once.
  profile=$build/fuzz-coverage/$target
  rm -f "$profile".profraw "$profile".profdata
  LLVM_PROFILE_FILE=$profile.profraw "$build/fuzz-coverage/fuzz_$target" -runs=0 ${options[$target]} \
    "$corpus" "$build/fuzz/seeds/$target" >/dev/null 2>&1 || true
  lines=unknown
  if [[ -f $profile.profraw ]]; then
    llvm-profdata-14 merge -sparse "$profile.profraw" -o "$profile.profdata"
    report=$(llvm-cov-14 report "$build/fuzz-coverage/fuzz_$target" -instr-profile="$profile.profdata" \
      "$repo/${sources[$target]}" | grep -E '^TOTAL')
    # TOTAL regions missed cover functions missed executed lines missed cover branches missed cover
    lines=$(awk '{printf "lines %s of %s (%s), branches %s of %s (%s)", $8 - $9, $8, $10, $11 - $12, $11, $13}' <<<"$report")
  fi
  summary+=("$(printf '%-18s %10s runs (%s/s), %s; %s: %s' "$target" "${runs:-?}" "${rate:-?}" "${cov:-?}" \
    "${sources[$target]}" "$lines")")
done

printf '%s\n' "${summary[@]}"
if ((${#failed[@]})); then
  echo "fuzz: failed: ${failed[*]} (inputs in $build/fuzz-artifacts/)" >&2
  exit 1
fi
