"""What the accessibility tests share: the program under test, the tree as
pyatspi reads it, events recorded from the bus, keys typed through XTest,
and the screen read back with xwd."""
import ctypes
import os
import re
import struct
import subprocess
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
    """Each control's place in its parent's client area, as the stored window
    description ui/Form1.form gives it (96 pixels per inch, the text height
    it was made with): name -> (left, top, width, height)."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "ui", "Form1.form")
    opening = re.compile(r"^\s*(\w+): \w+ \{\s*$")
    place = re.compile(r"^\s*(Left|Top|Width|Height) = (-?\d+)\s*$")
    objects, values = [], {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if m := opening.match(line):
                objects.append(m.group(1))
                values[m.group(1)] = {}
            elif line.strip() == "}":
                objects.pop()
            elif (m := place.match(line)) and objects:
                values[objects[-1]][m.group(1)] = int(m.group(2))
    layout = {}
    for name, v in values.items():
        if len(v) != 4:
            raise RuntimeError(f"{path}: {name} lacks one of Left, Top, Width and Height")
        layout[name] = (v["Left"], v["Top"], v["Width"], v["Height"])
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
