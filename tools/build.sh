#!/usr/bin/env bash
# Installs what is missing, builds the dependencies once per machine (cached
# outside the clone) and builds the launcher, its tests and tools into build/.
#   QUILLMAR_BUILD_DIR  build folder (default: build/ in the clone)
#   QUILLMAR_BUILD_TYPE Release (default) or Debug
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_type=${QUILLMAR_BUILD_TYPE:-Release}
build_dir=${QUILLMAR_BUILD_DIR:-$repo/build}

"$repo/tools/setup.sh"
prefix=$("$repo/tools/deps.sh" "$build_type" | tail -n1)

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
# Configured afresh when the dependency prefix moved (its recipe changed):
# the cache remembers each package's folder in the old one.
if [[ -f $build_dir/CMakeCache.txt ]] &&
   ! grep -qx "CMAKE_PREFIX_PATH:[A-Z]*=$prefix" "$build_dir/CMakeCache.txt"; then
  rm -f "$build_dir/CMakeCache.txt"
fi
if [[ ! -f $build_dir/CMakeCache.txt ]]; then
  cmake -S "$repo" -B "$build_dir" "${generator[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE="$build_type" \
    -DCMAKE_PREFIX_PATH="$prefix" >&2
fi
cmake --build "$build_dir" --parallel "$(nproc)" >&2

# The native image packer for sample and benchmark images.
mkdir -p "$build_dir/host"
if [[ ! -x $build_dir/host/xdvdfs_pack || $repo/tools/xdvdfs_pack.cpp -nt $build_dir/host/xdvdfs_pack ||
      $repo/tests/support/xdvdfs_image.cpp -nt $build_dir/host/xdvdfs_pack ]]; then
  c++ -std=c++17 -O2 -I"$repo/tests/support" -o "$build_dir/host/xdvdfs_pack" \
    "$repo/tools/xdvdfs_pack.cpp" "$repo/tests/support/xdvdfs_image.cpp"
fi
echo "$build_dir"
