"""A screen reader's view of Nubrel through pyatspi: the whole tree with its
roles, names, states and extents against the real window; the button's
click; the focus moved by the arrow keys; the events of each roll."""
import unittest

from a11y_support import (LAYOUT, Events, Keyboard, face_on_screen, find_application, pump, set_accessibility,
                          start_program, states, stop_program, wait_for, window_geometry)

ROLL_EVENTS = ["object:announcement", "object:property-change:accessible-name"]
FOCUS_EVENTS = ["object:state-changed:focused"]


class ClientTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        set_accessibility(True)
        cls.program = start_program()
        cls.app = wait_for(lambda: find_application(cls.program.pid), what="Nubrel in the registry")
        cls.frame = cls.app.getChildAtIndex(0)
        wait_for(lambda: "active" in states(cls.frame), what="the window to be active")
        cls.button, cls.panel = cls.frame.getChildAtIndex(0), cls.frame.getChildAtIndex(1)
        cls.keys = Keyboard()

    @classmethod
    def tearDownClass(cls):
        cls.keys.close()
        stop_program(cls.program)

    def extents(self, node):
        e = node.queryComponent().getExtents(0)  # screen coordinates
        return (e.x, e.y, e.width, e.height)

    def test_1_the_tree(self):
        self.assertEqual(self.app.getRoleName(), "application")
        self.assertEqual(self.app.get_toolkit_name(), "Nubrel")
        self.assertEqual(self.app.childCount, 1)
        expected = [
            # node, role, name, states it has, states it has not
            (self.frame, "frame", "Nubrel", {"active", "enabled", "showing", "visible", "resizable"}, set()),
            (self.button, "push button", "Бросить кости",
             {"enabled", "focusable", "focused", "showing", "visible"}, set()),
            (self.panel, "panel", "Ничего не выпало", {"enabled", "focusable", "showing", "visible"}, {"focused"}),
        ]
        for i in range(6):
            expected.append((self.panel.getChildAtIndex(i), "image", f"Выпало {i + 1}", {"enabled"},
                             {"visible", "showing", "focusable"}))
        for node, role, name, has, has_not in expected:
            with self.subTest(name=name):
                self.assertEqual(node.getRoleName(), role)
                self.assertEqual(node.name, name)
                self.assertTrue(has <= states(node), states(node))
                self.assertFalse(has_not & states(node), states(node))
        self.assertEqual(self.frame.childCount, 2)
        self.assertEqual(self.panel.childCount, 6)
        self.assertEqual(self.button.parent, self.frame)
        self.assertEqual(self.panel.getChildAtIndex(3).parent, self.panel)
        self.assertEqual(self.frame.parent, self.app)
        action = self.button.queryAction()
        self.assertEqual((action.nActions, action.getName(0)), (1, "click"))

    def test_2_extents_are_the_real_window(self):
        x, y, w, h = window_geometry("Nubrel")
        self.assertEqual(self.extents(self.frame), (x, y, w, h))
        bl, bt, bw, bh = LAYOUT["btn1"]
        pl, pt, pw, ph = LAYOUT["pnl1"]
        il, it, iw, ih = LAYOUT["img1"]
        self.assertEqual(self.extents(self.button), (x + bl, y + bt, bw, bh))
        self.assertEqual(self.extents(self.panel), (x + pl, y + pt, pw, ph))
        self.assertEqual(self.extents(self.panel.getChildAtIndex(0)), (x + pl + il, y + pt + it, iw, ih))
        # Before the first roll the panel shows no face on screen either.
        wait_for(lambda: face_on_screen(self.extents(self.panel)) == 0, what="the empty panel on screen")
        at = self.frame.queryComponent().getAccessibleAtPoint(x + bl + bw // 2, y + bt + bh // 2, 0)
        self.assertEqual(at, self.button)

    def test_3_the_click_action_rolls(self):
        events = Events(self.program.pid, ROLL_EVENTS)
        try:
            self.assertTrue(self.button.queryAction().doAction(0))
            said = wait_for(lambda: [e for e in events.seen if e[0] == "object:announcement"],
                            what="the roll's announcement")
            face = int(said[0][4].split()[-1])
            self.assertEqual(said[0][1:3], ("panel", f"Выпало {face}"))
            self.assertEqual(self.panel.name, f"Выпало {face}")
            self.assertEqual(wait_for(lambda: face_on_screen(self.extents(self.panel)), what="the face"), face)
            shown = [i + 1 for i in range(6) if "showing" in states(self.panel.getChildAtIndex(i))]
            self.assertEqual(shown, [face])
            self.assertIn(("object:property-change:accessible-name", "panel", f"Выпало {face}"),
                          [e[:3] for e in events.seen])
        finally:
            events.close()

    def test_4_arrow_keys_move_the_focus(self):
        events = Events(self.program.pid, FOCUS_EVENTS)
        try:
            for key, gains, loses in [("Right", "panel", "push button"), ("Left", "push button", "panel"),
                                      ("Down", "panel", "push button"), ("Tab", "push button", "panel")]:
                with self.subTest(key=key):
                    self.keys.press(key)
                    got = wait_for(lambda: [e for e in events.seen if e[3] == 1], what=f"focus after {key}")
                    pump(0.2)
                    seen = [(e[1], e[3]) for e in events.take()]
                    self.assertEqual(seen, [(loses, 0), (gains, 1)])
                    self.assertEqual(got[0][1], gains)
            self.assertIn("focused", states(self.button))
        finally:
            events.close()

    def test_5_every_press_is_announced(self):
        events = Events(self.program.pid, ROLL_EVENTS)
        try:
            presses = 10
            before_presses = self.panel.name
            faces = []
            for _ in range(presses):
                before = len([e for e in events.seen if e[0] == "object:announcement"])
                self.keys.press("Return")
                said = wait_for(lambda: [e for e in events.seen if e[0] == "object:announcement"][before:],
                                what="an announcement")
                faces.append(int(said[0][4].split()[-1]))
            pump(0.3)
            announced = [e[4] for e in events.seen if e[0] == "object:announcement"]
            self.assertEqual(announced, [f"Выпало {f}" for f in faces])
            # The name changes only when the face does; a repeat is told by
            # its announcement alone.
            names = [e[2] for e in events.seen if e[0] == "object:property-change:accessible-name"]
            expected, last = [], before_presses
            for f in faces:
                if f"Выпало {f}" != last:
                    expected.append(f"Выпало {f}")
                last = f"Выпало {f}"
            self.assertEqual(names, expected)
            self.assertEqual(face_on_screen(self.extents(self.panel)), faces[-1])
        finally:
            events.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
