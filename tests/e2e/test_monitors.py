#!/usr/bin/python3
"""The program on a desktop of two monitors, Xorg's dummy driver as the X
server: a 1024x768 output at the root's origin and, to its right, the 1280x800
primary. The program sees the desktop as Windows shows it, the primary's
top-left corner (0, 0), so the file holds the same numbers natively and in
Wine; the tests look at the root window, where the primary starts at x 1024.

Run from this folder (as root where Xorg may be started only from a console):
/usr/bin/python3 -m unittest -v test_monitors"""

import math
import os
import sys
import time
import unittest
from pathlib import Path

from PIL import Image
from Xlib import Xatom

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / 'tools'))
from harness.face import EYES, FOREHEAD, pupil, pupils_toward, WINDOW_SIZE  # noqa: E402
from harness.pointer import double_click, drag, move  # noqa: E402
from harness.program import native, ROOT  # noqa: E402
from harness.screenshots import screenshot  # noqa: E402
from harness.servers import XServer  # noqa: E402
from harness.sessions import Glimmerkin  # noqa: E402
from harness.waiting import poll  # noqa: E402

SECTION = "[Tarvell's Glimmerkin]"
NATIVE = native()
SIDE_BY_SIDE = ('--fb', '2304x800', '--output', 'DUMMY0', '--mode', '1024x768', '--pos', '0x0',
                '--output', 'DUMMY1', '--mode', '1280x800', '--pos', '1024x0', '--primary')
MONITORS = {'DUMMY0': (0, 0, 1024, 768), 'DUMMY1': (1024, 0, 1280, 800)}
PRIMARY = (1024, 0)  # the primary's corner on the root
FACE_PICTURE = ROOT / 'face' / 'assets' / 'face.bmp'


# Wine 8 goes on counting a window from where the primary was until the window itself moves,
# and moves none that a change leaves on no monitor: Windows would, and so does the native build.
follows_changes = unittest.skipUnless(NATIVE, 'Wine keeps its windows\' places through a RandR change')


def ini_text(top, left):
    return f'{SECTION}\r\nTop={top}\r\nLeft={left}\r\n'


def placed_at(x, y):
    """An ini for the pixel (x, y) as the program counts: from the primary's corner."""
    return ini_text(y * 15, x * 15)


def on_root(x, y, origin=PRIMARY, scale=1):
    return origin[0] + x * scale, origin[1] + y * scale


class TwoMonitors(unittest.TestCase):
    """One Xorg for the class, set back to the two monitors before each test."""

    scale = 1
    env = {}

    @classmethod
    def setUpClass(cls):
        cls.x = XServer(monitors=True)

    @classmethod
    def tearDownClass(cls):
        cls.x.close()

    def setUp(self):
        self.arrange(SIDE_BY_SIDE, MONITORS)
        move(self.x, 0, 767)  # out of the way of where the face appears

    def arrange(self, arguments, expected):
        self.x.xrandr(*arguments)
        arranged = poll(lambda: self.x.monitor_rects() == expected, 10)
        self.assertTrue(arranged, f'xrandr left {self.x.monitor_rects()}, not {expected}')

    def launch(self, ini=None):
        g = Glimmerkin(self.x, ini=ini, env=self.env, scale=self.scale)
        self.addCleanup(g.close)
        g.start()
        g.wait_window()
        return g

    def face_size(self):
        return tuple(side * self.scale for side in WINDOW_SIZE)

    def wait_at(self, g, expected, timeout=5):
        at = poll(lambda: g.position() == expected and g.wait_still() == expected, timeout)
        self.assertTrue(at, f'the face is at {g.position()}, not {expected}')

    def drag(self, g, delta):
        before = g.position()
        drag(self.x, g.to_screen([c * self.scale for c in FOREHEAD]), delta)
        self.wait_at(g, (before[0] + delta[0], before[1] + delta[1]))

    def store(self, g):
        """Double-clicks the face; the file it leaves."""
        double_click(self.x, *g.to_screen([c * self.scale for c in FOREHEAD]))
        try:
            g.procs[-1].wait(5)
        except Exception:
            self.fail('still running 5 s after the double-click')
        self.assertEqual(g.procs[-1].returncode, 0, g.log())
        return g.ini.read_bytes().decode('latin-1')

    def assertFullyOn(self, g, monitor):
        x, y = g.position()
        w, h = self.face_size()
        mx, my, mw, mh = self.x.monitor_rects()[monitor]
        self.assertTrue(mx <= x and x + w <= mx + mw and my <= y and y + h <= my + mh,
                        f'the face at {(x, y)} is not fully on {monitor} {(mx, my, mw, mh)}')

    def shape_mismatch(self, g, scale):
        """Where, on a grid, the window's shape and the picture at the scale disagree."""
        rects = self.x.bounding_rectangles(g.window) or []
        picture = Image.open(FACE_PICTURE).convert('RGB')
        w, h = WINDOW_SIZE
        wrong = [(x, y) for y in range(0, h * scale, 3) for x in range(0, w * scale, 3)
                 if (picture.getpixel((x // scale, y // scale)) != (0, 0, 0))
                 != any(rx <= x < rx + rw and ry <= y < ry + rh for rx, ry, rw, rh in rects)]
        return wrong[:10]

    # --- the eyes ------------------------------------------------------


    def assertEyesToward(self, g, pointer, timeout=3):
        s = self.scale
        move(self.x, *pointer)
        expected = pupils_toward(g.position(), pointer, self.scale)
        eyes = [(round((ex + 0.5) * s - 0.5), round((ey + 0.5) * s - 0.5)) for ex, ey in EYES]

        def looking():
            image = screenshot(self.x, *g.position(), *self.face_size())
            found = [pupil(image, eye, 6 * s) for eye in eyes]
            ok = all(p and math.dist(p[:2], e) <= 0.75 * s for p, e in zip(found, expected))
            return (image, found) if ok else None

        seen = poll(looking, timeout, 0.05)
        if not seen:
            image = screenshot(self.x, *g.position(), *self.face_size())
            path = f'/tmp/glimmerkin-monitors-{os.getpid()}-{time.monotonic_ns()}.png'
            image.save(path)
            self.fail(f'pointer at {pointer}, face at {g.position()}: pupils '
                      f'{[pupil(image, eye, 6 * s) for eye in eyes]}, expected about '
                      f'{[(round(a, 1), round(b, 1)) for a, b in expected]}; see {path}')
        image, found = seen
        for eye, p in zip(EYES, found):
            # A pupil of radius 3 in the program's pixels: 29 screen pixels at 1, 113 at 2.
            low, high = {1: (20, 45), 2: (95, 135)}[s]
            self.assertTrue(low <= p[2] <= high, f'pupil of eye {eye} has {p[2]} pixels')
        return image, found


class Monitors(TwoMonitors):
    """The face's place on two monitors, the primary not at the root's origin."""

    def test_first_start_is_top_centre_of_the_primary(self):
        g = self.launch()
        self.assertEqual(g.position(), on_root(565, 0))  # (19200 // 2 - 2250 // 2) / 15
        self.assertEqual(self.x.size_of(g.window), WINDOW_SIZE)

    def test_dragged_onto_the_other_monitor_stores_a_negative_left_and_comes_back_there(self):
        g = self.launch(placed_at(400, 300))
        self.assertEqual(g.position(), on_root(400, 300))
        self.drag(g, (-1000, 77))
        self.assertFullyOn(g, 'DUMMY0')
        self.assertEyesToward(g, (1500, 700))  # the pointer over the primary
        self.assertEqual(self.store(g), ini_text(377 * 15, -600 * 15))
        g.start()
        g.wait_window()
        self.assertEqual(g.position(), on_root(-600, 377))

    def test_stored_places(self):
        cases = [
            # name, (Top, Left) in the file, where the face shows on the root
            ('on the left monitor', (4500, -9000), (424, 300)),
            ('across both', (0, -1125), (949, 0)),
            # Only the primary reaches so low: brought up to the left monitor's bottom.
            ('below the left monitor', (12000, -9000), (424, 768 - 225)),
            ('left of all monitors: onto the left one', (1500, -30000), (0, 100)),
            ('right of all monitors: onto the primary', (1500, 30000), (2304 - 150, 100)),
        ]
        for name, (top, left), expected in cases:
            with self.subTest(name):
                g = self.launch(ini_text(top, left))
                self.assertEqual(g.position(), expected)
                g.close()
                poll(lambda: not g.windows(), 5)

    def test_stored_monitor_gone(self):
        # The left monitor off: the primary moves to the root's origin.
        self.arrange(('--output', 'DUMMY0', '--off'), {'DUMMY1': (0, 0, 1280, 800)})
        g = self.launch(placed_at(-600, 300))
        self.assertEqual(g.position(), (0, 300))
        self.assertEyesToward(g, (1000, 700))

    @follows_changes
    def test_monitors_rearranged_while_it_runs(self):
        g = self.launch(placed_at(-600, 300))
        self.assertEqual(g.position(), (424, 300))
        # The left monitor off: the primary moves to the root's origin, beneath the face.
        self.arrange(('--output', 'DUMMY0', '--off'), {'DUMMY1': (0, 0, 1280, 800)})
        self.assertEyesToward(g, (1000, 700))
        self.assertEyesToward(g, (10, 10))
        # Where the face now is, counted from the primary's corner: the place has not moved.
        self.assertEqual(self.store(g), ini_text(300 * 15, 424 * 15))

    def test_face_left_on_no_monitor_comes_back_onto_the_nearest(self):
        g = self.launch(placed_at(1000, 300))
        self.assertEqual(g.position(), on_root(1000, 300))
        # The left monitor off: the primary moves to the origin, the face stays beyond it. Wine
        # counts on from where the primary was: the face is where the program had it.
        self.arrange(('--output', 'DUMMY0', '--off'), {'DUMMY1': (0, 0, 1280, 800)})
        self.wait_at(g, (1280 - 150, 300) if NATIVE else (1000, 300))
        self.assertEyesToward(g, (100, 700))
        self.assertEyesToward(g, (1279, 0))

    @follows_changes
    def test_primary_moved_to_the_other_side(self):
        g = self.launch(placed_at(200, 300))
        self.arrange(('--output', 'DUMMY1', '--pos', '0x0', '--output', 'DUMMY0', '--pos', '1280x0'),
                     {'DUMMY1': (0, 0, 1280, 800), 'DUMMY0': (1280, 0, 1024, 768)})
        # Still on the root where it was, now on the left monitor, right of the primary.
        self.assertEqual(g.position(), (1224, 300))
        self.assertEyesToward(g, (2000, 700))
        self.assertEyesToward(g, (100, 100))
        self.assertEqual(self.store(g), ini_text(300 * 15, 1224 * 15))


class ChangingScreen(TwoMonitors):
    """The screen made smaller under the face, and monitors set beyond the screen."""

    def test_the_face_comes_onto_a_screen_that_shrinks_under_it(self):
        self.arrange(('--output', 'DUMMY0', '--off', '--output', 'DUMMY1', '--mode', '1280x800', '--pos', '0x0',
                      '--primary', '--fb', '1280x800'), {'DUMMY1': (0, 0, 1280, 800)})
        g = self.launch(placed_at(1100, 500))
        self.assertEqual(g.position(), (1100, 500))
        self.arrange(('--output', 'DUMMY1', '--mode', '800x600', '--fb', '800x600'), {'DUMMY1': (0, 0, 800, 600)})
        self.wait_at(g, (650, 375), timeout=10)
        self.assertEyesToward(g, (10, 10))

    @unittest.skipUnless(NATIVE, 'Wine takes its monitors from the outputs alone')
    def test_a_stored_place_on_a_monitor_beyond_the_screen_comes_onto_it(self):
        cases = [
            # name, the monitor, the stored place, where it shows on the root
            ('wholly left of the screen', '640/169x800/211+-640+0', (-1424, 300), (0, 300)),
            ('half of it on the screen', '1280/338x800/211+-640+0', (-1154, 300), (0, 300)),
        ]
        for name, geometry, stored, expected in cases:
            with self.subTest(name):
                self.x.xrandr('--setmonitor', 'BEYOND', geometry, 'none')
                try:
                    with Glimmerkin(self.x, ini=placed_at(*stored)) as g:
                        g.start()
                        g.wait_window()
                        self.assertEqual(g.position(), expected)
                finally:
                    self.x.xrandr('--delmonitor', 'BEYOND')


@unittest.skipUnless(NATIVE, 'Wine scales no program for the desktop\'s DPI')
class ScaledMonitors(TwoMonitors):
    """A desktop scaled by 2: the program counts in pixels half as large as the screen's."""

    scale = 2
    env = {'GDK_SCALE': '2'}

    def test_first_start_is_top_centre_of_the_primary_at_twice_the_size(self):
        g = self.launch()
        # The primary is 640 of the program's pixels wide: (9600 // 2 - 2250 // 2) / 15.
        self.assertEqual(g.position(), on_root(245, 0, scale=2))
        self.assertEqual(self.x.size_of(g.window), (300, 450))

    def test_face_smooth_and_cut_at_twice_the_size(self):
        g = self.launch(placed_at(100, 50))
        image = screenshot(self.x, *g.position(), 300, 450)
        # Each of the picture's pixels a 2x2 block would show its low resolution: smoothed,
        # most blocks of the face are not of one colour.
        blocks = mixed = 0
        for by in range(60, 160, 2):
            for bx in range(80, 220, 2):
                if any(math.dist((bx / 2, by / 2), eye) <= 10 for eye in EYES):
                    continue
                colours = {image.getpixel((bx + i, by + j)) for i in (0, 1) for j in (0, 1)}
                blocks += 1
                mixed += len(colours) > 1
        self.assertGreater(mixed, blocks // 2, f'{mixed} of {blocks} blocks smoothed')
        self.assertEqual(self.shape_mismatch(g, 2), [], 'the cut is not the picture\'s at twice its size')

    def test_pupils_drawn_at_twice_the_size(self):
        g = self.launch(placed_at(100, 50))
        wx, wy = g.position()
        cases = [('far left', (0, wy + 188)), ('down right', (wx + 600, wy + 700)),
                 ('above', (wx + 150, 0)), ('up right', (2300, 0))]
        for name, pointer in cases:
            with self.subTest(name):
                image, found = self.assertEyesToward(g, pointer)
                # Drawn at the screen's resolution, the pupil's edge runs through blocks of
                # 2x2 pixels; a picture at half the size blown up would keep them whole.
                px, py, _ = found[0]
                left, top = int(px) - 8 & ~1, int(py) - 8 & ~1
                mixed = 0
                for by in range(top, top + 18, 2):
                    for bx in range(left, left + 18, 2):
                        dark = {max(image.getpixel((bx + i, by + j))) < 40
                                for i in (0, 1) for j in (0, 1)}
                        mixed += len(dark) > 1
                self.assertGreater(mixed, 0, 'the pupil is made of 2x2 blocks')

    def test_drag_and_store_in_the_programs_pixels(self):
        g = self.launch(placed_at(100, 50))
        self.assertEqual(g.position(), on_root(100, 50, scale=2))
        self.drag(g, (-900, 100))
        self.assertFullyOn(g, 'DUMMY0')
        # Root (324, 200): 700 screen pixels left of the primary, 350 of the program's.
        self.assertEqual(self.store(g), ini_text(100 * 15, -350 * 15))
        g.start()
        g.wait_window()
        self.assertEqual(g.position(), (324, 200))


@unittest.skipUnless(NATIVE, 'Wine scales no program for the desktop\'s DPI')
class ResourceScale(TwoMonitors):
    """The scale from Xft.dpi in the X resources, followed when the resources change."""

    scale = 2

    def set_resources(self, text):
        self.x.root.change_property(Xatom.RESOURCE_MANAGER, Xatom.STRING, 8, text.encode())
        self.x.d.sync()

    def test_xft_dpi_scales_the_face_and_a_change_follows(self):
        self.set_resources('Xft.antialias:\t1\nXft.dpi:\t192\n')
        self.addCleanup(self.x.d.sync)
        self.addCleanup(self.x.root.delete_property, Xatom.RESOURCE_MANAGER)
        g = self.launch(placed_at(100, 50))
        self.assertEqual(self.x.size_of(g.window), (300, 450))
        self.assertEqual(g.position(), on_root(100, 50, scale=2))
        self.assertEyesToward(g, (0, 0))
        # Back to 96 dpi: the face shrinks to its corner, the eyes still follow.
        self.set_resources('Xft.antialias:\t1\nXft.dpi:\t96\n')
        shrunk = poll(lambda: self.x.size_of(g.window) == WINDOW_SIZE, 5)
        self.assertTrue(shrunk, f'the face is {self.x.size_of(g.window)} after the change')
        self.scale = 1
        self.assertEqual(g.position(), on_root(100, 50, scale=2))
        # The new size and the new cut are two requests: another client may see one before the other.
        poll(lambda: not self.shape_mismatch(g, 1), 5)
        self.assertEqual(self.shape_mismatch(g, 1), [], 'the cut is not the picture\'s at 1')
        self.assertEyesToward(g, (2000, 700))
        self.assertEyesToward(g, (0, 0))
        # Its corner now counts in pixels of the screen's size.
        self.assertEqual(self.store(g), ini_text(100 * 15, 200 * 15))


if __name__ == '__main__':
    unittest.main()
