#!/usr/bin/env bash
# Builds the launcher and runs it under Wine from a folder of its own
# (build/run: its game folder, settings and saves live there).
# With a display, the launcher window opens there until the user closes it.
# Without one, it opens under an Xvfb of our own; after a few seconds a
# picture of the window is saved, the window is closed, and the picture's
# path is printed.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$("$repo/tools/build.sh" | tail -n1)

had_display=${DISPLAY:-}
source "$repo/tools/wine_session.sh"
wine_session_start "$build_dir/wine-run"

run_folder=$build_dir/run
mkdir -p "$run_folder"
cp "$build_dir/bin/ProjectQuillmar.exe" "$run_folder/ProjectQuillmar.exe"

if [[ -n $had_display ]]; then
  echo "Opening the launcher on $DISPLAY; close its window to end."
  status=0
  (cd "$run_folder" && wine ProjectQuillmar.exe) || status=$?
  echo "exit code: $status"
  exit "$status"
fi

picture=$run_folder/launcher-window.bmp
rm -f "$picture" "${picture%.bmp}.png"
status=0
(cd "$run_folder" && wine "$build_dir/bin/watch_launcher.exe" --screenshot 4 "$(wine_path "$picture")" \
  "$(wine_path "$run_folder/ProjectQuillmar.exe")") || status=$?
echo "exit code: $status"
if [[ -f $picture ]]; then
  convert "$picture" "${picture%.bmp}.png" && rm -f "$picture" && picture=${picture%.bmp}.png
  echo "Picture of the launcher window: $picture"
else
  echo "No picture of the window was saved." >&2
  status=1
fi
exit "$status"
