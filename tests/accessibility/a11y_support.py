"""What the accessibility tests share: the program under test, the tree as
pyatspi reads it, events recorded from the bus, keys typed through XTest,
the screen read back with xwd, the stored layout, and a bus played by the
test."""
import ctypes
import os
import shutil
import socket
import struct
import subprocess
import tempfile
import threading
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402
import pyatspi  # noqa: E402

PROGRAM = os.environ.get("NUBREL_PROGRAM", "")


def read_face_extents():
    """The dark pixels of each face, in the panel's coordinates at 96 pixels
    per inch, from the tests' shared tests/support/face_extents.txt: face ->
    (first column, last column, first row, last row)."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "face_extents.txt")
    extents = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                face, left, top, right, bottom = (int(v) for v in line.split())
                extents[face] = (left, right, top, bottom)
    if sorted(extents) != [1, 2, 3, 4, 5, 6]:
        raise RuntimeError(f"{path}: six faces expected, found {sorted(extents)}")
    return extents


FACE_EXTENTS = read_face_extents()


def read_stored_layout():
    """Each object's place as the stored window description ui/Form1.form
    gives it (96 pixels per inch, the text height it was made with), the
    controls in their parent's client area: name -> (left, top, width,
    height). Read by the tests' one reader of the description, which the
    helper NUBREL_LAYOUT_PROGRAM names prints."""
    helper = os.environ.get("NUBREL_LAYOUT_PROGRAM", "")
    if not helper:
        raise RuntimeError("NUBREL_LAYOUT_PROGRAM does not name the program that prints the stored layout")
    out = subprocess.run([helper], check=True, capture_output=True, text=True).stdout
    layout = {}
    for line in out.splitlines():
        name, *numbers = line.split()
        layout[name] = tuple(int(v) for v in numbers)
    for name in ("pnl1", "btn1", "img1"):
        if len(layout.get(name, ())) != 4:
            raise RuntimeError(f"{helper} printed no place for {name}: {out!r}")
    return layout


LAYOUT = read_stored_layout()

KEYSYMS = {"Return": 0xFF0D, "Right": 0xFF53, "Left": 0xFF51, "Down": 0xFF54, "Tab": 0xFF09, "space": 0x20}


def pump(seconds=0.0):
    """Lets libatspi take what arrived for `seconds`."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while True:
        while context.iteration(False):
            pass
        if time.monotonic() >= deadline:
            return
        time.sleep(0.01)


def wait_for(predicate, timeout=10.0, what="the condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        pump()
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"timed out after {timeout} s waiting for {what}")


def start_program(extra_env=None, without=()):
    env = {k: v for k, v in os.environ.items() if k not in without}
    env.update(extra_env or {})
    return subprocess.Popen([PROGRAM], env=env)


def mapped(pid, part):
    """Whether a file whose path contains `part` is mapped into process `pid`."""
    with open(f"/proc/{pid}/maps") as f:
        return any(part in line for line in f)


def stop_program(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def find_application(pid):
    """The program's application node in the registry's tree, or None."""
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except GLib.Error:
            continue
    return None


def states(node):
    return {pyatspi.stateToString(s) for s in node.getState().getStates()}


def set_accessibility(on):
    subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                    "--method", "org.freedesktop.DBus.Properties.Set", "org.a11y.Status", "IsEnabled",
                    "<true>" if on else "<false>"], check=True, stdout=subprocess.DEVNULL)


def a11y_bus_address():
    out = subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                          "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress"],
                         check=True, capture_output=True, text=True).stdout
    return out.strip().strip("(),").strip("'")


def pids_on_bus(address):
    """The process of every connection on the bus at `address`."""
    def call(*args):
        return subprocess.run(["gdbus", "call", "--address", address, "--dest", "org.freedesktop.DBus",
                               "--object-path", "/org/freedesktop/DBus", "--method", *args],
                              capture_output=True, text=True).stdout
    names = [n.strip(" '") for n in call("org.freedesktop.DBus.ListNames").strip("()[],\n").split(",")]
    pids = set()
    for name in names:
        if name.startswith(":"):
            # "(uint32 1234,)"
            out = call("org.freedesktop.DBus.GetConnectionUnixProcessID", name).strip("()\n,").split()
            if out and out[-1].isdigit():
                pids.add(int(out[-1]))
    return pids


class Events:
    """Records the events of the given kinds from the program's process."""

    def __init__(self, pid, kinds):
        self.pid = pid
        self.seen = []
        self.kinds = kinds
        for kind in kinds:
            pyatspi.Registry.registerEventListener(self._record, kind)

    def _record(self, event):
        try:
            if event.source.get_process_id() != self.pid:
                return
            self.seen.append((event.type, event.source.getRoleName(), event.source.name, event.detail1,
                              event.any_data))
        except GLib.Error:
            pass

    def close(self):
        for kind in self.kinds:
            pyatspi.Registry.deregisterEventListener(self._record, kind)

    def take(self):
        seen, self.seen = self.seen, []
        return seen


class Keyboard:
    """Key presses through XTest on $DISPLAY."""

    def __init__(self):
        self.x = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong),
                                          ctypes.POINTER(ctypes.c_int)]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.dpy = self.x.XOpenDisplay(None)
        if not self.dpy:
            raise RuntimeError("cannot open the X display")

    def press(self, name):
        code = self.x.XKeysymToKeycode(self.dpy, KEYSYMS[name])
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 0, 0)
        self.x.XSync(self.dpy, 0)

    def focus(self):
        """The window that has the keyboard focus."""
        focus = ctypes.c_ulong()
        revert = ctypes.c_int()
        self.x.XGetInputFocus(self.dpy, ctypes.byref(focus), ctypes.byref(revert))
        return focus.value

    def close(self):
        self.x.XCloseDisplay(self.dpy)


def screen_area(x, y, width, height):
    """Rows of 0xRRGGBB pixels of the screen's rectangle, read with XGetImage."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XGetImage.restype = ctypes.c_void_p
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(None)
    image = x11.XGetImage(dpy, x11.XDefaultRootWindow(dpy), x, y, width, height, 0xFFFFFFFF, 2)  # ZPixmap
    assert image, "XGetImage failed"
    # struct XImage: width, height, xoffset, format, data, byte_order, ...,
    # bytes_per_line at 44, bits_per_pixel at 48.
    data = ctypes.c_void_p.from_address(image + 16).value
    bytes_per_line = ctypes.c_int.from_address(image + 44).value
    bits_per_pixel = ctypes.c_int.from_address(image + 48).value
    assert bits_per_pixel == 32, bits_per_pixel
    raw = ctypes.string_at(data, bytes_per_line * height)
    rows = [[v & 0xFFFFFF for v in struct.unpack_from(f"<{width}I", raw, row * bytes_per_line)]
            for row in range(height)]
    x11.XFree(ctypes.c_void_p(data))
    x11.XFree(ctypes.c_void_p(image))
    x11.XCloseDisplay(dpy)
    return rows


def face_on_screen(panel_extents):
    """The face whose numeral lies in the panel at (x, y, width, height) on
    the screen, 0 for none; None for dark pixels that are no face."""
    rows = screen_area(*panel_extents)
    dark = []
    for y, row in enumerate(rows):
        for x, p in enumerate(row):
            r, g, b = p >> 16, (p >> 8) & 0xFF, p & 0xFF
            if 299 * r + 587 * g + 114 * b < 128 * 1000:
                dark.append((x, y))
    if not dark:
        return 0
    box = (min(p[0] for p in dark), max(p[0] for p in dark), min(p[1] for p in dark), max(p[1] for p in dark))
    for face, extents in FACE_EXTENTS.items():
        if extents == box:
            return face
    return None


def window_id(title):
    """The id of the top-level window named `title`, from xwininfo."""
    out = subprocess.run(["xwininfo", "-name", title], check=True, capture_output=True, text=True).stdout
    return int(out.split("Window id: ")[1].split()[0], 16)


def window_geometry(title):
    """The client area of the top-level window named `title`, from xwininfo."""
    out = subprocess.run(["xwininfo", "-name", title], check=True, capture_output=True, text=True).stdout
    values = {}
    for line in out.splitlines():
        if ":" in line:
            key, _, value = line.strip().partition(":")
            values[key.strip()] = value.strip()
    return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]), int(values["Width"]),
            int(values["Height"]))


# ---- a bus played by the test ----------------------------------------------

BUS_GUID = b"00112233445566778899aabbccddeeff"


class FakeBus:
    """A socket where a bus would be, whose one client is answered by
    `behaviour(connection)`; then it waits for the client to hang up."""

    def __init__(self, behaviour):
        self.dir = tempfile.mkdtemp()
        self.path = os.path.join(self.dir, "bus")
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(self.path)
        self.listener.listen(4)
        self.behaviour = behaviour
        self.hung_up = threading.Event()
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        try:
            connection, _ = self.listener.accept()
        except OSError:
            return
        with connection:
            connection.settimeout(20)
            try:
                self.behaviour(connection)
                while connection.recv(4096):
                    pass
                self.hung_up.set()
            except OSError:
                self.hung_up.set()

    def close(self):
        self.listener.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def serve_handshake(connection):
    """Answers the client's handshake line by line as a bus answers EXTERNAL
    authentication (with the credentials given, or asked for with DATA), up
    to its BEGIN. The lines it wrote, without CR LF, and what it wrote after
    BEGIN; None when it hung up first."""
    pending, lines = b"", []
    while True:
        while b"\r\n" not in pending:
            chunk = connection.recv(4096)
            if not chunk:
                return None
            pending += chunk
        line, pending = pending.split(b"\r\n", 1)
        lines.append(line)
        command = line.lstrip(b"\0")
        if command == b"BEGIN":
            return lines, pending
        if command == b"AUTH EXTERNAL":
            connection.sendall(b"DATA\r\n")
        elif command.startswith(b"AUTH EXTERNAL ") or command.startswith(b"DATA"):
            connection.sendall(b"OK " + BUS_GUID + b"\r\n")
        elif command == b"NEGOTIATE_UNIX_FD":
            connection.sendall(b"AGREE_UNIX_FD\r\n")
        else:
            connection.sendall(b"ERROR\r\n")


def bus_message(kind, serial, fields, signature="", body=b""):
    """A D-Bus message, little-endian: `fields` as (code, type, value) with
    type "s", "o" or "u"."""
    out = bytearray()

    def pad(n):
        out.extend(b"\0" * (-len(out) % n))

    def string(value):
        pad(4)
        data = value.encode()
        out.extend(struct.pack("<I", len(data)) + data + b"\0")

    out.extend(struct.pack("<cBBBIII", b"l", kind, 0, 1, len(body), serial, 0))
    if signature:
        fields = list(fields) + [(8, "g", signature)]
    for code, kind_of, value in fields:
        pad(8)
        out.extend(bytes([code, 1]) + kind_of.encode() + b"\0")
        if kind_of == "u":
            pad(4)
            out.extend(struct.pack("<I", value))
        elif kind_of == "g":
            out.extend(bytes([len(value)]) + value.encode() + b"\0")
        else:
            string(value)
    struct.pack_into("<I", out, 12, len(out) - 16)
    pad(8)
    return bytes(out) + body


def serve_hello(connection, after_begin, name):
    """Reads the client's Hello (the first message after BEGIN, whose start
    is `after_begin`) and gives it `name`."""
    while len(after_begin) < 16:
        chunk = connection.recv(4096)
        if not chunk:
            raise OSError("the client hung up before its Hello")
        after_begin += chunk
    serial = struct.unpack_from("<I", after_begin, 8)[0]
    reply_body = struct.pack("<I", len(name)) + name.encode() + b"\0"
    connection.sendall(bus_message(2, 1, [(5, "u", serial), (6, "s", name), (7, "s", "org.freedesktop.DBus")],
                                   "s", reply_body))
