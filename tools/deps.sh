#!/usr/bin/env bash
# Builds the launcher's third-party libraries for 64-bit Windows (Dear ImGui,
# SDL3, libzip over Debian's static MinGW zlib, BLAKE3, GoogleTest) once per
# machine into a cache prefix, and prints that prefix as the last line of stdout:
#
#   prefix=$(tools/deps.sh [BUILD_TYPE] | tail -n1)     # BUILD_TYPE: Release (default)
#   cmake -DCMAKE_PREFIX_PATH="$prefix" ...
#
# Progress goes to stderr, build logs to <cache>/<key>/logs/.
#   QUILLMAR_DEPS_CACHE   cache root; default ${XDG_CACHE_HOME:-$HOME/.cache}/quillmar-deps
#   QUILLMAR_DEB_SOURCES  a folder holding the Debian source tarballs and the BLAKE3
#                         package; without it the tarballs are downloaded with apt-get
#                         source and the package with apt-get download into <cache>/tarballs/
# Every tarball and package, however it arrives, must match tools/deps/SHA256SUMS.
set -euo pipefail

# [SECTION] Versions and fixed paths

readonly IMGUI_VERSION=1.92.2b
readonly SDL3_VERSION=3.2.10
readonly LIBZIP_VERSION=1.7.3
readonly BLAKE3_VERSION=1.3.1

# Debian source package (exact version) and the upstream tarball it carries.
readonly -a SOURCE_PACKAGES=(imgui=1.92.2b+ds-1 libsdl3=3.2.10+ds-1 libzip=1.7.3-1)
readonly IMGUI_TARBALL=imgui_1.92.2b+ds.orig.tar.xz
readonly SDL3_TARBALL=libsdl3_3.2.10+ds.orig.tar.xz
readonly LIBZIP_TARBALL=libzip_1.7.3.orig.tar.xz
readonly -a TARBALLS=("$IMGUI_TARBALL" "$SDL3_TARBALL" "$LIBZIP_TARBALL")
readonly -a APT_SUITES=(bookworm trixie forky)
# BLAKE3 comes from a Debian binary package that holds the crate's sources;
# their c/ folder is the official C implementation.
readonly BLAKE3_PACKAGE=librust-blake3-dev=1.3.1-1
readonly BLAKE3_DEB=librust-blake3-dev_1.3.1-1_amd64.deb
readonly BLAKE3_DEB_C_DIR=usr/share/cargo/registry/blake3-$BLAKE3_VERSION/c
readonly DEFAULT_KEYRING=/usr/share/keyrings/debian-archive-keyring.gpg

readonly MINGW=x86_64-w64-mingw32
readonly CROSS_CXX=$MINGW-g++-posix
readonly CROSS_CC=$MINGW-gcc-posix
readonly ZLIB_STATIC_LIBRARY=/usr/$MINGW/lib/libz.a
readonly ZLIB_INCLUDE_DIR=/usr/$MINGW/include
readonly GTEST_SOURCE_DIR=/usr/src/googletest
# The libraries hold the same bytes wherever and whenever they are built: the
# cache's own folder is compiled in under this name instead (file names in
# assertions and error texts), and any build date is this fixed one.
readonly FIXED_KEY_DIR=/quillmar-deps
readonly FIXED_SOURCE_DATE_EPOCH=1

tools_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly TOOLS_DIR=$tools_dir
readonly DEPS_DIR=$TOOLS_DIR/deps
readonly SUMS_FILE=$DEPS_DIR/SHA256SUMS
readonly TOOLCHAIN_FILE=$TOOLS_DIR/../cmake/mingw-w64-x86_64.cmake

# [SECTION] Helpers

log() { printf 'deps: %s\n' "$*" >&2; }
die() { printf 'deps: error: %s\n' "$*" >&2; exit 1; }

# When the script ends, however it ends: build jobs still running are ended
# (each is a process group of its own) and scratch folders and Wine prefixes go.
cleanup_dirs=()
cleanup_wineprefixes=()
cleanup_pids=()
cleanup() {
    local p
    for p in "${cleanup_pids[@]}"; do
        kill -TERM -- "-$p" 2>/dev/null || true
    done
    for p in "${cleanup_wineprefixes[@]}"; do
        WINEPREFIX=$p wineserver -k >/dev/null 2>&1 || true
    done
    for p in "${cleanup_dirs[@]}"; do
        rm -rf -- "$p"
    done
}
trap cleanup EXIT
trap 'log interrupted; exit 130' INT
trap 'log terminated; exit 143' TERM

# run_step NAME CMD...: runs CMD with its output appended to logs/NAME.log;
# on failure shows the log's tail and stops.
run_step() {
    local name=$1
    shift
    local log_file=$logs_dir/$name.log
    if ! "$@" >>"$log_file" 2>&1; then
        printf '%s\n' "---- last lines of $log_file ----" >&2
        tail -n 40 "$log_file" >&2
        die "$name failed (command: $*); full log: $log_file"
    fi
}

# Installs a Debian package when the file it provides is missing.
ensure_package() {
    local package=$1 path=$2
    [[ -e $path ]] && return 0
    log "installing Debian package $package (for $path)"
    apt-get install -y --no-install-recommends "$package" >&2 ||
        die "could not install $package, which provides $path"
    [[ -e $path ]] || die "$package is installed but $path is still missing"
}

expected_sum() {
    awk -v name="$1" '$2 == name || $2 == "*" name { print $1; exit }' "$SUMS_FILE"
}

# check_tarball FILE NAME: true when FILE has NAME's SHA-256 from SHA256SUMS;
# otherwise sets tarball_mismatch to a line saying what was expected and found.
tarball_mismatch=""
check_tarball() {
    local file=$1 name=$2 want got
    want=$(expected_sum "$name")
    [[ -n $want ]] || die "$SUMS_FILE has no SHA-256 for $name"
    got=$(sha256sum -- "$file" | cut -d' ' -f1)
    tarball_mismatch="expected SHA-256 $want (from $SUMS_FILE), got $got"
    [[ $got == "$want" ]]
}

# [SECTION] Arguments and prerequisites

build_type=${1:-Release}
case $build_type in
    Release | Debug | RelWithDebInfo | MinSizeRel) ;;
    *) die "unknown build type '$build_type' (Release, Debug, RelWithDebInfo or MinSizeRel)" ;;
esac
[[ $# -le 1 ]] || die "usage: tools/deps.sh [BUILD_TYPE]"

for tool in cmake "$CROSS_CXX" "$CROSS_CC" "$MINGW-objdump" "$MINGW-nm" flock sha256sum tar xz dpkg-deb; do
    command -v "$tool" >/dev/null || die "$tool is missing"
done
[[ -f $TOOLCHAIN_FILE ]] || die "toolchain file $TOOLCHAIN_FILE is missing"
ensure_package googletest "$GTEST_SOURCE_DIR/CMakeLists.txt"
ensure_package libz-mingw-w64-dev "$ZLIB_STATIC_LIBRARY"

gtest_version=$(sed -n 's/^set(GOOGLETEST_VERSION \([0-9.]*\)).*/\1/p' "$GTEST_SOURCE_DIR/CMakeLists.txt")
[[ -n $gtest_version ]] || die "cannot read the GoogleTest version from $GTEST_SOURCE_DIR/CMakeLists.txt"

# [SECTION] Cache key and fast path

# Anything that changes the built libraries changes the key: the compilers and
# the Debian packages behind them, CMake, the toolchain file, and this recipe.
toolchain_hash=$(
    {
        "$CROSS_CXX" -v 2>&1
        "$CROSS_CC" -v 2>&1
        dpkg-query -W -f '${Package} ${Version}\n' g++-mingw-w64-x86-64-posix \
            gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev libz-mingw-w64-dev googletest 2>/dev/null || true
        cmake --version | head -n1
        cat "$TOOLCHAIN_FILE"
    } | sha256sum | cut -c1-8
)
recipe_hash=$(
    cd "$TOOLS_DIR" &&
        find deps.sh deps -type f ! -path 'deps/check/*' -print0 | LC_ALL=C sort -z |
        xargs -0 sha256sum | sha256sum | cut -c1-8
)
gcc_version=$("$CROSS_CXX" -dumpfullversion)

cache_root=${QUILLMAR_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quillmar-deps}
mkdir -p -- "$cache_root"
cache_root=$(cd "$cache_root" && pwd)
key=imgui-${IMGUI_VERSION}_sdl3-${SDL3_VERSION}_libzip-${LIBZIP_VERSION}_blake3-${BLAKE3_VERSION}
key+=_gtest-${gtest_version}
key+=_gcc-${gcc_version}-${toolchain_hash}_recipe-${recipe_hash}_${build_type}
key_dir=$cache_root/$key
prefix=$key_dir/prefix

if [[ -e $prefix/.complete ]]; then
    log "using cached $prefix"
    printf '%s\n' "$prefix"
    exit 0
fi

exec 9>"$cache_root/$key.lock"
if ! flock -n 9; then
    log "another run is building $key; waiting for it"
    flock 9
fi
if [[ -e $prefix/.complete ]]; then
    log "using $prefix, built by the other run"
    printf '%s\n' "$prefix"
    exit 0
fi

log "building $key"
# Whatever an interrupted run left here is not trusted. The build folder has a
# fixed name (the lock above keeps it to one run at a time), so that the paths
# the compiler sees are the same from one build to the next.
rm -rf -- "$prefix" "$key_dir"/build "$key_dir"/build.*
mkdir -p -- "$key_dir/logs"
logs_dir=$key_dir/logs
rm -f -- "$logs_dir"/*.log
work=$key_dir/build
mkdir -- "$work"
cleanup_dirs+=("$work")
jobs=$(nproc)

# [SECTION] Tarballs

tarball_dir=$cache_root/tarballs
mkdir -p -- "$tarball_dir"

# Prints the mirror URI and keyring that the machine's apt configuration uses
# for the main archive (not the security one), tab-separated.
apt_mirror() {
    local line=""
    local -a sources_files=(/etc/apt/sources.list.d/*.sources)
    if [[ -f ${sources_files[0]} ]]; then
        line=$(awk -v keyring="$DEFAULT_KEYRING" '
            function flush() {
                if (!found && uris != "" && enabled != "no" && plain_suite && types ~ /(^| )deb(-src)?( |$)/) {
                    split(uris, u, " ")
                    if (u[1] !~ /^cdrom:/) { print u[1] "\t" (signed ~ /^\// ? signed : keyring); found = 1 }
                }
                uris = ""; types = ""; signed = ""; enabled = ""; plain_suite = 0
            }
            FNR == 1 { flush() }
            /^[ \t]*#/ { next }
            /^[ \t]*$/ { flush(); next }
            /^[^ \t]/ {
                field = tolower($1); sub(/:$/, "", field)
                value = $0; sub(/^[^:]*:[ \t]*/, "", value)
                if (field == "uris") uris = value
                else if (field == "types") types = value
                else if (field == "signed-by") signed = value
                else if (field == "enabled") enabled = tolower(value)
                # a plain suite name (bookworm, stable) marks the main archive, not -security or -updates
                else if (field == "suites") { n = split(value, s, " "); for (i = 1; i <= n; i++) if (s[i] ~ /^[a-z]+$/) plain_suite = 1 }
            }
            END { flush() }
        ' "${sources_files[@]}")
    fi
    if [[ -z $line && -f /etc/apt/sources.list ]]; then
        line=$(awk -v keyring="$DEFAULT_KEYRING" '
            !found && ($1 == "deb" || $1 == "deb-src") {
                signed = keyring; i = 2
                if ($2 ~ /^\[/) {
                    for (; i <= NF; i++) {
                        if ($i ~ /^\[?signed-by=/) { signed = $i; sub(/^\[?signed-by=/, "", signed); sub(/\]$/, "", signed) }
                        if ($i ~ /\]$/) { i++; break }
                    }
                }
                if ($(i + 1) ~ /^[a-z]+$/ && $i !~ /^cdrom:/) { print $i "\t" signed; found = 1 }
            }
        ' /etc/apt/sources.list)
    fi
    [[ -n $line ]] || return 1
    printf '%s\n' "$line"
}

# Downloads the named tarballs with apt-get source through a private apt
# configuration: the system's own lists, caches and sources stay untouched.
download_tarballs() {
    local mirror_line mirror keyring apt_dir suite
    mirror_line=$(apt_mirror) ||
        die "no Debian mirror found in /etc/apt/sources.list.d/*.sources or /etc/apt/sources.list"
    mirror=${mirror_line%%$'\t'*}
    keyring=${mirror_line#*$'\t'}
    [[ -f $keyring ]] || die "apt keyring $keyring is missing"
    log "downloading Debian source packages ${SOURCE_PACKAGES[*]} from the machine's mirror"

    apt_dir=$(mktemp -d "${TMPDIR:-/tmp}/quillmar-apt.XXXXXX")
    cleanup_dirs+=("$apt_dir")
    # apt downloads as the unprivileged _apt user, which must reach these folders.
    chmod 755 "$apt_dir"
    mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/download"
    for suite in "${APT_SUITES[@]}"; do
        printf 'deb-src [signed-by=%s] %s %s main\n' "$keyring" "$mirror" "$suite"
    done >"$apt_dir/sources.list"
    if [[ $(id -u) -eq 0 ]] && id _apt >/dev/null 2>&1; then
        chown _apt "$apt_dir/download"
    fi
    local -a apt_options=(
        -o "Dir::Etc::sourcelist=$apt_dir/sources.list"
        -o "Dir::Etc::sourceparts=$apt_dir/parts"
        -o "Dir::State::Lists=$apt_dir/lists"
        -o "Dir::Cache=$apt_dir/cache"
    )
    # A suite the mirror lacks makes update fail as a whole; apt-get source
    # below is what decides whether the needed versions were found.
    if ! apt-get "${apt_options[@]}" update >>"$logs_dir/apt.log" 2>&1; then
        log "apt-get update reported errors (see $logs_dir/apt.log); trying the download anyway"
    fi
    (cd "$apt_dir/download" && run_step apt apt-get "${apt_options[@]}" source --download-only "${SOURCE_PACKAGES[@]}")

    local name
    for name in "$@"; do
        [[ -f $apt_dir/download/$name ]] || die "apt-get source did not deliver $name"
        store_tarball "$apt_dir/download/$name" "$name" "download"
    done
}

# store_tarball FILE NAME ORIGIN: checks FILE and moves a copy into the cache.
store_tarball() {
    local file=$1 name=$2 origin=$3 part
    part=$(mktemp "$tarball_dir/.$name.XXXXXX")
    cp -- "$file" "$part"
    if ! check_tarball "$part" "$name"; then
        rm -f -- "$part"
        die "refusing $name from $origin ($file): $tarball_mismatch"
    fi
    chmod 644 "$part"
    mv -f -- "$part" "$tarball_dir/$name"
}

fetch_tarballs() {
    local name
    local -a missing=()
    for name in "${TARBALLS[@]}"; do
        if [[ -f $tarball_dir/$name ]]; then
            check_tarball "$tarball_dir/$name" "$name" ||
                die "refusing cached $tarball_dir/$name: $tarball_mismatch; delete it to fetch it again"
        else
            missing+=("$name")
        fi
    done
    [[ ${#missing[@]} -eq 0 ]] && return 0

    if [[ -n ${QUILLMAR_DEB_SOURCES:-} ]]; then
        for name in "${missing[@]}"; do
            [[ -f $QUILLMAR_DEB_SOURCES/$name ]] ||
                die "QUILLMAR_DEB_SOURCES=$QUILLMAR_DEB_SOURCES holds no $name"
            log "copying $name from $QUILLMAR_DEB_SOURCES"
            store_tarball "$QUILLMAR_DEB_SOURCES/$name" "$name" "QUILLMAR_DEB_SOURCES"
        done
    else
        download_tarballs "${missing[@]}"
    fi
}

# Downloads the BLAKE3 package with apt-get download through the machine's own
# apt configuration (its lists must know the version: apt-get update first).
download_blake3_deb() {
    local download_dir
    download_dir=$(mktemp -d "$tarball_dir/.download.XXXXXX")
    cleanup_dirs+=("$download_dir")
    # apt downloads as the unprivileged _apt user, which must reach the folder.
    chmod 755 "$download_dir"
    if [[ $(id -u) -eq 0 ]] && id _apt >/dev/null 2>&1; then
        chown _apt "$download_dir"
    fi
    log "downloading Debian package $BLAKE3_PACKAGE with the machine's apt configuration"
    if ! (cd "$download_dir" && apt-get download "$BLAKE3_PACKAGE" >>"$logs_dir/apt.log" 2>&1); then
        tail -n 20 "$logs_dir/apt.log" >&2
        die "apt-get download $BLAKE3_PACKAGE failed (full log: $logs_dir/apt.log);" \
            "run apt-get update first, or set QUILLMAR_DEB_SOURCES to a folder holding $BLAKE3_DEB"
    fi
    [[ -f $download_dir/$BLAKE3_DEB ]] || die "apt-get download did not deliver $BLAKE3_DEB"
    store_tarball "$download_dir/$BLAKE3_DEB" "$BLAKE3_DEB" "apt-get download"
}

fetch_blake3_deb() {
    if [[ -f $tarball_dir/$BLAKE3_DEB ]]; then
        check_tarball "$tarball_dir/$BLAKE3_DEB" "$BLAKE3_DEB" ||
            die "refusing cached $tarball_dir/$BLAKE3_DEB: $tarball_mismatch; delete it to fetch it again"
    elif [[ -n ${QUILLMAR_DEB_SOURCES:-} && -f $QUILLMAR_DEB_SOURCES/$BLAKE3_DEB ]]; then
        log "copying $BLAKE3_DEB from $QUILLMAR_DEB_SOURCES"
        store_tarball "$QUILLMAR_DEB_SOURCES/$BLAKE3_DEB" "$BLAKE3_DEB" "QUILLMAR_DEB_SOURCES"
    else
        download_blake3_deb
    fi
}

# Runs for different build types share the tarball cache.
exec 8>"$cache_root/tarballs.lock"
flock 8
fetch_tarballs
fetch_blake3_deb
flock -u 8

# [SECTION] Builds

src=$work/src
mkdir -p "$src/imgui" "$src/sdl3" "$src/libzip" "$src/blake3-deb"
log "unpacking sources"
tar -xf "$tarball_dir/$IMGUI_TARBALL" -C "$src/imgui" --strip-components=1
tar -xf "$tarball_dir/$SDL3_TARBALL" -C "$src/sdl3" --strip-components=1
tar -xf "$tarball_dir/$LIBZIP_TARBALL" -C "$src/libzip" --strip-components=1
dpkg-deb -x "$tarball_dir/$BLAKE3_DEB" "$src/blake3-deb"
readonly BLAKE3_SOURCE_DIR=$src/blake3-deb/$BLAKE3_DEB_C_DIR
[[ -f $BLAKE3_SOURCE_DIR/blake3.h ]] || die "$BLAKE3_DEB holds no /$BLAKE3_DEB_C_DIR/blake3.h"

if command -v ninja >/dev/null; then generator=Ninja; else generator="Unix Makefiles"; fi
export SOURCE_DATE_EPOCH=$FIXED_SOURCE_DATE_EPOCH
reproducible_flags="-ffile-prefix-map=$key_dir=$FIXED_KEY_DIR"
cmake_common=(
    -G "$generator"
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN_FILE"
    -DCMAKE_BUILD_TYPE="$build_type"
    -DCMAKE_INSTALL_PREFIX="$prefix"
    -DCMAKE_INSTALL_LIBDIR=lib
    -DBUILD_SHARED_LIBS=OFF
    -DCMAKE_C_FLAGS="$reproducible_flags"
    -DCMAKE_CXX_FLAGS="$reproducible_flags"
    -DCMAKE_ASM_FLAGS="$reproducible_flags"
)

# build_package NAME SOURCE_DIR CMAKE_ARGS...: configure, build, install.
build_package() {
    local name=$1 source_dir=$2
    shift 2
    local build_dir=$work/build/$name
    local start=$SECONDS
    log "building $name"
    run_step "$name" cmake -S "$source_dir" -B "$build_dir" "${cmake_common[@]}" "$@"
    run_step "$name" cmake --build "$build_dir" --parallel "$jobs"
    run_step "$name" cmake --install "$build_dir"
    log "built $name in $((SECONDS - start)) s"
}

build_libzip() {
    build_package libzip "$src/libzip" \
        -DZLIB_LIBRARY="$ZLIB_STATIC_LIBRARY" -DZLIB_INCLUDE_DIR="$ZLIB_INCLUDE_DIR" \
        -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
        -DENABLE_OPENSSL=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
        -DENABLE_COMMONCRYPTO=OFF -DENABLE_WINDOWS_CRYPTO=OFF \
        -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
    local cmake_dir=$prefix/lib/cmake/libzip
    [[ -f $cmake_dir/libzip-targets.cmake ]] || die "libzip installed no $cmake_dir/libzip-targets.cmake"
    sed "s|@ZLIB_STATIC_LIBRARY@|$ZLIB_STATIC_LIBRARY|g" "$DEPS_DIR/libzip/libzip-config.cmake.in" \
        >"$cmake_dir/libzip-config.cmake"
}

# Video stays on: SDL's DirectInput joystick and haptic drivers need the hidden
# helper window and DirectX checks that come with the Windows video driver.
build_sdl3() {
    build_package sdl3 "$src/sdl3" \
        -DSDL_STATIC=ON -DSDL_SHARED=OFF -DSDL_TEST_LIBRARY=OFF -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF \
        -DSDL_INSTALL_DOCS=OFF \
        -DSDL_JOYSTICK=ON -DSDL_HIDAPI=ON -DSDL_HAPTIC=ON -DSDL_SENSOR=ON -DSDL_VIDEO=ON \
        -DSDL_AUDIO=OFF -DSDL_RENDER=OFF -DSDL_CAMERA=OFF -DSDL_GPU=OFF -DSDL_DIALOG=OFF -DSDL_POWER=OFF \
        -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF -DSDL_VULKAN=OFF -DSDL_OFFSCREEN=OFF -DSDL_DUMMYVIDEO=OFF
}

build_imgui() {
    build_package imgui "$DEPS_DIR/imgui" -DIMGUI_SOURCE_DIR="$src/imgui"
}

# blake3_dispatch.c chooses among the portable code and the SSE2, SSE4.1, AVX2
# and AVX-512 assembly at run time; the library must hold every one of them,
# and the dispatcher must call each (a BLAKE3_NO_* define would drop a call).
build_blake3() {
    build_package blake3 "$DEPS_DIR/blake3" -DBLAKE3_SOURCE_DIR="$BLAKE3_SOURCE_DIR"
    local library=$prefix/lib/libblake3.a symbols path
    [[ -f $library ]] || die "BLAKE3 installed no $library"
    symbols=$("$MINGW-nm" -A "$library")
    for path in portable sse2 sse41 avx2 avx512; do
        grep -qE ":[0-9a-f]+ T blake3_hash_many_$path\$" <<<"$symbols" ||
            die "$library holds no blake3_hash_many_$path: a dispatch path is missing"
        grep -qE ":blake3_dispatch\.c\.obj: +U blake3_hash_many_$path\$" <<<"$symbols" ||
            die "blake3_dispatch.c in $library never calls blake3_hash_many_$path: a dispatch path is turned off"
    done
    log "BLAKE3 holds and dispatches to the portable, SSE2, SSE4.1, AVX2 and AVX-512 paths"
}

build_googletest() {
    build_package googletest "$GTEST_SOURCE_DIR" \
        -Dgtest_disable_pthreads=OFF -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

# The five builds are independent and mostly serial at configure time, so they
# run side by side; each still builds with -j$(nproc).
declare -A build_pids=()
set -m  # a process group per job, so that cleanup can end a whole build tree
for package in sdl3 libzip imgui blake3 googletest; do
    "build_$package" &
    build_pids[$package]=$!
    cleanup_pids+=($!)
done
set +m
failed=()
for package in "${!build_pids[@]}"; do
    wait "${build_pids[$package]}" || failed+=("$package")
done
cleanup_pids=()
[[ ${#failed[@]} -eq 0 ]] || die "building ${failed[*]} failed; logs in $logs_dir"

# [SECTION] Verification

# A consumer project finds all five packages, links static Windows programs and
# runs them under Wine; only then is the prefix marked complete.
verify_prefix() {
    local check_dir wineprefix exe dll name
    check_dir=$(mktemp -d "${TMPDIR:-/tmp}/quillmar-deps-check.XXXXXX")
    cleanup_dirs+=("$check_dir")
    log "checking the prefix with a consumer build in $check_dir"
    run_step check cmake -S "$DEPS_DIR/check" -B "$check_dir/build" -G "$generator" \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN_FILE" -DCMAKE_BUILD_TYPE="$build_type" \
        -DCMAKE_PREFIX_PATH="$prefix"
    run_step check cmake --build "$check_dir/build" --parallel "$jobs"
    sed -n 's/^-- deps-check /deps: link interface of /p' "$logs_dir/check.log" >&2

    command -v wine >/dev/null || die "wine is missing"
    wineprefix=$check_dir/wineprefix
    cleanup_wineprefixes+=("$wineprefix")
    local -a wine_env=(env -u DISPLAY WINEPREFIX="$wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=")
    run_step check "${wine_env[@]}" timeout 300 wineboot -i

    local system32=$wineprefix/drive_c/windows/system32
    for exe in deps_check_program deps_check_tests; do
        while read -r dll; do
            name=${dll,,}
            case $name in
                lib*.dll | zlib*.dll | sdl*.dll | imgui*.dll | blake3*.dll)
                    die "$exe.exe imports $dll: the link is not static" ;;
            esac
            [[ -n $(find "$system32" -maxdepth 1 -iname "$dll" -print -quit) ]] ||
                die "$exe.exe imports $dll, which is not a Windows system DLL"
        done < <("$MINGW-objdump" -p "$check_dir/build/$exe.exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
        log "$exe.exe imports only system DLLs: $("$MINGW-objdump" -p "$check_dir/build/$exe.exe" |
            sed -n 's/^[[:space:]]*DLL Name: //p' | tr '\n' ' ')"
    done
    run_step check "${wine_env[@]}" timeout 120 wine "$check_dir/build/deps_check_tests.exe"
    run_step check "${wine_env[@]}" timeout 120 wine "$check_dir/build/deps_check_program.exe"
    grep -E '^\[  (PASSED|FAILED) |^deps check program|^BLAKE3 ' "$logs_dir/check.log" | sed 's/^/deps: /' >&2 || true
}

verify_prefix

{
    printf 'key %s\n' "$key"
    printf 'built %s\n' "$(date -u +%Y-%m-%dT%H:%M:%SZ)"
} >"$prefix/.complete"
log "done: $prefix"
printf '%s\n' "$prefix"
