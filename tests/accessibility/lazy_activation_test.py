"""Accessibility turned on and off while the program runs: off, it does not
touch the accessibility bus nor load what speaks to it; turned on later, it
appears in the registry; turned off, it leaves; the accessibility bus going
away, and session buses that are none, leave it running."""
import os
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import time
import unittest

from a11y_support import (BUS_GUID, LAYOUT, PROGRAM, FakeBus, Keyboard, a11y_bus_address, bus_message,
                          face_on_screen, find_application, mapped, pids_on_bus, screen_area, serve_handshake,
                          serve_hello, set_accessibility, start_program, stop_program, wait_for, window_geometry,
                          window_id)

# What speaks AT-SPI, loaded only once a reader may be listening.
MODULE = "/nubrel/atspi.so"
# A module whose constructor creates the file NUBREL_TEST_MARK_FILE names.
PLANTED = os.environ.get("NUBREL_PLANTED_MODULE", "")


def bus_daemon_pid(address):
    """The process of the bus daemon at `address`, which owns the bus's own name."""
    out = subprocess.run(["gdbus", "call", "--address", address, "--dest", "org.freedesktop.DBus",
                          "--object-path", "/org/freedesktop/DBus", "--method",
                          "org.freedesktop.DBus.GetConnectionUnixProcessID", "org.freedesktop.DBus"],
                         check=True, capture_output=True, text=True).stdout
    return int(out.strip("()\n,").split()[-1])


class LazyActivationTest(unittest.TestCase):
    def setUp(self):
        set_accessibility(False)
        self.address = a11y_bus_address()
        self.program = start_program()

    def tearDown(self):
        stop_program(self.program)

    def on_bus(self):
        return self.program.pid in pids_on_bus(self.address)

    def test_off_means_no_connection_until_turned_on(self):
        time.sleep(1.5)
        self.assertIsNone(self.program.poll())
        self.assertFalse(self.on_bus())
        self.assertFalse(mapped(self.program.pid, MODULE))
        self.assertFalse(mapped(self.program.pid, "libsystemd"))
        set_accessibility(True)
        wait_for(lambda: find_application(self.program.pid), 10, "Nubrel in the registry after turning on")
        self.assertTrue(self.on_bus())
        self.assertTrue(mapped(self.program.pid, MODULE))
        set_accessibility(False)
        wait_for(lambda: not self.on_bus(), 10, "Nubrel to leave the accessibility bus")
        set_accessibility(True)
        wait_for(lambda: find_application(self.program.pid), 10, "Nubrel back in the registry")

    def test_the_accessibility_bus_going_away_leaves_it_running(self):
        set_accessibility(True)
        app = wait_for(lambda: find_application(self.program.pid), 10, "Nubrel in the registry")
        panel = app.getChildAtIndex(0).getChildAtIndex(1)
        e = panel.queryComponent().getExtents(0)
        extents = (e.x, e.y, e.width, e.height)
        # The accessibility bus of this private session, which the test's
        # session started.
        os.kill(bus_daemon_pid(self.address), signal.SIGKILL)
        time.sleep(0.5)
        self.assertIsNone(self.program.poll())
        keys = Keyboard()
        try:
            keys.press("Return")
            self.assertIn(wait_for(lambda: face_on_screen(extents), 5, "a face after the bus went"),
                          range(1, 7))
        finally:
            keys.close()
        self.assertIsNone(self.program.poll())



def roll_shows_a_face(test):
    """Presses Return in the program's window and waits for a face there."""
    x, y, _, _ = wait_for(lambda: window_geometry_or_none("Nubrel"), 10, "the window")
    left, top, width, height = LAYOUT["pnl1"]
    panel = (x + left, y + top, width, height)
    # The first frame is on screen (the panel drawn, empty) before the key:
    # its bevel's white corner, for until then the window shows its plain
    # colour, which holds no face either.
    wait_for(lambda: screen_area(x + left, y + top, 1, 1)[0][0] == 0xFFFFFF and face_on_screen(panel) == 0, 10,
             "the empty panel")
    keys = Keyboard()
    try:
        # The window takes the keyboard focus itself (no window manager runs)
        # once the server has mapped it; a key before that goes elsewhere.
        wait_for(lambda: keys.focus() == window_id("Nubrel"), 10, "the window to take the focus")
        keys.press("Return")
        test.assertIn(wait_for(lambda: face_on_screen(panel), 5, "a face"), range(1, 7))
    finally:
        keys.close()


def roll_once(test, argv, env):
    """Starts the program, rolls once in its window and stops it; returns what
    it wrote to its standard error."""
    program = subprocess.Popen(argv, env=env, stderr=subprocess.PIPE, text=True)
    try:
        roll_shows_a_face(test)
        test.assertIsNone(program.poll())
    finally:
        stop_program(program)
    errors = program.stderr.read()
    program.stderr.close()
    return errors


def window_geometry_or_none(title):
    try:
        return window_geometry(title)
    except subprocess.CalledProcessError:
        return None


def says_ok_then(payload):
    def behaviour(connection):
        connection.recv(4096)  # the NUL and the AUTH line
        connection.sendall(b"OK " + BUS_GUID + b"\r\n" + payload)
    return behaviour


def silent(connection):
    time.sleep(3)


def rejects(connection):
    connection.recv(4096)
    connection.sendall(b"REJECTED EXTERNAL\r\n")


# A method return that says its body is 4 GiB less 16 bytes long.
HUGE = struct.pack("<cBBBIII", b"l", 2, 0, 1, 0xFFFFFFF0, 1, 0)


class WhereAccessibilityCannotBeHadTest(unittest.TestCase):
    def test_no_session_bus(self):
        program = start_program(without=("DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "AT_SPI_BUS_ADDRESS"))
        try:
            roll_shows_a_face(self)
            self.assertFalse(mapped(program.pid, MODULE))
            self.assertIsNone(program.poll())
        finally:
            stop_program(program)

    def test_a_module_that_is_not_there_is_said_once_and_the_program_goes_on(self):
        # The program alone in a directory of its own: no module beside it.
        alone = tempfile.mkdtemp()
        try:
            program_copy = os.path.join(alone, "nubrel")
            shutil.copy2(PROGRAM, program_copy)
            env = dict(os.environ, AT_SPI_BUS_ADDRESS="unix:path=" + os.path.join(alone, "no-bus"))
            errors = roll_once(self, [program_copy], env)
            self.assertEqual(errors.count("cannot be loaded"), 1, errors)
            self.assertIn(os.path.join(alone, ""), errors)
            wait_for(lambda: window_geometry_or_none("Nubrel") is None, 5, "the window to go")
        finally:
            shutil.rmtree(alone, ignore_errors=True)

    def test_a_bus_that_breaks_the_protocol_is_let_go(self):
        # (behaviour, whether the program must hang up on it)
        cases = {
            "silent": (silent, False),
            "rejects": (rejects, True),
            "no bus messages": (says_ok_then(b"\xff" * 64), True),
            "a message of 4 GiB": (says_ok_then(HUGE), True),
            "a handshake line without end": (lambda c: c.sendall(b"x" * 100000), True),
        }
        for name, (behaviour, hangs_up) in cases.items():
            with self.subTest(name):
                bus = FakeBus(behaviour)
                program = start_program({"DBUS_SESSION_BUS_ADDRESS": "unix:path=" + bus.path})
                try:
                    roll_shows_a_face(self)
                    if hangs_up:
                        self.assertTrue(bus.hung_up.wait(5), "the program keeps the connection")
                    self.assertFalse(mapped(program.pid, MODULE))
                    self.assertIsNone(program.poll())
                finally:
                    stop_program(program)
                    bus.close()
                # The next case must not find this one's window.
                wait_for(lambda: window_geometry_or_none("Nubrel") is None, 5, "the window to go")


def hostile_accessibility_bus(calls):
    """An accessibility bus that lets the program in (the handshake and its
    Hello), then sends `calls` method calls to the application's root and
    neither answers nor reads anything more."""
    def behaviour(connection):
        handshake = serve_handshake(connection)
        if handshake is None:
            return
        name = ":1.7"
        serve_hello(connection, handshake[1], name)
        call = [bus_message(1, 2 + i, [(1, "o", "/org/a11y/atspi/accessible/root"),
                                       (2, "s", "org.a11y.atspi.Accessible"), (3, "s", "GetRole"),
                                       (6, "s", name), (7, "s", ":1.9")]) for i in range(calls)]
        connection.settimeout(0.2)
        flood = b"".join(call)
        sent = 0
        deadline = time.monotonic() + 10
        while sent < len(flood) and time.monotonic() < deadline:
            try:
                sent += connection.send(flood[sent:sent + 65536])
            except (socket.timeout, BlockingIOError):
                pass
        time.sleep(8)
    return behaviour


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def sanitized(pid):
    with open(f"/proc/{pid}/maps") as f:
        return any("libasan" in line for line in f)


class HostileAccessibilityBusTest(unittest.TestCase):
    def test_a_bus_that_floods_and_answers_nothing_leaves_the_window_rolling(self):
        bus = FakeBus(hostile_accessibility_bus(10000))
        program = start_program({"AT_SPI_BUS_ADDRESS": "unix:path=" + bus.path})
        try:
            time.sleep(2)  # the flood arrives meanwhile
            roll_shows_a_face(self)
            self.assertIsNone(program.poll())
            # Read in whole, the flood took the program to hundreds of MiB;
            # AddressSanitizer's shadow and quarantine alone take tens.
            limit = (192 if sanitized(program.pid) else 64) * 1024
            self.assertLess(resident_kib(program.pid), limit, "the flood was read in whole")
        finally:
            stop_program(program)
            bus.close()
        wait_for(lambda: window_geometry_or_none("Nubrel") is None, 5, "the window to go")


def plant(lib, mode):
    shutil.copyfile(PLANTED, os.path.join(lib, "atspi.so"))
    os.chmod(os.path.join(lib, "atspi.so"), mode)


def open_to_all(lib):
    """A good file, below a folder anyone may write to and rename in (no
    sticky bit), of another user where the test can make one."""
    plant(lib, 0o644)
    os.chmod(os.path.dirname(os.path.dirname(lib)), 0o777)
    if os.geteuid() == 0:
        os.chown(os.path.join(lib, "atspi.so"), 65534, 65534)


class PlantedModuleTest(unittest.TestCase):
    # (how the module is spoiled, what the program says of it)
    CASES = {
        "writable by everyone": (lambda lib: plant(lib, 0o666), "writable by every user"),
        "a FIFO": (lambda lib: os.mkfifo(os.path.join(lib, "atspi.so")), "not a regular file"),
        "a symbolic link": (lambda lib: os.symlink(PLANTED, os.path.join(lib, "atspi.so")), "symbolic link"),
        "below a folder anyone may write to": (open_to_all, "writable by every user"),
    }

    def test_a_module_someone_else_could_have_placed_never_runs(self):
        self.assertTrue(PLANTED, "the build names the planted module (NUBREL_PLANTED_MODULE)")
        # In the build tree, which nobody but its owner may write to; each
        # case spoils one thing of a copy of the program's layout.
        base = tempfile.mkdtemp(prefix="planted-", dir=os.path.dirname(os.path.dirname(PROGRAM)))
        try:
            for name, (spoil, said) in self.CASES.items():
                with self.subTest(name):
                    root = os.path.join(base, name.replace(" ", "-"))
                    os.makedirs(os.path.join(root, "bin"))
                    lib = os.path.join(root, "lib", "nubrel")
                    os.makedirs(lib)
                    shutil.copy2(PROGRAM, os.path.join(root, "bin", "nubrel"))
                    spoil(lib)
                    ran = os.path.join(base, name.replace(" ", "-") + ".ran")
                    env = dict(os.environ, AT_SPI_BUS_ADDRESS="unix:path=" + os.path.join(base, "no-bus"),
                               NUBREL_TEST_MARK_FILE=ran)
                    errors = roll_once(self, [os.path.join(root, "bin", "nubrel")], env)
                    self.assertFalse(os.path.exists(ran), "the planted module's code ran")
                    self.assertEqual(errors.count("cannot be loaded"), 1, errors)
                    self.assertIn(said, errors)
                    wait_for(lambda: window_geometry_or_none("Nubrel") is None, 5, "the window to go")
        finally:
            for folder, _, _ in os.walk(base):
                os.chmod(folder, 0o755)
            shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    unittest.main(verbosity=2)
