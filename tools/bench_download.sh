#!/usr/bin/env bash
# Benchmarks the launcher's HTTPS client on a 64 MiB download (the largest the
# self-update reads) from the local release server (tests/support/release_server.py),
# against curl of the same file from the same server, in the same run:
#   client   bench_download.exe under Wine: one http_get_in with the launcher
#            download's limits; its own time of the call, and the wall time of
#            the process (Wine's start included); and the call's time on a
#            one-byte file, the fixed cost of a request (session, TLS
#            handshake, certificate check, headers)
#   curl     curl -k of the same URL into /dev/null, its time_total
# and prints each median, the ratio client / curl and the client process's
# peak working set (Windows' PeakWorkingSetSize, and the VmHWM of the Wine
# process polled from /proc by tools/peak_memory.py).
# A benchmark, not a test: it prints figures and goals and exits 0 whether or
# not the goals are met (non-zero only when something did not run or a
# download came back short).
#
#   tools/bench_download.sh [-b BUILD_DIR] [-w WORK_DIR] [-n ROUNDS]
#
#   BUILD_DIR   holds bin/bench_download.exe and doubles/trust_certificate.exe;
#               built with tools/build.sh when missing. Default
#               $QUILLMAR_BUILD_DIR or build/.
#   WORK_DIR    the served folder with the 64 MiB file (generated once,
#               deterministic) and a Wine prefix made fresh on every run (the
#               server's certificate is trusted in it). Default
#               $QUILLMAR_BENCH_DIR or BUILD_DIR/bench-download.
#   ROUNDS      rounds of both methods, order alternated each round; the first
#               round warms up and is dropped. Default $QUILLMAR_BENCH_ROUNDS or 6.
set -euo pipefail
export LC_ALL=C

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

usage() {
  sed -n '/^#   tools\/bench_download.sh/,/^#               round warms/p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
}

log() { echo "bench: $*" >&2; }
die() { echo "bench: error: $*" >&2; exit 1; }

readonly file_bytes=67108864

median() { awk NF | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
minimum() { awk NF | sort -g | head -n1; }
maximum() { awk NF | sort -g | tail -n1; }

# [SECTION] The timed rounds, run by release_server.py while it serves
# (the script calls itself with --serving; the server's port is in the
# environment).
if [[ ${1:-} == --serving ]]; then
  build_dir=$2 rounds=$3 report=$4
  tool=$build_dir/bin/bench_download.exe
  url=https://localhost:$QUILLMAR_TEST_HTTPS_PORT/release.bin
  wine_log=$(dirname "$report")/wine-output.log
  : >"$wine_log"

  run_client() {  # [FILE BYTES]; prints "CALL_SECONDS WALL_SECONDS PEAK_BYTES"
    local name=${1:-release.bin} size=${2:-$file_bytes} start end line status bytes seconds peak
    start=$EPOCHREALTIME
    line=$(wine "$tool" "$QUILLMAR_TEST_HTTPS_PORT" "/$name" "$size" 2>>"$wine_log") ||
      die "the client's download failed: ${line:-no output} (see $wine_log)"
    end=$EPOCHREALTIME
    read -r status bytes seconds peak <<<"$line"
    [[ $status == 200 && $bytes == "$size" ]] || die "the client got status $status and $bytes bytes of $name"
    awk -v s="$seconds" -v a="$start" -v b="$end" -v p="$peak" 'BEGIN { printf "%.4f %.4f %s\n", s, b - a, p }'
  }
  run_curl() {  # prints "SECONDS"
    local line seconds bytes
    line=$(curl -sk -o /dev/null -w '%{time_total} %{size_download}' "$url") || die "curl failed"
    read -r seconds bytes <<<"$line"
    [[ $bytes == "$file_bytes" ]] || die "curl got $bytes bytes"
    printf '%.4f\n' "$seconds"
  }

  client_call="" client_wall="" client_fixed="" curl_times="" ratios="" peaks=""
  for ((round = 0; round < rounds; round++)); do
    if ((round % 2 == 0)); then
      client=$(run_client)
      took_curl=$(run_curl)
    else
      took_curl=$(run_curl)
      client=$(run_client)
    fi
    read -r call wall peak <<<"$client"
    read -r fixed _ <<<"$(run_client one_byte.bin 1)"
    line="round $((round + 1)): client $call s (process $wall s, one byte $fixed s), curl $took_curl s"
    if ((round == 0)); then
      log "$line (warm-up, dropped)"
      continue
    fi
    log "$line"
    client_call+="$call"$'\n'
    client_wall+="$wall"$'\n'
    client_fixed+="$fixed"$'\n'
    curl_times+="$took_curl"$'\n'
    peaks+="$peak"$'\n'
    ratios+=$(awk -v a="$call" -v b="$took_curl" 'BEGIN { printf "%.4f", a / b }')$'\n'
  done

  log "measuring the client's peak memory on one more download (untimed)"
  memory=$(python3 "$repo/tools/peak_memory.py" --match bench_download.exe "$wine_log" \
    wine "$tool" "$QUILLMAR_TEST_HTTPS_PORT" /release.bin "$file_bytes") || die "the memory run failed"
  read -r hwm_kib maxrss_kib process_name <<<"$memory"

  call_median=$(median <<<"$client_call")
  wall_median=$(median <<<"$client_wall")
  curl_median=$(median <<<"$curl_times")
  ratio=$(awk -v a="$call_median" -v b="$curl_median" 'BEGIN { printf "%.2f", a / b }')
  peak_max=$(maximum <<<"$peaks")
  row() {  # NAME SAMPLES
    awk -v n="$1" -v m="$(median <<<"$2")" -v lo="$(minimum <<<"$2")" -v hi="$(maximum <<<"$2")" -v b="$file_bytes" \
      'BEGIN { printf "  %-38s %7.3f s   (min %.3f, max %.3f)   %6.0f MB/s\n", n, m, lo, hi, b / m / 1e6 }'
  }
  {
    echo "Download benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(wine --version 2>/dev/null), $(curl --version | head -n1 | cut -d' ' -f1-2)"
    echo "  one file of $file_bytes bytes from the local release server (Python, TLS on loopback)"
    echo "  medians of $((rounds - 1)) timed rounds (one warm-up round dropped), order alternated each round"
    row "client: http_get_in, the call" "$client_call"
    row "client: the process, Wine start included" "$client_wall"
    awk -v m="$(median <<<"$client_fixed")" 'BEGIN { printf "  %-38s %7.3f s   (a request of a one-byte file: session, TLS, headers)\n", "client: fixed cost of one request", m }'
    row "curl -k into /dev/null" "$curl_times"
    echo "  client / curl: $ratio   (goal: at most 1.2, $(awk -v r="$ratio" 'BEGIN { print (r <= 1.2 ? "met" : "NOT met") }'))" \
      "; per-round median $(median <<<"$ratios" | xargs printf '%.2f')"
    awk -v a="$call_median" -v f="$(median <<<"$client_fixed")" -v b="$curl_median" -v n="$file_bytes" 'BEGIN {
      printf "  client body alone (call less fixed cost): %.3f s, %.0f MB/s, %.2f x curl\n", a - f, n / (a - f) / 1e6, (a - f) / b }'
    awk -v p="$peak_max" -v h="$hwm_kib" -v m="$maxrss_kib" -v n="$process_name" 'BEGIN {
      printf "  peak working set of the client: %.1f MiB (PeakWorkingSetSize, highest of the rounds); VmHWM %.1f MiB (%s), ru_maxrss %.1f MiB\n",
        p / 1048576, h / 1024, n, m / 1024 }'
  } | tee "$report"
  exit 0
fi

# [SECTION] Arguments and build folder

source "$(dirname "${BASH_SOURCE[0]}")/bench_arguments.sh"
bench_parse_arguments 6 "$@"

for tool in python3 openssl curl wine; do
  command -v "$tool" >/dev/null || die "$tool is missing"
done

build_dir=${build_dir:-$repo/build}
if [[ ! -f $build_dir/bin/bench_download.exe || ! -f $build_dir/doubles/trust_certificate.exe ]]; then
  log "building into $build_dir (bench_download.exe or trust_certificate.exe is missing)"
  build_dir=$(QUILLMAR_BUILD_DIR=$build_dir "$repo/tools/build.sh" | tail -n1)
fi
build_dir=$(cd "$build_dir" && pwd)
[[ -f $build_dir/bin/bench_download.exe && -f $build_dir/doubles/trust_certificate.exe ]] ||
  die "no bench_download.exe or trust_certificate.exe in $build_dir after building"

# [SECTION] The served file

work_dir=${work_dir:-$build_dir/bench-download}
mkdir -p "$work_dir/root"
work_dir=$(cd "$work_dir" && pwd)
file=$work_dir/root/release.bin
# Deterministic incompressible bytes: AES-128-CTR over zeros with a fixed key.
if [[ ! -f $file || $(stat -c %s "$file") != "$file_bytes" ]]; then
  log "generating the $file_bytes-byte file $file (once)"
  head -c "$file_bytes" /dev/zero |
    openssl enc -aes-128-ctr -nosalt -K 000102030405060708090a0b0c0d0e0f -iv 00000000000000000000000000000000 >"$file"
fi

printf 'x' >"$work_dir/root/one_byte.bin"

# [SECTION] Wine session and server

source "$repo/tools/wine_session.sh"
log "starting the Wine session in $work_dir/wine-prefix (fresh)"
wine_session_start "$work_dir/wine-prefix" fresh
report=$work_dir/results.txt
python3 "$repo/tests/support/release_server.py" --root "$work_dir/root" \
  --trust-helper "$build_dir/doubles/trust_certificate.exe" -- \
  "${BASH_SOURCE[0]}" --serving "$build_dir" "$rounds" "$report"
log "report saved as $report"
