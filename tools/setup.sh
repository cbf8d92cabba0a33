#!/usr/bin/env bash
# Installs what building and testing the launcher needs on a Debian machine,
# skipping whatever is already there. Safe to run again; needs root (or sudo).
set -euo pipefail

packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
  libz-mingw-w64-dev googletest
  wine wine64 xvfb xauth x11-utils imagemagick fonts-dejavu-core librsvg2-bin icoutils
  cmake ninja-build g++ python3 openssl xz-utils dpkg-dev ca-certificates util-linux iproute2 locales unzip clang-format
  clang-14 libclang-rt-14-dev llvm-14 b3sum
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [[ $status == installed ]] || missing+=("$package")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}" >&2
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

# Wine takes the Windows language of a process from its Unix locale, and the
# language tests run processes under these; each must be generated first.
missing_locales=()
for name in pt_BR pt_PT; do
  locale -a 2>/dev/null | grep -qx "$name.utf8" || missing_locales+=("$name")
done
if ((${#missing_locales[@]})); then
  echo "setup: generating the locales ${missing_locales[*]}" >&2
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  for name in "${missing_locales[@]}"; do
    entry="$name.UTF-8 UTF-8"
    if grep -qE "^# *$name\.UTF-8 UTF-8\$" /etc/locale.gen 2>/dev/null; then
      "${sudo_cmd[@]}" sed -i -E "s/^# *($name\.UTF-8 UTF-8)\$/\1/" /etc/locale.gen
    elif ! grep -qxF "$entry" /etc/locale.gen 2>/dev/null; then
      echo "$entry" | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
    fi
  done
  "${sudo_cmd[@]}" locale-gen >/dev/null
fi
