#!/usr/bin/env python3
"""Lists every call that closes or frees a Windows handle by hand in
launcher/ outside launcher/platform/, and exits non-zero when there is one.

Handles are held by the owners of platform/handles.h and strings from the
shell by platform/folders.*; code above platform/ closes nothing itself, so
that no path out of a function can leave a handle open. Comments do not
count; a name in code does, called or passed.
"""
import pathlib
import re
import sys

CALL = re.compile(r"\b(CloseHandle|FindClose|CoTaskMemFree)\b")
LINE_COMMENT = re.compile(r"//.*$")
BLOCK_COMMENT = re.compile(r"/\*.*?\*/", re.DOTALL)


def without_comments(text):
    # Block comments become as many line breaks as they held, so that line
    # numbers stay those of the file.
    text = BLOCK_COMMENT.sub(lambda match: "\n" * match.group(0).count("\n"), text)
    return [LINE_COMMENT.sub("", line) for line in text.splitlines()]


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent / "launcher")
    owners = root / "platform"
    found = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file() or owners in path.parents:
            continue
        lines = without_comments(path.read_text(encoding="utf-8", errors="replace"))
        for number, line in enumerate(lines, 1):
            for match in CALL.finditer(line):
                found.append(f"{path.relative_to(root.parent)}:{number}: {match.group(1)} outside platform/")
    for line in found:
        print(line)
    print(f"handles: {len(found)} handle(s) closed by hand outside platform/")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
