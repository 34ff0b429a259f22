#!/usr/bin/python3
"""What another client on the same X server can do to the face: destroy its
window or the window it was put into, publish a work area too small for it or
shrink it while the face is up. The other client is a second X connection of
the test's own. Monitors beyond the screen and a screen that shrinks are in
test_monitors, where RandR has outputs.

Run from this folder: /usr/bin/python3 -m unittest -v test_other_clients
GLIMMERKIN_EXE and GLIMMERKIN_NATIVE as for test_glimmerkin."""

import subprocess
import sys
import unittest
from pathlib import Path

from Xlib import X, Xatom
from Xlib.protocol import event

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / 'tools'))
from harness.face import WINDOW_SIZE  # noqa: E402
from harness.pointer import move  # noqa: E402
from harness.program import native  # noqa: E402
from harness.servers import open_display, XServer  # noqa: E402
from harness.sessions import Glimmerkin  # noqa: E402
from harness.waiting import poll  # noqa: E402

SECTION = "[Tarvell's Glimmerkin]"
SCREEN = (1280, 1024)
NATIVE = native()


def placed_at(x, y):
    return f'{SECTION}\r\nTop={y * 15}\r\nLeft={x * 15}\r\n'


class OtherClient(unittest.TestCase):
    """One Xvfb for the class and a connection of the test's own to it."""

    @classmethod
    def setUpClass(cls):
        cls.x = XServer(*SCREEN)
        cls.other = open_display(cls.x.name)

    @classmethod
    def tearDownClass(cls):
        cls.other.close()
        cls.x.close()

    def setUp(self):
        move(self.x, 0, SCREEN[1] - 1)

    def launch(self, ini=None):
        g = Glimmerkin(self.x, ini=ini)
        self.addCleanup(g.close)
        g.start()
        g.wait_window()
        return g

    def their(self, window):
        """The window as the other client names it."""
        return self.other.create_resource_object('window', window.id)

    def assertFullyOnScreen(self, g):
        x, y = g.position()
        w, h = WINDOW_SIZE
        sw, sh = self.x.size
        self.assertTrue(0 <= x and x + w <= sw and 0 <= y and y + h <= sh,
                        f'the face at {(x, y)} is not all on the {sw}x{sh} screen')


class DestroyedWindow(OtherClient):
    """Its window destroyed by another client: the program ends and says so, the
    lock goes with it and the file stays as it was."""

    def destroy_it(self, g):
        self.their(g.window).destroy()
        self.other.sync()

    def destroy_its_parent(self, g):
        root = self.other.screen().root
        frame = root.create_window(0, 0, 400, 400, 0, X.CopyFromParent)
        self.their(g.window).reparent(frame, 10, 10)
        frame.map()
        self.other.sync()
        frame.destroy()
        self.other.sync()

    def test_ends_saying_so_and_the_next_start_comes_up(self):
        cases = [('the window itself', self.destroy_it)]
        if NATIVE:
            # Wine's own windows are its to reparent.
            cases.append(('the window it was put into', self.destroy_its_parent))
        ini = placed_at(400, 300)
        for name, destroy in cases:
            with self.subTest(name), Glimmerkin(self.x, ini=ini) as g:
                g.start()
                g.wait_window()
                destroy(g)
                proc = g.procs[-1]
                try:
                    proc.wait(10)
                except subprocess.TimeoutExpired:
                    self.fail(f'still running 10 s after its window was destroyed: {g.log()}')
                self.assertEqual(g.ini.read_bytes(), ini.encode('latin-1'))
                self.assertEqual(proc.returncode, 1, g.log())
                if NATIVE:
                    lines = g.log().strip().splitlines()
                    self.assertEqual(len(lines), 1, g.log())
                    self.assertIn(f'another client destroyed the window on the X display {self.x.name}',
                                  lines[0])
                g.start()
                g.wait_window()
                self.assertEqual(g.position(), (400, 300))

    @unittest.skipUnless(NATIVE, 'Wine\'s X11 driver lets go of its window for a DestroyNotify another client sends')
    def test_a_destruction_only_told_of_ends_nothing(self):
        g = self.launch(placed_at(400, 300))
        told = event.DestroyNotify(event=g.window.id, window=g.window.id)
        self.their(g.window).send_event(told, event_mask=X.StructureNotifyMask, propagate=False)
        self.other.sync()
        self.assertFalse(poll(lambda: not g.running(), 2), g.log())
        self.assertEqual(g.wait_still(), (400, 300))


class WindowManagerKilled(unittest.TestCase):
    """A window manager that keeps the windows it frames in its save-set, as they do, gives the
    face back to the root when it dies: that ends nothing."""

    def test_the_face_stays_where_it_was(self):
        x = XServer(*SCREEN, window_manager=True)
        self.addCleanup(x.close)
        g = Glimmerkin(x, ini=placed_at(400, 300))
        self.addCleanup(g.close)
        g.start()
        g.wait_window()
        where = g.position()
        x.wm.process.kill()
        x.wm.process.wait(10)
        self.assertTrue(poll(lambda: g.window.query_tree().parent.id == x.root.id, 5),
                        'the face was not given back to the root')
        self.assertFalse(poll(lambda: not g.running(), 2), g.log())
        self.assertEqual(g.position(), where)


class SmallWorkArea(OtherClient):
    """A work area that cannot hold the face counts as none: a first start puts the
    face at the top centre of the monitor, and a stored place is kept."""

    CASES = [
        # name, property, its value
        ('_NET_WORKAREA of 10x10 at the bottom right', '_NET_WORKAREA', [1270, 1014, 10, 10]),
        ('_NET_WORKAREA of a 20 px strip at the bottom', '_NET_WORKAREA', [0, 1004, 1280, 20]),
        ('_GTK_WORKAREAS_D0 of 10x10 at the bottom right', '_GTK_WORKAREAS_D0', [1270, 1014, 10, 10]),
        ('_GTK_WORKAREAS_D0 of a 20 px strip at the bottom', '_GTK_WORKAREAS_D0', [0, 1004, 1280, 20]),
    ]

    def publish(self, name, value):
        root = self.other.screen().root
        atom = self.other.intern_atom(name)
        root.change_property(atom, Xatom.CARDINAL, 32, value)
        self.other.sync()
        self.addCleanup(lambda: (root.delete_property(atom), self.other.sync()))

    def read_anew(self):
        """Wine reads the work area once, as its server starts."""
        if not NATIVE:
            for step in ('-k', '-w'):
                subprocess.run(['wineserver', step], env=self.x.env(), check=False, timeout=60)

    def test_first_start_and_stored_place(self):
        for name, prop, value in self.CASES:
            for start, ini, expected in (('a first start', None, (565, 0)),
                                         ('a stored place', placed_at(400, 300), (400, 300))):
                with self.subTest(f'{name}, {start}'), Glimmerkin(self.x, ini=ini) as g:
                    self.publish(prop, value)
                    self.read_anew()
                    try:
                        g.start()
                        g.wait_window()
                        self.assertEqual(g.position(), expected)
                        self.assertFullyOnScreen(g)
                    finally:
                        self.doCleanups()


@unittest.skipUnless(NATIVE, 'Wine reads the work area once, as its server starts, and tells of no change')
class ShrinkingWorkArea(OtherClient):
    """The work area made smaller while the face is up: the face follows into it."""

    def test_the_face_follows_into_the_smaller_work_area(self):
        g = self.launch(placed_at(1100, 780))
        self.assertEqual(g.position(), (1100, 780))
        root = self.other.screen().root
        atom = self.other.intern_atom('_NET_WORKAREA')
        root.change_property(atom, Xatom.CARDINAL, 32, [0, 0, 800, 600])
        self.other.sync()
        self.addCleanup(lambda: (root.delete_property(atom), self.other.sync()))
        self.assertTrue(poll(lambda: g.position() == (650, 375), 10),
                        f'the face is at {g.position()} with a work area of 800x600')


if __name__ == '__main__':
    unittest.main()
