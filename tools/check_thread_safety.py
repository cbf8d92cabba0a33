#!/usr/bin/env python3
"""Checks the lock annotations of every source in launcher/ with clang's
-Wthread-safety, Windows code included, and exits non-zero on any finding.

The launcher is built with MinGW's g++, which reads no such annotations. This
pass runs clang in syntax-only mode for the same Windows target, with the
flags and include folders of the cross build (its compile_commands.json) and
the C++ library of that cross compiler, so nothing is built twice and no
object is written.

    check_thread_safety.py BUILD_DIR LAUNCHER_DIR [--clang CLANG]
    check_thread_safety.py --expect-finding FILE BUILD_DIR LAUNCHER_DIR [--clang CLANG]

The second form compiles FILE alone, with the flags of a launcher source, and
succeeds only when clang reports a thread-safety finding in it: the proof that
the pass can fail.
"""
import argparse
import concurrent.futures
import json
import os
import pathlib
import re
import shlex
import subprocess
import sys

CHECK_FLAGS = ["-fsyntax-only", "-Wthread-safety", "-Werror=thread-safety", "-Wno-unknown-warning-option"]
FINDING = re.compile(r"\[-Werror,-Wthread-safety[-a-z]*\]")


def cross_cxx_include_folders(compiler):
    """The C++ library folders the cross compiler searches, in its order."""
    run = subprocess.run([compiler, "-x", "c++", "-E", "-v", "-"], input="", capture_output=True, text=True)
    folders, inside = [], False
    for line in run.stderr.splitlines():
        if line.startswith("#include <...> search starts here:"):
            inside = True
        elif line.startswith("End of search list."):
            break
        elif inside and "/c++" in line:
            folders.append(os.path.normpath(line.strip()))
    if not folders:
        sys.exit(f"thread-safety: {compiler} named no C++ library folder")
    return folders


def kept_flags(arguments):
    """The defines, include folders and language standard of one compile command."""
    kept, i = [], 1
    while i < len(arguments):
        argument = arguments[i]
        if argument in ("-I", "-isystem", "-D", "-include") and i + 1 < len(arguments):
            kept += [argument, arguments[i + 1]]
            i += 2
            continue
        if argument.startswith(("-I", "-D", "-std=", "-isystem")):
            kept.append(argument)
        i += 1
    return kept


def launcher_commands(build_dir, launcher_dir):
    """One compile command per source of launcher/, by path."""
    database = pathlib.Path(build_dir) / "compile_commands.json"
    if not database.is_file():
        sys.exit(f"thread-safety: no {database} (configure the build with CMAKE_EXPORT_COMPILE_COMMANDS)")
    launcher = pathlib.Path(launcher_dir).resolve()
    commands = {}
    for entry in json.loads(database.read_text()):
        source = pathlib.Path(entry["directory"], entry["file"]).resolve()
        if launcher not in source.parents or source.suffix != ".cpp":
            continue
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        commands.setdefault(source, arguments)
    if not commands:
        sys.exit(f"thread-safety: the build compiles no source of {launcher}")
    return commands


def check(clang, compiler_flags, source, flags):
    command = [clang, "--target=x86_64-w64-mingw32", "-nostdinc++"] + compiler_flags + flags + CHECK_FLAGS + [str(source)]
    run = subprocess.run(command, capture_output=True, text=True)
    return source, run.returncode, run.stderr


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("launcher_dir")
    parser.add_argument("--clang", default="clang++-14")
    parser.add_argument("--expect-finding", metavar="FILE")
    options = parser.parse_args()

    commands = launcher_commands(options.build_dir, options.launcher_dir)
    compiler = next(iter(commands.values()))[0]
    library = []
    for folder in cross_cxx_include_folders(compiler):
        library += ["-isystem", folder]

    if options.expect_finding:
        flags = kept_flags(next(iter(commands.values())))
        _, code, errors = check(options.clang, library, pathlib.Path(options.expect_finding), flags)
        findings = FINDING.findall(errors)
        if code != 0 and findings and len(findings) == len(re.findall(r": error: ", errors)):
            print(f"thread-safety: {len(findings)} finding(s) in {options.expect_finding}, as planted")
            return 0
        sys.stdout.write(errors)
        print(f"thread-safety: {options.expect_finding} was expected to fail with thread-safety findings only")
        return 1

    workers = max(1, min(8, (os.cpu_count() or 2) // 2))
    failed = []
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        runs = [pool.submit(check, options.clang, library, source, kept_flags(arguments))
                for source, arguments in sorted(commands.items())]
        for run in runs:
            source, code, errors = run.result()
            if code != 0:
                sys.stdout.write(errors)
                failed.append(source)
    print(f"thread-safety: {len(commands)} source(s) checked, {len(failed)} with findings or errors")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
