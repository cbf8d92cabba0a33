#!/usr/bin/env bash
# Builds the launcher and runs it under Wine. For now the launcher's only
# working mode is --extract-iso: this packs a small sample game tree into an
# XDVDFS image, extracts it with the launcher and lists what came out. Without
# a display it runs under an Xvfb of its own, and any message box the launcher
# shows is printed and closed instead of waiting for a user.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$("$repo/tools/build.sh" | tail -n1)

source "$repo/tools/wine_session.sh"
wine_session_start "$build_dir/wine-run"

sample=$build_dir/sample
rm -rf "$sample"
mkdir -p "$sample/tree/media/movies" "$sample/tree/media/empty" "$sample/tree/data"
head -c $((12 * 1024 * 1024)) /dev/urandom >"$sample/tree/default.xex"
head -c $((900 * 1024)) /dev/urandom >"$sample/tree/media/movies/intro.wmv"
printf 'sample\n' >"$sample/tree/data/readme.txt"
: >"$sample/tree/data/empty.bin"
"$build_dir/host/xdvdfs_pack" "$sample/tree" "$sample/sample.iso"

echo "Extracting $sample/sample.iso with ProjectQuillmar.exe --extract-iso ..."
status=0
wine "$build_dir/bin/watch_launcher.exe" 120 "$(wine_path "$build_dir/bin/ProjectQuillmar.exe")" \
  --extract-iso "$(wine_path "$sample/sample.iso")" "$(wine_path "$sample/game")" || status=$?
echo "exit code: $status"
if [[ -d $sample/game ]]; then
  echo "Extracted into $sample/game:"
  (cd "$sample/game" && find . -mindepth 1 -printf '%y %10s  %P\n' | sort -k3)
  if diff -r "$sample/tree" "$sample/game" >/dev/null; then
    echo "The extracted tree matches the packed one byte for byte."
  else
    echo "The extracted tree differs from the packed one." >&2
    status=1
  fi
fi
exit "$status"
