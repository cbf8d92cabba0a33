#!/usr/bin/env bash
# Applies .clang-format to the C++ sources of the launcher, its tests and the
# tools; with --check, changes nothing and exits non-zero when any file would
# change, naming it. Needs clang-format (tools/setup.sh installs it).
#   tools/format.sh [--check]
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"

mode=(-i)
case ${1:-} in
  "") ;;
  --check) mode=(--dry-run -Werror) ;;
  *) echo "usage: tools/format.sh [--check]" >&2; exit 2 ;;
esac

if ! command -v clang-format >/dev/null; then
  echo "format: clang-format is missing (run tools/setup.sh)" >&2
  exit 1
fi

mapfile -t files < <(git ls-files 'launcher/*.cpp' 'launcher/*.h' 'tests/*.cpp' 'tests/*.h' 'tools/*.cpp')
if ((${#files[@]} == 0)); then
  echo "format: no sources found (not a git checkout?)" >&2
  exit 1
fi
clang-format --style=file "${mode[@]}" "${files[@]}"
