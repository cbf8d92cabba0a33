#!/usr/bin/env python3
"""Runs a command (under Wine, from the benchmarks) and prints the peak resident
set of it and its descendants: "VMHWM_KIB MAXRSS_KIB NAMES". VmHWM is polled
from /proc while it runs, for the processes whose command line holds PROGRAM
(ProjectQuillmar.exe unless --match names another); ru_maxrss from wait4 backs
it up.
    tools/peak_memory.py [--match PROGRAM] LOG COMMAND...   (the command's output goes to LOG)
"""
import os, resource, subprocess, sys, time

arguments = sys.argv[1:]
program = b"ProjectQuillmar.exe"
if arguments[:1] == ["--match"]:
    program, arguments = arguments[1].encode(), arguments[2:]
log_path, command = arguments[0], arguments[1:]
with open(log_path, "ab") as log:
    child = subprocess.Popen(command, stdout=log, stderr=log)


def descendants(root):
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                parents[int(entry)] = int(fields[1])
            except OSError:
                pass
    found, frontier = {root}, [root]
    while frontier:
        parent = frontier.pop()
        for pid, ppid in parents.items():
            if ppid == parent and pid not in found:
                found.add(pid)
                frontier.append(pid)
    return found


peaks, names = {}, {}
while True:
    for pid in descendants(child.pid):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if program not in f.read():
                    continue
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith("Name:"):
                        names[pid] = line.split(None, 1)[1].strip()
                    elif line.startswith("VmHWM:"):
                        peaks[pid] = max(peaks.get(pid, 0), int(line.split()[1]))
        except OSError:
            pass
    if child.poll() is not None:
        break
    time.sleep(0.005)
if child.returncode != 0:
    sys.exit(f"the measured program failed with exit code {child.returncode}")
# poll() has reaped the child, the only one this process had.
maxrss = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
hwm = max(peaks.values()) if peaks else 0
process = ",".join(sorted(set(names.values()))) or "?"
print(f"{hwm} {maxrss} {process}")
