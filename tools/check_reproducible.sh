#!/usr/bin/env bash
# Checks that one commit gives the same release executable byte for byte:
# builds it twice with tools/release.sh --rebuild, from two clones in
# different folders, each with a dependency cache of its own (so the
# dependencies are built twice too), one after the other (so at different
# times), the second under another time zone and umask. Names the first
# byte that differs, with the part of the file it lies in.
#
#   tools/check_reproducible.sh [--keep] [COMMIT]     COMMIT: default HEAD
#
# Everything happens in a temporary folder, removed at the end unless the
# check failed or --keep was given. The Debian source tarballs come from the
# machine's dependency cache when it has them (QUILLMAR_DEB_SOURCES, as for
# tools/deps.sh, names another folder). Exit status 0 when the two are identical.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
die() { printf 'check_reproducible: error: %s\n' "$*" >&2; exit 1; }
log() { printf 'check_reproducible: %s\n' "$*" >&2; }

keep=""
commit_name=HEAD
for argument in "$@"; do
  case $argument in
    --keep) keep=1 ;;
    -*) die "unknown option $argument (usage: tools/check_reproducible.sh [--keep] [COMMIT])" ;;
    *) commit_name=$argument ;;
  esac
done
commit=$(git -C "$repo" rev-parse --verify -q "$commit_name^{commit}") || die "no commit $commit_name in $repo"

machine_cache=${QUILLMAR_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quillmar-deps}
deb_sources=${QUILLMAR_DEB_SOURCES:-}
if [[ -z $deb_sources && -d $machine_cache/tarballs ]]; then
  deb_sources=$machine_cache/tarballs
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/quillmar-reproducible.XXXXXX")
# Kept when asked for, and after a failure, to look at both builds.
finish() {
  if [[ -z $keep ]]; then
    rm -rf -- "$work"
  else
    log "both builds and their logs kept in $work"
  fi
}
trap finish EXIT

# build NAME CLONE_FOLDER CACHE_FOLDER [ENV...]: a clone of the commit at
# CLONE_FOLDER, built with a dependency cache at CACHE_FOLDER.
build() {
  local name=$1 clone=$2 cache=$3
  shift 3
  local start=$SECONDS
  mkdir -p -- "$(dirname "$clone")"
  git clone --quiet --no-local --no-checkout -- "$repo" "$clone"
  # A commit on no branch (a detached checkout) comes with a fetch of its own.
  git -C "$clone" cat-file -e "$commit^{commit}" 2>/dev/null || git -C "$clone" fetch --quiet -- "$repo" "$commit"
  git -C "$clone" -c advice.detachedHead=false checkout --quiet "$commit"
  log "$name build: clone $clone, dependency cache $cache"
  local -a environment=(env QUILLMAR_DEPS_CACHE="$cache")
  [[ -n $deb_sources ]] && environment+=(QUILLMAR_DEB_SOURCES="$deb_sources")
  if ! "${environment[@]}" "$@" "$clone/tools/release.sh" --rebuild --release 1 \
      --output "$work/$name" >"$work/$name.out" 2>"$work/$name.log"; then
    tail -n 30 "$work/$name.log" >&2
    keep=1
    die "the $name build failed; its log: $work/$name.log"
  fi
  log "$name build: $(grep '^sha256 ' "$work/$name.out") ($((SECONDS - start)) s)"
}

build first "$work/one/ProjectQuillmar" "$work/one/deps-cache"
build second "$work/elsewhere/a-longer/folder/qm-clone" "$work/cache-b/deps" \
  TZ=Pacific/Kiritimati bash -c 'umask 077 && exec "$@"' umask

one=$work/first/ProjectQuillmar.exe
two=$work/second/ProjectQuillmar.exe
if cmp -s -- "$one" "$two"; then
  printf 'identical: commit %s gives the same ProjectQuillmar.exe (%s bytes, SHA-256 %s) from both builds\n' \
    "$commit" "$(stat -c %s "$one")" "$(sha256sum -- "$one" | cut -d' ' -f1 | tr 'a-f' 'A-F')"
  exit 0
fi

# The first difference, and the section of the PE file it lies in.
first=$(cmp -- "$one" "$two" 2>&1 | head -n1 || true)
printf 'DIFFERENT: commit %s gives two executables (%s and %s bytes); %s\n' "$commit" \
  "$(stat -c %s "$one")" "$(stat -c %s "$two")" "$first"
byte=$(sed -n 's/.* byte \([0-9]*\),.*/\1/p' <<<"$first")
if [[ -n $byte ]]; then
  offset=$((byte - 1))
  where="the headers (or between sections)"
  while read -r _ section size _ _ file_offset _; do
    # A section without contents in the file (.bss) has offset 0.
    if ((16#$file_offset > 0 && offset >= 16#$file_offset && offset < 16#$file_offset + 16#$size)); then
      where="section $section, $((offset - 16#$file_offset)) bytes in"
      break
    fi
  done < <(x86_64-w64-mingw32-objdump -h "$one" | grep -E '^ +[0-9]+ ')
  printf 'offset 0x%x lies in %s\n' "$offset" "$where"
  start=$((offset > 32 ? offset - 32 : 0))
  printf -- '--- first build around it:\n'
  od -A x -t x1z -j "$start" -N 96 -- "$one"
  printf -- '--- second build around it:\n'
  od -A x -t x1z -j "$start" -N 96 -- "$two"
fi
printf 'differing bytes in all: %s\n' "$(cmp -l -- "$one" "$two" 2>/dev/null | wc -l)"
keep=1
exit 1
