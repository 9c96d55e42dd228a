#!/usr/bin/python3
"""What the Windows accessibility bridge costs Nubrel under Wine, on demand
(not in CI):

    bench/windows_accessibility.py NUBREL_EXE READER_CLIENT_EXE [BASELINE_EXE]

On a private Xvfb with a Wine prefix of its own (build/windows-64/bench-prefix
unless WINEPREFIX_DIR says) whose server runs throughout (so that Wine's own
start is not counted), for ROUNDS rounds (5), interleaved: start-up is exec
to the window being viewable, for BASELINE (a build without the bridge, when
given), for Nubrel without a reader, and with one already waiting for the
window (reader_client watch); memory is VmRSS of the program once settled,
before any reader asked, and after a reader read the MSAA and the UI
Automation trees. Also which of the accessibility libraries are mapped
before a reader asks and after. Medians."""
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
WINE_RUN = os.path.join(HERE, "..", "tests", "win32", "wine-run")
ROUNDS = int(os.environ.get("ROUNDS", "5"))
PROGRAM, CLIENT = sys.argv[1], sys.argv[2]
BASELINE = sys.argv[3] if len(sys.argv) > 3 else None
PREFIX = os.environ.get("WINEPREFIX_DIR", os.path.join(HERE, "..", "build", "windows-64", "bench-prefix"))
LIBRARIES = ("oleacc.dll", "uiautomationcore.dll", "oleaut32.dll", "ole32.dll")


def start_xvfb():
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                              pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = os.read(read, 16).decode().strip()
    os.close(read)
    return server, ":" + number


def wine(display, *argv, **kw):
    env = dict(os.environ, DISPLAY=display)
    return subprocess.Popen(["bash", WINE_RUN, PREFIX, *argv], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, **kw)


def viewable(display):
    r = subprocess.run(["xwininfo", "-display", display, "-name", "Nubrel"], capture_output=True, text=True)
    return "IsViewable" in r.stdout


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return -1


def mapped(pid):
    with open(f"/proc/{pid}/maps") as f:
        text = f.read().lower()
    return sorted(name for name in LIBRARIES if name in text)


def stop_wine(display):
    subprocess.run(["env", f"WINEPREFIX={PREFIX}", "wineserver", "-k"], env=dict(os.environ, DISPLAY=display))


def launch(display, exe=PROGRAM):
    t0 = time.monotonic()
    program = wine(display, exe)
    while not viewable(display):
        if time.monotonic() - t0 > 60:
            raise SystemExit("the window never became viewable")
        time.sleep(0.01)
    return program, time.monotonic() - t0


def main():
    server, display = start_xvfb()
    names = ("start_ms", "start_reader_ms", "rss_kib", "rss_reader_kib")
    if BASELINE:
        names += ("baseline_start_ms", "baseline_rss_kib")
    figures = {k: [] for k in names}
    before = after = baseline_mapped = []
    try:
        wine(display, "cmd", "/c", "exit").wait()  # the prefix, made once
        server_process = subprocess.Popen(["env", f"WINEPREFIX={PREFIX}", "wineserver", "-p", "-f"],
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Wine's desktop process starts with the first program; one warm-up.
        program, _ = launch(display)
        program.terminate()
        program.wait()
        for _ in range(ROUNDS):
            if BASELINE:
                program, took = launch(display, BASELINE)
                figures["baseline_start_ms"].append(took * 1000)
                time.sleep(2)
                figures["baseline_rss_kib"].append(rss_kib(program.pid))
                baseline_mapped = mapped(program.pid)
                program.terminate()
                program.wait()
            program, took = launch(display)
            figures["start_ms"].append(took * 1000)
            time.sleep(2)
            figures["rss_kib"].append(rss_kib(program.pid))
            before = mapped(program.pid)
            for command in ("tree", "uia"):
                wine(display, CLIENT, command).wait()
            time.sleep(1)
            figures["rss_reader_kib"].append(rss_kib(program.pid))
            after = mapped(program.pid)
            program.terminate()
            program.wait()
            # A reader already waiting for the window when the program starts.
            reader = wine(display, CLIENT, "watch", "15")
            time.sleep(1)
            program, took = launch(display)
            figures["start_reader_ms"].append(took * 1000)
            program.terminate()
            program.wait()
            reader.terminate()
            reader.wait()
    finally:
        stop_wine(display)
        if "server_process" in locals():
            server_process.wait()
        server.terminate()
        server.wait()
    for name, values in figures.items():
        print(f"{name}: median {statistics.median(values):.0f} of {len(values)} ({', '.join(f'{v:.0f}' for v in values)})")
    if BASELINE:
        print("libraries mapped by the baseline:", ", ".join(baseline_mapped) or "none")
    print("libraries mapped before a reader asks:", ", ".join(before) or "none")
    print("libraries mapped after:", ", ".join(after) or "none")


main()
