"""Orca itself against Nubrel: what it says, read from its debug log, when
the window opens, and after a roll. Speech goes through speech-dispatcher's
espeak-ng module to libao's null output."""
import os
import re
import subprocess
import time
import unittest

from a11y_support import (Keyboard, a11y_bus_address, find_application, start_program, states, stop_program,
                          wait_for)

HOME = os.environ["HOME"]
LOG = os.path.join(HOME, "orca-debug.log")
# "SPEECH OUTPUT: 'Nubrel frame.'{'established': False}": the words, then
# the voice's settings.
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)'(?:\{.*)?$", re.M)


def spoken():
    try:
        with open(LOG, encoding="utf-8", errors="replace") as f:
            return SPOKEN.findall(f.read())
    except FileNotFoundError:
        return []


def listening(event):
    """Whether some reader has registered for `event` with the registry."""
    out = subprocess.run(["gdbus", "call", "--address", a11y_bus_address(), "--dest", "org.a11y.atspi.Registry",
                          "--object-path", "/org/a11y/atspi/registry", "--method",
                          "org.a11y.atspi.Registry.GetRegisteredEvents"], capture_output=True, text=True).stdout
    return event in out


def configure_speech():
    config = os.path.join(os.environ["XDG_CONFIG_HOME"], "speech-dispatcher")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "speechd.conf"), "w") as f:
        f.write('AudioOutputMethod "libao"\nDefaultModule espeak-ng\n'
                'AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\nTimeout 30\n')
    with open(os.path.join(HOME, ".libao"), "w") as f:
        f.write("default_driver=null\n")


class OrcaTest(unittest.TestCase):
    def test_orca_says_the_window_the_button_each_roll_and_the_panel(self):
        configure_speech()
        # Orca writes its log out as it shuts down; what it said is read then.
        # This test registers no listener of its own: it would change what
        # the program sends (an announcement Orca 43 does not speak).
        orca = subprocess.Popen(["orca", "--debug-file", LOG], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        program = None
        keys = None
        presses = 3
        try:
            # Orca's own start (Python, its speech servers) takes a few
            # seconds on a quiet machine and far longer on a loaded one.
            wait_for(lambda: listening("Object:StateChanged:Focused"), 90, "Orca to listen")
            # Started after Orca, which turned accessibility on: the program
            # connects on its own.
            program = start_program()
            app = wait_for(lambda: find_application(program.pid), 10, "Nubrel in the registry")
            frame = app.getChildAtIndex(0)
            wait_for(lambda: "active" in states(frame), 10, "the window to be active")
            time.sleep(1)
            keys = Keyboard()
            panel = frame.getChildAtIndex(1)
            for _ in range(presses):
                keys.press("Return")
                time.sleep(1)
            last = panel.name
            keys.press("Right")
            time.sleep(1)
        finally:
            if keys:
                keys.close()
            if program:
                stop_program(program)
            orca.terminate()
            try:
                orca.wait(15)
            except subprocess.TimeoutExpired:
                orca.kill()
                orca.wait()
        said = spoken()
        print("Orca said:", said)
        start = said.index("Screen reader on.") + 1
        self.assertEqual(said[start:start + 2], ["Nubrel frame.", "Бросить кости push button."])
        # Each press said once, the same face again included, and nothing
        # else said of the faces before the focus moved.
        rolls = said[start + 2:-2]
        self.assertEqual(len(rolls), presses, said)
        for words in rolls:
            self.assertRegex(words, r"^Выпало [1-6]$")
        self.assertEqual(rolls[-1], last)
        # The focus on the panel: it is named by the face it shows.
        self.assertEqual(said[-2], f"{last} panel.")


if __name__ == "__main__":
    unittest.main(verbosity=2)
