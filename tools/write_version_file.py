#!/usr/bin/env python3
"""Writes the version.txt of a launcher release from a built ProjectQuillmar.exe.

    tools/write_version_file.py build/bin/ProjectQuillmar.exe [-o version.txt]

The launcher carries the commit it was built from behind the fixed prefix
"ProjectQuillmar-commit:"; the file gets that commit and the SHA-256 of the
executable, the two lines the launcher's update check reads:

    commit <40 hexadecimal digits>
    sha256 <64 upper-case hexadecimal digits>

Refuses an executable built outside a git checkout (no commit), which no
launcher could compare itself with.
"""
import argparse
import hashlib
import os
import re
import sys

PREFIX = b"ProjectQuillmar-commit:"


def embedded_commit(data: bytes) -> str:
    found = set(m.group(1) for m in re.finditer(re.escape(PREFIX) + rb"([0-9a-f]{0,40})\x00", data))
    if len(found) != 1:
        raise SystemExit(f"expected one commit record in the executable, found {len(found)}")
    commit = found.pop().decode("ascii")
    if len(commit) != 40:
        raise SystemExit("the executable was built outside a git checkout: it names no commit")
    return commit


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("executable")
    parser.add_argument("-o", "--output", default="-", help="version.txt to write (default: stdout)")
    args = parser.parse_args()
    with open(args.executable, "rb") as f:
        data = f.read()
    if not data.startswith(b"MZ"):
        raise SystemExit(f"{args.executable} is not a Windows executable")
    text = f"commit {embedded_commit(data)}\nsha256 {hashlib.sha256(data).hexdigest().upper()}\n"
    if args.output == "-":
        sys.stdout.write(text)
    else:
        os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
        with open(args.output, "w", newline="\n") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
