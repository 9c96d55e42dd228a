#!/usr/bin/python3
"""What accessibility costs Nubrel, on demand (not in CI):

    tests/accessibility/session.py ../../bench/accessibility.py NUBREL [BASELINE]

In one private session, interleaved, for ROUNDS rounds (9): the floor
(bench/floor.c), BASELINE (a build of the program without the bridge, when
given), Nubrel with no session bus at all, Nubrel with accessibility off (watching the
session bus), and with it on. Start-up is exec to the first frame on screen
(the face colour inside the empty panel); peak RSS is VmHWM once settled;
private memory (Private_Clean + Private_Dirty, pages no other process
maps) and PSS (each page divided among the processes that map it) are
read from /proc/PID/smaps_rollup once settled: RSS counts the shared C
library and X libraries in full, these do not. The module's cost is
private memory with accessibility on less with it off;
idle is CPU ticks and system calls (strace) over IDLE_S seconds. With it on:
exec to being in the registry, and a press of Return to its announcement
arriving at a pyatspi listener (one roll's events). Medians; ratios are to the floor's figure of the same run."""
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "accessibility"))
from a11y_support import (Events, Keyboard, find_application, pump, screen_area, set_accessibility,  # noqa: E402
                          stop_program, wait_for)

ROUNDS = int(os.environ.get("ROUNDS", "9"))
IDLE_S = float(os.environ.get("IDLE_S", "3"))
PROGRAM = os.environ["NUBREL_PROGRAM"]
BTN_FACE = 0xD4D0C8
FLOOR_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "floor.c")


def build_floor():
    out = os.path.join(tempfile.gettempdir(), f"nubrel-floor-{os.getpid()}")
    subprocess.run(["cc", "-O2", "-o", out, FLOOR_SOURCE, "-lX11"], check=True)
    return out


def start(argv, env_change):
    env = dict(os.environ)
    for k, v in env_change.items():
        if v is None:
            env.pop(k, None)
        else:
            env[k] = v
    return subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def first_frame(process, x, y, started):
    """Seconds from exec until (x, y) on screen has the button face colour."""
    while time.monotonic() - started < 10:
        if screen_area(x, y, 1, 1)[0][0] == BTN_FACE:
            return time.monotonic() - started
        time.sleep(0.0005)
    raise RuntimeError("no first frame")


def peak_rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def private_and_pss_kib(pid):
    """Private_Clean, Private_Dirty and Pss in KiB."""
    values = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            key, _, rest = line.partition(":")
            if rest.strip().endswith("kB"):
                values[key] = int(rest.split()[0])
    return values["Private_Clean"], values["Private_Dirty"], values["Pss"]


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def idle(pid):
    """CPU ticks and system calls over IDLE_S seconds of doing nothing."""
    log = tempfile.mktemp(prefix="nubrel-strace-")
    tracer = subprocess.Popen(["strace", "-f", "-c", "-o", log, "-p", str(pid)], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    time.sleep(0.3)
    before = cpu_ticks(pid)
    time.sleep(IDLE_S)
    ticks = cpu_ticks(pid) - before
    tracer.send_signal(signal.SIGINT)
    tracer.wait()
    calls = 0
    with open(log) as f:
        for line in f:
            if line.strip().endswith("total"):
                calls = int(line.split()[2]) if len(line.split()) >= 4 else int(line.split()[1])
    os.unlink(log)
    return ticks, calls


def main():
    floor = build_floor()
    kinds = {
        "floor": ([floor], {}),
        "without the bridge": ([os.environ.get("NUBREL_BASELINE", "")], {}),
        "no session bus": ([PROGRAM], {"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent"}),
        "accessibility off": ([PROGRAM], {}),
        "accessibility on": ([PROGRAM], {}),
    }
    if not kinds["without the bridge"][0][0]:
        del kinds["without the bridge"]
    figures = {k: {"start": [], "rss": [], "private": [], "clean": [], "dirty": [], "pss": [], "ticks": [], "calls": [], "registry": [],
                  "announce": []} for k in kinds}
    keys = Keyboard()
    # Inside the empty panel, at the stored place without a frame.
    x, y = 245 + 8 + 50, 183 + 8 + 50
    for round_ in range(ROUNDS + 1):
        for kind, (argv, env) in kinds.items():
            set_accessibility(kind == "accessibility on")
            time.sleep(0.2)
            started = time.monotonic()
            p = start(argv, env)
            try:
                t = first_frame(p, x, y, started)
                if kind == "accessibility on":
                    wait_for(lambda: find_application(p.pid), 10, "the registry")
                    registry = time.monotonic() - started
                time.sleep(0.5)
                rss = peak_rss_kib(p.pid)
                clean, dirty, pss = private_and_pss_kib(p.pid)
                ticks, calls = idle(p.pid)
                announce = None
                if kind == "accessibility on":
                    events = Events(p.pid, ["object:announcement"])
                    pump(0.3)
                    pressed = time.monotonic()
                    keys.press("Return")
                    wait_for(lambda: events.seen, 5, "the announcement")
                    announce = time.monotonic() - pressed
                    events.close()
                if round_ == 0:
                    continue  # warm-up
                f = figures[kind]
                f["start"].append(t)
                f["rss"].append(rss)
                f["private"].append(clean + dirty)
                f["clean"].append(clean)
                f["dirty"].append(dirty)
                f["pss"].append(pss)
                f["ticks"].append(ticks)
                f["calls"].append(calls)
                if kind == "accessibility on":
                    f["registry"].append(registry)
                    f["announce"].append(announce)
            finally:
                stop_program(p)
    keys.close()
    os.unlink(floor)
    base = {k: statistics.median(figures["floor"][k]) for k in ("start", "rss")}
    print(f"{ROUNDS} rounds after one warm-up, medians; idle over {IDLE_S:g} s")
    print("| measure | " + " | ".join(kinds) + " |")
    print("|---|" + "---|" * len(kinds))
    row = []
    for k in kinds:
        m = statistics.median(figures[k]["start"])
        row.append(f"{m * 1000:.1f} ms" if k == "floor" else f"{m / base['start']:.2f}x ({m * 1000:.1f} ms)")
    print("| exec to first frame | " + " | ".join(row) + " |")
    row = []
    for k in kinds:
        m = statistics.median(figures[k]["rss"])
        row.append(f"{m / 1024:.2f} MiB" if k == "floor" else f"{m / base['rss']:.2f}x ({m / 1024:.2f} MiB)")
    print("| peak RSS | " + " | ".join(row) + " |")
    for key, label in (("private", "private memory"), ("clean", "of it clean (file pages no other process maps)"),
                       ("dirty", "of it dirty (written: heap, data, relocations)"), ("pss", "PSS")):
        print(f"| {label} | " + " | ".join(f"{statistics.median(figures[k][key]) / 1024:.2f} MiB" for k in kinds) + " |")
    print("| idle: CPU ticks, system calls | " + " | ".join(
        f"{max(figures[k]['ticks'])}, {max(figures[k]['calls'])}" for k in kinds) + " |")
    on = figures["accessibility on"]
    blank = "| " * (len(kinds) - 1)
    print(f"| exec to being in the registry {blank}| {statistics.median(on['registry']) * 1000:.1f} ms |")
    print(f"| Return to the roll's announcement at a listener {blank}| "
          f"{statistics.median(on['announce']) * 1000:.2f} ms |")
    off = figures["accessibility off"]
    def more(key):
        return (statistics.median(on[key]) - statistics.median(off[key])) / 1024
    print(f"The module loaded and connected costs {more('private'):.2f} MiB private ({more('clean'):.2f} clean, "
          f"{more('dirty'):.2f} dirty), "
          f"{(statistics.median(on['pss']) - statistics.median(off['pss'])) / 1024:.2f} MiB PSS; following the "
          f"session bus without it costs "
          f"{(statistics.median(off['private']) - statistics.median(figures['no session bus']['private'])) / 1024:.2f}"
          f" MiB private.")


if __name__ == "__main__":
    main()
