#!/usr/bin/env bash
# CTest's runner of the Windows test programs: runs WINE PROGRAM ARGS... and
# passes on the program's output and exit code once it has ended.
#
# The output goes through a file rather than straight to CTest: a process the
# program started (Wine's desktop process, a crash handler, a double left
# running) inherits its output handles and may keep them open long after the
# program ended. On a pipe CTest would wait for every one of them to close.
set -u
wine=$1
shift
output=$(mktemp "${TMPDIR:-/tmp}/quillmar-test-output.XXXXXX")
child=
finish() {
  [[ -n $child ]] && kill "$child" 2>/dev/null
  cat "$output"
  rm -f "$output"
}
trap 'finish; exit 143' TERM INT
"$wine" "$@" >"$output" 2>&1 &
child=$!
wait "$child"
status=$?
child=
finish
exit "$status"
