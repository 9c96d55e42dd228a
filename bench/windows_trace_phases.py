#!/usr/bin/python3
"""Where a Windows program's start-up goes under Wine, from the traces that
`nubrel_windows_startup --trace +timestamp,+relay,+loaddll` leaves (Wine's
relay limited to the calls below by RelayInclude in the prefix's registry):

    bench/windows_trace_phases.py NAME=EXE=LOG...
    bench/windows_trace_phases.py --relay-include   the RelayInclude value

Each run is the process whose main thread's first line loads the program's
executable; its phases, from the trace's own time stamps:
  load -> main     Wine maps the executable and its DLLs, runs their start
                   and the C runtime's (to the runtime's __getmainargs)
  main -> window   the program until its main window is created
  window -> shown  until it asks for the window to be shown
  shown -> idle    showing, activation and the first frame, until the thread
                   first waits for a message (GetMessageW)
Medians over the runs, in milliseconds."""
import re
import statistics
import sys

# What the prefix's RelayInclude lists: the markers above.
RELAY_INCLUDE = ("msvcrt.__getmainargs;msvcrt.__wgetmainargs;user32.CreateWindowExW;"
                 "user32.ShowWindow;user32.GetMessageW")

LINE = re.compile(r"^\s*(\d+\.\d+):([0-9a-f]{4}):(.*)$")
MARKERS = (
    ("main", re.compile(r"^Call msvcrt\.__w?getmainargs\(")),
    ("window", re.compile(r"^Call user32\.CreateWindowExW\(")),
    ("shown", re.compile(r"^Call user32\.ShowWindow\(")),
    ("idle", re.compile(r"^Call user32\.GetMessageW\(")),
)
PHASES = (("load", "main"), ("main", "window"), ("window", "shown"), ("shown", "idle"), ("load", "idle"))


def runs(path, exe):
    """The marker times of every run of `exe` in the log at `path`."""
    found = {}
    for line in open(path, errors="replace"):
        m = LINE.match(line)
        if not m:
            continue
        t, tid, text = float(m.group(1)) * 1000, m.group(2), m.group(3)
        if tid not in found:
            if "trace:loaddll:build_module Loaded" in text and exe.lower() in text.lower():
                found[tid] = {"load": t}
            continue
        marks = found[tid]
        for name, pattern in MARKERS:
            if name not in marks and pattern.match(text):
                marks[name] = t
    return [m for m in found.values() if all(name in m for name, _ in MARKERS)]


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    if sys.argv[1:] == ["--relay-include"]:
        print(RELAY_INCLUDE)
        return
    table = []
    for arg in sys.argv[1:]:
        name, _, rest = arg.partition("=")
        exe, _, log = rest.partition("=")
        found = runs(log, exe)
        if not found:
            raise SystemExit(f"windows_trace_phases: no complete run of {exe} in {log}")
        table.append((name, len(found), [statistics.median(r[b] - r[a] for r in found) for a, b in PHASES]))
    header = ["program", "runs"] + [f"{a} -> {b}" for a, b in PHASES]
    print(" | ".join(header))
    for name, n, values in table:
        print(" | ".join([name, str(n)] + [f"{v:.1f} ms" for v in values]))


if __name__ == "__main__":
    main()
