#!/usr/bin/env bash
# Builds everything and runs every test under Wine, in a fresh Wine prefix and
# on an X display of its own. Prints CTest's summary; exits non-zero on failure.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$("$repo/tools/build.sh" | tail -n1)

source "$repo/tools/wine_session.sh"
wine_session_start "$build_dir/wine-test" fresh own-display
# The window's 144-dpi run has a prefix of its own: DPI holds for a whole prefix.
wine_prefix_prepare "$build_dir/wine-test-dpi144" fresh 144
# The network tests trust their server's certificate, which holds for a whole
# prefix too.
wine_prefix_prepare "$build_dir/wine-test-https" fresh 96

cd "$build_dir"
ctest --output-on-failure --timeout 1200 "$@"
