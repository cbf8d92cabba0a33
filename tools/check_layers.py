#!/usr/bin/env python3
"""Lists every #include of ours in launcher/ that looks up the floors, and
exits non-zero when there is one.

The floors, from the ground up:
    platform/                       paths, text, settings, language, build constants, handles
    install/ update/ report/ input/ jobs and services
    host/                           the window, the renderer and the library host
    screens/                        the frame and the pages
    shell/                          the loop
    main.cpp
A file may include its own floor and the floors below it, with one rule more:
among the jobs, update/ may use install/ but never the other way round, and
the other job folders use none of their neighbours.
"""
import pathlib
import re
import sys

FLOOR = {"platform": 0, "install": 1, "update": 1, "report": 1, "input": 1, "host": 2, "screens": 3, "shell": 4}
ALLOWED_SIDEWAYS = {("update", "install")}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path, root):
    parts = path.relative_to(root).parts
    return parts[0] if len(parts) > 1 else "main"


def allowed(source, target):
    if source == "main" or source == target:
        return True
    if target not in FLOOR:
        return True  # generated or resource headers
    low, high = FLOOR[target], FLOOR[source]
    if low < high:
        return True
    return low == high and (source, target) in ALLOWED_SIDEWAYS


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent / "launcher")
    breaks = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        source = folder_of(path, root)
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match or "/" not in match.group(1):
                continue
            header = match.group(1)
            if not allowed(source, header.split("/")[0]):
                breaks.append(f"{path.relative_to(root.parent)}:{number}: {source}/ includes {header}")
    for line in breaks:
        print(line)
    print(f"layers: {len(breaks)} include(s) against the floor order")
    return 1 if breaks else 0


if __name__ == "__main__":
    sys.exit(main())
