#!/usr/bin/env bash
# Builds everything and runs every test under Wine, in a fresh Wine prefix and
# on an X display of its own. Prints CTest's summary; exits non-zero on failure.
#
# The tests run in a network namespace of their own where only the loopback
# exists: a launcher under test that checks for updates on its own can reach
# no host but this machine's test servers.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [[ -z ${QUILLMAR_TEST_BUILD_DIR:-} ]]; then
  build_dir=$("$repo/tools/build.sh" | tail -n1)
  if unshare --net true 2>/dev/null; then
    QUILLMAR_TEST_BUILD_DIR=$build_dir exec unshare --net -- "$0" "$@"
  fi
  # The launchers the tests start keep their update checks off; the
  # namespace only makes sure of it.
  echo "test: no network namespace for the tests (unshare --net needs root): running without one" >&2
  QUILLMAR_TEST_BUILD_DIR=$build_dir QUILLMAR_TEST_NO_NAMESPACE=1 exec "$0" "$@"
fi
build_dir=$QUILLMAR_TEST_BUILD_DIR
[[ -n ${QUILLMAR_TEST_NO_NAMESPACE:-} ]] || ip link set lo up

source "$repo/tools/wine_session.sh"
wine_session_start "$build_dir/wine-test" fresh own-display
# The window's 144-dpi run has a prefix of its own: DPI holds for a whole prefix.
wine_prefix_prepare "$build_dir/wine-test-dpi144" fresh 144
# The network tests trust their server's certificate, which holds for a whole
# prefix too.
wine_prefix_prepare "$build_dir/wine-test-https" fresh 96

cd "$build_dir"
ctest --output-on-failure --timeout 1200 "$@"
