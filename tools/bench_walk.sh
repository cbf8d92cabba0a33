#!/usr/bin/env bash
# Benchmarks the XDVDFS directory walk on images of at most 1 MiB shaped to
# multiply it: prints, per image, the walk's outcome, time and peak heap. A
# benchmark, not a test: it prints figures and exits 0.
#
#   tools/bench_walk.sh [-r REVISION] [-s SECONDS] [-m MIB]
#
#   REVISION  walk the images with launcher/install/xdvdfs.{h,cpp} as they
#             stand in this git revision (default: the work tree), for a
#             before-and-after comparison
#   SECONDS   a walk still running after this long is stopped and what it
#             reached is printed (default 20)
#   MIB       likewise a walk whose heap passes this many MiB (default 4096)
#
# Built natively with c++ -O2 into build/host/ (or $QUILLMAR_BUILD_DIR/host/).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
revision=
seconds=20
mib=4096
while (($#)); do
  case $1 in
    -r | --revision) revision=$2; shift 2 ;;
    -s | --seconds) seconds=$2; shift 2 ;;
    -m | --mib) mib=$2; shift 2 ;;
    -h | --help) sed -n '/^#   tools\/bench_walk.sh/,/^#   MIB/p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench_walk: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
[[ $seconds =~ ^[0-9]+$ ]] && ((seconds >= 1)) || { echo "bench_walk: SECONDS must be a whole number from 1" >&2; exit 2; }
[[ $mib =~ ^[0-9]+$ ]] && ((mib >= 64)) || { echo "bench_walk: MIB must be a whole number from 64" >&2; exit 2; }

host_dir=${QUILLMAR_BUILD_DIR:-$repo/build}/host
mkdir -p "$host_dir"
walk_source=$repo/launcher
if [[ -n $revision ]]; then
  walk_source=$(mktemp -d)
  trap 'rm -rf "$walk_source"' EXIT
  mkdir -p "$walk_source/install"
  for file in xdvdfs.h xdvdfs.cpp; do
    git -C "$repo" show "$revision:launcher/install/$file" >"$walk_source/install/$file"
  done
fi
binary=$host_dir/bench_walk
c++ -std=c++17 -O2 -pthread -I"$walk_source" -I"$repo/tests/support" -o "$binary" \
  "$repo/tools/bench_walk.cpp" "$walk_source/install/xdvdfs.cpp" "$repo/tests/support/xdvdfs_image.cpp"
echo "bench_walk: the walk of ${revision:-the work tree}, each walk stopped after $seconds s or $mib MiB of heap" >&2
"$binary" "$seconds" "$mib"
