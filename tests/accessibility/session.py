#!/usr/bin/python3
"""Runs one accessibility test file in a private desktop session: its own
HOME and XDG_RUNTIME_DIR, its own Xvfb on a display the server picks itself,
a private session bus (dbus-run-session), then stops everything it started.

    session.py TEST_FILE PROGRAM [BASELINE]

(BASELINE: another build of the program, for the benchmark to compare.)

The runner makes itself the subreaper of what it starts, so that daemons
the session leaves behind (the accessibility bus launcher, the registry,
speech-dispatcher) come back to it; each is then ended by its PID."""
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PR_SET_CHILD_SUBREAPER = 36


def children(pid):
    """PIDs whose parent is `pid`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


def end(pid):
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        pass


def reap_everything():
    """Ends every process left with us as its parent, TERM first, then KILL."""
    me = os.getpid()
    deadline = time.monotonic() + 5
    while True:
        left = children(me)
        if not left:
            return
        for pid in left:
            if time.monotonic() > deadline:
                os.kill(pid, signal.SIGKILL)
            else:
                end(pid)
        time.sleep(0.1)
        for pid in left:
            try:
                os.waitpid(pid, os.WNOHANG)
            except ChildProcessError:
                pass


def start_xvfb(env):
    """Starts Xvfb on a display it picks itself; (process, ":N"), with "" when
    the server is not there to take clients."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0",
                             "1024x768x24", "+extension", "XTEST", "-noreset"], pass_fds=(write_end,), env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    name = ":" + number.decode().strip() if number.strip() else ""
    if name and subprocess.run(["xwininfo", "-root"], env=dict(env, DISPLAY=name), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL).returncode == 0:
        return xvfb, name
    xvfb.terminate()
    xvfb.wait()
    return xvfb, ""


def main():
    test_file, program = sys.argv[1], os.path.abspath(sys.argv[2])
    # Stopped from outside (a timeout), it still ends what it started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    home = tempfile.mkdtemp(prefix="nubrel-a11y-")
    runtime = os.path.join(home, "runtime")
    os.mkdir(runtime, 0o700)
    env = {
        "PATH": "/usr/local/bin:/usr/bin:/bin",
        "HOME": home,
        "XDG_RUNTIME_DIR": runtime,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "LANG": "C.UTF-8",
        "NUBREL_PROGRAM": program,
        "NUBREL_BASELINE": os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else "",
        # A module of the tests' own making, for the loader to refuse.
        "NUBREL_PLANTED_MODULE": os.environ.get("NUBREL_PLANTED_MODULE", ""),
        # Prints the window's stored layout (a11y_support.py reads it).
        "NUBREL_LAYOUT_PROGRAM": os.environ.get("NUBREL_LAYOUT_PROGRAM", ""),
        "ROUNDS": os.environ.get("ROUNDS", "9"),
        "IDLE_S": os.environ.get("IDLE_S", "3"),
        "NO_AT_BRIDGE": "1",  # no GTK program of the session's tools joins the tree
        "GSETTINGS_BACKEND": "memory",
        "PYTHONDONTWRITEBYTECODE": "1",  # nothing left in the source tree
    }
    xvfb, number = None, ""
    # Servers starting side by side can race for a display number; the loser
    # gets another go.
    for _ in range(3):
        xvfb, number = start_xvfb(env)
        if number:
            break
    code = 1
    try:
        if not number:
            print("Xvfb did not start", file=sys.stderr)
            return 1
        env["DISPLAY"] = number
        here = os.path.dirname(os.path.abspath(__file__))
        env["PYTHONPATH"] = here
        test = subprocess.run(["dbus-run-session", "--", "/usr/bin/python3", os.path.join(here, test_file)],
                              env=env, cwd=home, timeout=240)
        code = test.returncode
    except subprocess.TimeoutExpired:
        print("the test took longer than 240 s", file=sys.stderr)
    finally:
        for pid in children(os.getpid()):
            if pid != xvfb.pid:
                end(pid)
        xvfb.terminate()
        xvfb.wait()
        reap_everything()
        shutil.rmtree(home, ignore_errors=True)
    return code


if __name__ == "__main__":
    sys.exit(main())
