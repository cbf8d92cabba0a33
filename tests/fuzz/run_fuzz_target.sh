#!/usr/bin/env bash
# Runs one fuzz target a fixed number of times from its seed corpus, for the
# test command. The inputs it finds go to a fresh folder of this run, never
# into the seeds; a crash, a sanitizer report, a failed assertion, a leak or
# a timeout ends it with a non-zero exit and leaves the input in that folder.
#
#   run_fuzz_target.sh FUZZER SEEDS WORK_DIR RUNS [libFuzzer options...]
set -euo pipefail

fuzzer=$1 seeds=$2 work=$3 runs=$4
shift 4
[[ -x $fuzzer ]] || { echo "fuzz: no target $fuzzer (the build makes it)"; exit 1; }
shopt -s nullglob
seed_files=("$seeds"/*)
((${#seed_files[@]})) || { echo "fuzz: no seeds in $seeds"; exit 1; }

rm -rf "$work"
mkdir -p "$work/corpus"
# Freed tables stay in ASan's quarantine: keep it small so that memory limits
# see what the target holds.
export ASAN_OPTIONS="quarantine_size_mb=16${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
log=$work/fuzz.log
status=0
"$fuzzer" -runs="$runs" -seed=1 -print_final_stats=1 -artifact_prefix="$work/" "$@" "$work/corpus" "$seeds" \
  >"$log" 2>&1 || status=$?
grep -E "^(INFO: seed corpus|#[0-9]+[[:space:]]+(INITED|DONE))|^stat::|^Done " "$log" || true
if ((status)); then
  tail -n 60 "$log"
  echo "fuzz: $(basename "$fuzzer") failed with exit code $status; its input is kept in $work"
  exit "$status"
fi
grep -qE "^Done [0-9]+ runs" "$log" || { tail -n 20 "$log"; echo "fuzz: $(basename "$fuzzer") reported no runs"; exit 1; }
