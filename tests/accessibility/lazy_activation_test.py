"""Accessibility turned on and off while the program runs: off, it does not
touch the accessibility bus; turned on later, it appears in the registry;
turned off, it leaves; the accessibility bus going away leaves it running."""
import os
import signal
import subprocess
import time
import unittest

from a11y_support import (Keyboard, a11y_bus_address, face_on_screen, find_application, pids_on_bus,
                          set_accessibility, start_program, stop_program, wait_for)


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
        set_accessibility(True)
        wait_for(lambda: find_application(self.program.pid), 10, "Nubrel in the registry after turning on")
        self.assertTrue(self.on_bus())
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


if __name__ == "__main__":
    unittest.main(verbosity=2)
