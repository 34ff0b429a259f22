#!/usr/bin/python3
"""The program driven under Xvfb as a user would, Glimmerkin.exe in Wine or
the native build: the pointer through XTest, the results read back from the X
server's pixels, windows, shapes and properties.

Run from this folder: /usr/bin/python3 -m unittest -v test_glimmerkin
GLIMMERKIN_EXE names the program (default build/windows/Glimmerkin.exe);
GLIMMERKIN_NATIVE=1 runs it without Wine (the default for an ELF file; with no
GLIMMERKIN_EXE, build/linux/glimmerkin); GLIMMERKIN_SCREENSHOT, if set, is
where to save a picture of the face (relative to the repository), e.g.
docs/screenshot.png."""

import contextlib
import math
import os
import sys
import time
import unittest
from pathlib import Path

from PIL import Image
from Xlib import X

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / 'tools'))
import xharness as xh  # noqa: E402

SECTION = "[Tarvell's Glimmerkin]"
SCREEN = (1280, 1024)
TOP_CENTRE = (565, 0)  # (19200 // 2 - 2250 // 2) / 15
FACE_PICTURE = xh.ROOT / 'face' / 'assets' / 'face.bmp'
FACE_ICON = xh.ROOT / 'face' / 'assets' / 'face.ico'
NATIVE = xh.native()


def ini_text(*lines, section=SECTION, newline='\r\n'):
    return newline.join((section,) + lines) + newline


def placed_at(x, y):
    """An ini that puts the window at pixel (x, y)."""
    return ini_text(f'Top={y * 15}', f'Left={x * 15}')


def icon_mismatch(argb, limit=10):
    """Where a 32x32 _NET_WM_ICON image differs from face.ico (its colour counts
    only where it is not transparent); all of it when there is none."""
    if argb is None:
        return ['no 32x32 icon']
    with Image.open(FACE_ICON) as ico:
        expected = ico.convert('RGBA')
    wrong = []
    for i, pixel in enumerate(argb):
        r, g, b, a = expected.getpixel((i % 32, i // 32))
        want = (a << 24 | r << 16 | g << 8 | b) if a else 0
        got = pixel & 0xffffffff if pixel >> 24 else 0
        if got != want:
            wrong.append(((i % 32, i // 32), hex(got), hex(want)))
    return wrong[:limit]


def inside(rects, point):
    px, py = point
    return any(x <= px < x + w and y <= py < y + h for x, y, w, h in rects)


class Desktop(unittest.TestCase):
    """One X server (and Wine prefix) for the class; a fresh copy of the
    program in a fresh folder for each start."""

    window_manager = False

    @classmethod
    def setUpClass(cls):
        cls.x = xh.XServer(*SCREEN, window_manager=cls.window_manager)

    @classmethod
    def tearDownClass(cls):
        cls.x.close()

    def setUp(self):
        self.x.move(0, SCREEN[1] - 1)  # out of the way of where the face appears

    def launch(self, ini=None, name=None, **install):
        """A started copy, ended when the test ends."""
        g = xh.Glimmerkin(self.x, ini=ini, name=name, **install)
        self.addCleanup(g.close)
        g.start()
        g.wait_window()
        return g

    @contextlib.contextmanager
    def running(self, ini=None):
        """A started copy, ended when the block ends, failed or not."""
        with xh.Glimmerkin(self.x, ini=ini) as g:
            g.start()
            g.wait_window(timeout=30)
            yield g

    # --- the eyes ------------------------------------------------------

    def expected_pupils(self, g, pointer):
        wx, wy = g.position()
        result = []
        for ex, ey in xh.EYES:
            dx, dy = pointer[0] - (wx + ex), pointer[1] - (wy + ey)
            length = math.hypot(dx, dy)
            if length == 0:
                result.append((ex, ey))
            else:
                result.append((ex + 3 * dx / length, ey + 3 * dy / length))
        return result

    def read_eyes(self, g):
        image = self.x.screenshot(*g.position(), *xh.WINDOW_SIZE)
        return image, [xh.pupil(image, eye) for eye in xh.EYES]

    def assertEyesToward(self, g, pointer, timeout=3):
        """Moves the pointer to pointer (screen) and waits for both pupils to
        sit 3 px from their eye's centre toward it (on it: centred)."""
        self.x.move(*pointer)
        expected = self.expected_pupils(g, pointer)

        def looking():
            image, found = self.read_eyes(g)
            ok = all(p and math.dist(p[:2], e) <= 1.0 for p, e in zip(found, expected))
            return (image, found) if ok else None

        seen = xh.poll(looking, timeout, 0.05)
        image, found = seen or self.read_eyes(g)
        if not seen:
            path = f'/tmp/glimmerkin-eyes-{os.getpid()}-{time.monotonic_ns()}.png'
            image.save(path)
            self.fail(f'pointer at {pointer}, window at {g.position()}: pupils '
                      f'{[p and (round(p[0], 2), round(p[1], 2)) for p in found]}, '
                      f'expected about {[(round(a, 2), round(b, 2)) for a, b in expected]}; '
                      f'see {path}')
        for eye, p in zip(xh.EYES, found):
            # A pupil of radius 3: 29 pixels when rastered as x²+y² <= 9.
            self.assertTrue(20 <= p[2] <= 45, f'pupil of eye {eye} has {p[2]} pixels')
            self.assertEqual(xh.off_white(image, eye, p[:2]), [],
                             f'eye {eye}: white around the pupil is not {xh.EYE_WHITE}')
        return found


class Placement(Desktop):
    """Where the face appears on start."""

    def test_first_start_is_top_centre(self):
        g = self.launch()
        self.assertEqual(g.position(), TOP_CENTRE)
        self.assertEqual(self.x.size_of(g.window), xh.WINDOW_SIZE)

    def test_position_from_hand_edited_file(self):
        cases = [
            # name, the file, expected pixel position
            ('signs and blanks in numbers', ini_text('Top=-150', 'Left=1 23'), (8, -10)),
            ('exponent; decimal comma ends the number', ini_text('Top=1.5E2', 'Left=1132,9'),
             (75, 10)),
            ('trailing text; twips rounded', ini_text('Top=300px', 'Left=1133'), (76, 20)),
            ('rounded down below a half', ini_text('Top=22', 'Left=1132'), (75, 1)),
            ('only Top: left edge', ini_text('Top=3000'), (0, 200)),
            ('both empty: top centre', ini_text('Top=', 'Left='), TOP_CENTRE),
            ('both not numbers: top left', ini_text('Top=abc', 'Left=xyz'), (0, 0)),
            ('partly visible stays', ini_text('Top=1500', 'Left=-1500'), (-100, 100)),
            ('far above: brought down', ini_text('Top=-90000', 'Left=6000'), (400, 0)),
            ('far right: brought left', ini_text('Top=1500', 'Left=90000'),
             (SCREEN[0] - 150, 100)),
            ('far below left: into the corner', ini_text('Top=900000', 'Left=-900000'),
             (0, SCREEN[1] - 225)),
            # As an editor on Linux saves it.
            ('line feeds alone', ini_text('Top=4500', 'Left=6015', newline='\n'), (401, 300)),
        ]
        for name, text, expected in cases:
            with self.subTest(name, ini=text), self.running(text) as g:
                self.assertEqual(g.position(), expected)

    def test_renamed_program_reads_file_of_its_new_name(self):
        # The program's file name without its extension names the file.
        name = 'Tarvell' + xh.program().suffix
        g = self.launch(placed_at(321, 123), name=name)
        self.assertEqual(g.ini.name, 'Tarvell.ini')
        self.assertEqual(g.position(), (321, 123))


class Face(Desktop):
    """The cut-out, the eyes and what the window tells the window manager."""

    def test_cut_to_the_picture(self):
        g = self.launch(placed_at(565, 300))
        rects = self.x.bounding_rectangles(g.window)
        self.assertIsNotNone(rects, 'the window has no bounding shape')
        w, h = xh.WINDOW_SIZE
        for corner in ((0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1)):
            self.assertFalse(inside(rects, corner), f'corner {corner} is not cut away')
        for point in xh.EYES + (xh.FOREHEAD,):
            self.assertTrue(inside(rects, point), f'{point} is cut away')
        # The cut follows the photograph's black surround, not just some round shape.
        picture = Image.open(FACE_PICTURE).convert('RGB')
        wrong = [(x, y) for y in range(h) for x in range(w)
                 if (picture.getpixel((x, y)) != (0, 0, 0)) != inside(rects, (x, y))]
        self.assertEqual(len(wrong), 0, f'shape and picture differ at {wrong[:10]}...')

    def test_desktop_shows_round_the_face(self):
        # No window manager, nothing beneath: only the cut lets the root's colour through.
        background = (200, 30, 160)
        cmap = self.x.d.screen().default_colormap
        self.x.root.change_attributes(
            background_pixel=cmap.alloc_color(*(c * 257 for c in background)).pixel)
        self.x.root.clear_area()
        self.addCleanup(self.x.root.clear_area)
        self.addCleanup(self.x.root.change_attributes, background_pixmap=X.NONE)
        g = self.launch(placed_at(565, 300))
        picture = Image.open(FACE_PICTURE).convert('RGB')
        w, h = xh.WINDOW_SIZE
        face, image, wrong = picture.load(), None, None

        def as_expected():
            nonlocal image, wrong
            image = self.x.screenshot(*g.position(), w, h)
            seen, wrong = image.load(), []
            for y in range(h):
                for x in range(w):
                    if any(math.dist((x, y), eye) <= 8 for eye in xh.EYES):
                        continue  # the drawn eyes
                    expected = background if face[x, y] == (0, 0, 0) else face[x, y]
                    if seen[x, y] != expected:
                        wrong.append((x, y))
            return not wrong

        xh.poll(as_expected, 3)
        path = f'/tmp/glimmerkin-cut-{os.getpid()}.png'
        if wrong:
            image.save(path)
        for corner in ((0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1)):
            self.assertEqual(image.getpixel(corner), background,
                             f'corner {corner} does not show the desktop; see {path}')
        self.assertEqual(wrong[:10], [], f'{len(wrong)} pixels are neither the desktop round '
                                         f'the face nor the face; see {path}')

    def test_window_properties(self):
        g = self.launch(placed_at(565, 300))
        w = g.window
        hints = w.get_full_property(self.x.atom('_MOTIF_WM_HINTS'), X.AnyPropertyType)
        # flags, functions, decorations, ...: decorations count only with flag 2.
        decorations = hints.value[2] if hints and len(hints.value) >= 3 \
            and hints.value[0] & 2 else 'not given'
        wanted_state = {'_NET_WM_STATE_ABOVE', '_NET_WM_STATE_SKIP_TASKBAR',
                        '_NET_WM_STATE_SKIP_PAGER'}
        # Wine names the class after the exe.
        name = 'glimmerkin' if NATIVE else 'glimmerkin.exe'
        cases = [
            ('WM_NAME', w.get_wm_name(), xh.WINDOW_NAME),
            ('WM_CLASS', tuple(c.lower() for c in w.get_wm_class() or ()), (name, name)),
            ('_MOTIF_WM_HINTS decorations', decorations, 0),
            # Set before mapping, where a window manager looks for it.
            ('_NET_WM_STATE', self.x.net_wm_state(w) & wanted_state, wanted_state),
            ('_NET_WM_ICON 32x32, as face.ico', icon_mismatch(self.x.icons(w).get((32, 32))), []),
        ]
        for what, actual, expected in cases:
            with self.subTest(what):
                self.assertEqual(actual, expected)

    def test_press_on_cut_away_corner_reaches_window_beneath(self):
        g = self.launch(placed_at(565, 300))
        wx, wy = g.position()
        below = self.x.plain_window(wx - 20, wy - 20, 190, 265,
                                    events=X.ButtonPressMask | X.ButtonReleaseMask)
        self.addCleanup(self.x.destroy_window, below)
        self.x.drop_events()
        w, h = xh.WINDOW_SIZE
        for corner in ((0, 0), (w - 1, h - 1)):
            with self.subTest(corner=corner):
                self.x.click(wx + corner[0], wy + corner[1])
                event = self.x.next_event(below, (X.ButtonPress,), 3)
                self.assertIsNotNone(event, f'no press beneath corner {corner}')
                self.assertEqual((event.root_x, event.root_y), (wx + corner[0], wy + corner[1]))
        # And the face itself keeps its own presses.
        self.x.drop_events()
        self.x.click(*g.to_screen(xh.FOREHEAD))
        self.assertIsNone(self.x.next_event(below, (X.ButtonPress,), 1),
                          'a press on the face went through it')
        self.assertEqual(g.position(), (wx, wy))

    def test_pupils_follow_the_pointer(self):
        g = self.launch(placed_at(565, 400))
        wx, wy = g.position()
        left, right = [(wx + x, wy + y) for x, y in xh.EYES]
        sw, sh = SCREEN
        cases = [
            ('far left', (0, wy + 93)),
            ('far right', (sw - 1, wy + 93)),
            ('above', (wx + 77, 0)),
            ('below', (wx + 77, sh - 1)),
            ('up left', (left[0] - 300, left[1] - 300)),
            ('down right', (right[0] + 300, right[1] + 300)),
            ('up right', (right[0] + 250, right[1] - 250)),
            ('down left', (left[0] - 250, left[1] + 250)),
            ('between the eyes: each its own way', (wx + 77, wy + 93)),
            ('on the left eye: centred', left),
            ('on the right eye: centred', right),
        ]
        for name, pointer in cases:
            with self.subTest(name, pointer=pointer):
                self.assertEyesToward(g, pointer)


class Mouse(Desktop):
    """Dragging and the double-click that saves and closes."""

    def users_files(self):
        """What is in the folders an installed copy would use."""
        folder = (self.x.tmp / 'config' if NATIVE
                  else xh.wine_app_data(self.x.prefix) / "Tarvell's Glimmerkin")
        return sorted(str(p) for p in folder.rglob('*')) if folder.exists() else []

    def double_click_ends(self, g):
        """Double-clicks the face; it must end, as planned."""
        self.x.move(*g.to_screen(xh.FOREHEAD))
        time.sleep(0.1)
        for _ in range(2):
            self.x.press()
            time.sleep(0.05)
            self.x.release()
            time.sleep(0.1)
        try:
            g.procs[-1].wait(5)
        except Exception:
            self.fail('still running 5 s after the double-click')
        self.assertEqual(g.procs[-1].returncode, 0, g.log())

    def drag_face(self, g, delta):
        before = g.position()
        self.x.drag(g.to_screen(xh.FOREHEAD), delta)
        expected = (before[0] + delta[0], before[1] + delta[1])
        moved = xh.poll(lambda: math.dist(g.position(), expected) <= 2 and g.wait_still(), 5)
        self.assertTrue(moved, f'dragged by {delta} from {before}: now at {g.position()}, '
                               f'expected {expected}')
        return moved

    def test_drag_moves_face_and_eyes_go_on(self):
        g = self.launch(placed_at(400, 300))
        self.drag_face(g, (-123, 77))
        self.drag_face(g, (210, -150))
        wx, wy = g.position()
        self.assertEyesToward(g, (0, wy + 93))
        self.assertEyesToward(g, (wx + 77, SCREEN[1] - 1))

    def test_only_a_left_drag_moves_the_face(self):
        g = self.launch(placed_at(400, 300))
        cases = [('right button', 3, (120, 80)), ('middle button', 2, (-90, 60)),
                 ('left press without a move', 1, (0, 0))]
        for name, button, delta in cases:
            with self.subTest(name):
                self.x.drag(g.to_screen(xh.FOREHEAD), delta, button=button)
                time.sleep(0.3)
                self.assertEqual(g.position(), (400, 300))
        self.assertTrue(g.running(), 'the program ended')

    def test_double_click_saves_and_ends_then_next_start_restores(self):
        g = self.launch()
        x, y = self.drag_face(g, (-123, 77))
        self.x.move(*g.to_screen(xh.FOREHEAD))
        time.sleep(0.1)
        for _ in range(2):
            self.x.press()
            time.sleep(0.05)
            self.x.release()
            time.sleep(0.1)
        try:
            g.procs[0].wait(5)
        except Exception:
            self.fail(f'still running 5 s after the double-click; ini: '
                      f'{g.ini.read_bytes() if g.ini.exists() else None!r}')
        # An end as planned, not a crash (nor, under the sanitizers, a leak).
        self.assertEqual(g.procs[0].returncode, 0, g.log())
        self.assertTrue(g.ini.exists(), 'no ini beside the program')
        self.assertEqual([p.name for p in g.folder.glob('*.ini')], [g.ini.name])
        self.assertEqual(g.ini.read_bytes(),
                         ini_text(f'Top={y * 15}', f'Left={x * 15}').encode())
        self.assertEqual(self.users_files(), [], 'a portable copy wrote in the user\'s folders')
        g.start()
        g.wait_window()
        self.assertEqual(g.position(), (x, y))


class InstalledCopy(Desktop):
    """A copy in a folder its user cannot write (/usr/bin, C:\\Program Files) keeps
    the position in the user's own folder: natively run by an ordinary user, in Wine
    from a read-only folder."""

    drag_face = Mouse.drag_face
    double_click_ends = Mouse.double_click_ends

    @classmethod
    def setUpClass(cls):
        if not NATIVE:
            xh.read_only_folders()
        super().setUpClass()

    def assertOnlyInUsersFolder(self, g, expected_ini):
        self.assertEqual(sorted(p.name for p in g.folder.iterdir()), sorted(self.beside),
                         'the program\'s folder changed')
        self.assertTrue(g.users_ini().is_file(), f'no {g.users_ini()}')
        self.assertEqual(g.users_ini().read_bytes(), expected_ini.encode())
        around = g.config if NATIVE else g.users_folder.parent
        made = sorted(str(p.relative_to(around)) for p in around.rglob('*'))
        expected = [g.users_folder.name, str(g.users_ini().relative_to(around))]
        if NATIVE:
            self.assertEqual(made, expected, 'written outside the user\'s settings folder')
        else:
            self.assertTrue(set(expected) <= set(made), made)

    def test_position_kept_in_the_users_folder(self):
        # Natively with XDG_CONFIG_HOME and without; Wine has but one place.
        for config_home in (True, False) if NATIVE else (True,):
            with self.subTest('XDG_CONFIG_HOME' if config_home else '~/.config'):
                g = self.launch(installed=True, config_home=config_home)
                self.beside = [g.exe.name]
                self.assertEqual(g.position(), TOP_CENTRE)
                x, y = self.drag_face(g, (-123, 77))
                self.double_click_ends(g)
                self.assertOnlyInUsersFolder(g, ini_text(f'Top={y * 15}', f'Left={x * 15}'))
                if NATIVE:
                    self.assertEqual(g.users_folder.stat().st_mode & 0o777, 0o700)
                g.start()
                g.wait_window()
                self.assertEqual(g.position(), (x, y))
                g.close()

    def test_file_beside_is_read_until_the_users_own_exists(self):
        before = placed_at(321, 123)
        g = self.launch(before, installed=True)
        self.beside = [g.exe.name, g.ini.name]
        self.assertEqual(g.position(), (321, 123))
        x, y = self.drag_face(g, (100, 50))
        self.double_click_ends(g)
        self.assertEqual(g.ini.read_bytes(), before.encode())
        self.assertOnlyInUsersFolder(g, ini_text(f'Top={y * 15}', f'Left={x * 15}'))
        g.start()
        g.wait_window()
        self.assertEqual(g.position(), (x, y))


class MouseUnderOpenbox(Mouse):
    """The same, with a window manager that takes the moves; and the stacking."""

    window_manager = True

    def test_topmost_without_taskbar_button(self):
        g = self.launch(placed_at(565, 300))
        state = self.x.net_wm_state(g.window)
        for wanted in ('_NET_WM_STATE_ABOVE', '_NET_WM_STATE_SKIP_TASKBAR',
                       '_NET_WM_STATE_SKIP_PAGER'):
            self.assertIn(wanted, state)
        # An ordinary window opened over it afterwards stays beneath.
        wx, wy = g.position()
        other = self.x.plain_window(wx - 30, wy - 30, 210, 285, colour=(200, 40, 40),
                                    managed=True)
        self.addCleanup(self.x.destroy_window, other)
        other.raise_window()
        self.x.d.sync()
        face, cover = self.x.top_level_of(g.window).id, None

        def stacked():
            nonlocal cover
            cover = self.x.top_level_of(other).id
            order = self.x.stacking()
            return cover != other.id and order.index(face) > order.index(cover)

        self.assertTrue(xh.poll(stacked, 5), 'an ordinary window went above the face')
        self.assertEyesToward(g, (0, wy + 93))


class SingleCopy(Desktop):

    def test_second_start_ends_and_leaves_first(self):
        g = self.launch(placed_at(565, 300))
        first, where = g.window, g.position()
        second = g.start()
        deadline = time.monotonic() + 10
        while second.poll() is None and time.monotonic() < deadline:
            self.assertEqual(len(g.windows()), 1, 'a second window appeared')
            time.sleep(0.05)
        self.assertIsNotNone(second.poll(), 'the second copy is still running after 10 s')
        self.assertEqual(second.returncode, 0, f'the second copy crashed: {g.log()}')
        self.assertEqual([w.id for w in g.windows()], [first.id])
        self.assertIsNone(g.procs[0].poll(), 'the first copy ended')
        self.assertEqual(g.position(), where)
        self.assertEyesToward(g, (0, where[1] + 93))
        self.assertEyesToward(g, (SCREEN[0] - 1, where[1] + 93))


class Screenshot(Desktop):
    """A picture of the face on a desktop, for the README."""

    @unittest.skipUnless(os.environ.get('GLIMMERKIN_SCREENSHOT'), 'GLIMMERKIN_SCREENSHOT not set')
    def test_save_screenshot(self):
        background = (58, 110, 165)
        self.x.plain_window(0, 0, *SCREEN, colour=background)
        g = self.launch(placed_at(565, 400))
        wx, wy = g.position()
        pointer = (wx + 235, wy - 25)  # up and to the right, inside the picture
        self.assertEyesToward(g, pointer)
        picture = xh.crop_around(self.x, (wx, wy))
        # The cut shows the desktop around the face.
        self.assertEqual(picture.getpixel((5, 5)), background)
        self.assertEqual(picture.getpixel((picture.width // 2 - 72, picture.height // 2 - 110)),
                         background)
        left = wx + xh.WINDOW_SIZE[0] // 2 - picture.width // 2
        top = wy + xh.WINDOW_SIZE[1] // 2 - picture.height // 2
        xh.draw_pointer(picture, pointer[0] - left, pointer[1] - top)
        target = Path(os.environ['GLIMMERKIN_SCREENSHOT'])
        if not target.is_absolute():
            target = xh.ROOT / target
        target.parent.mkdir(parents=True, exist_ok=True)
        picture.save(target)


if __name__ == '__main__':
    unittest.main()
