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
import fcntl
import json
import math
import os
import pwd
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

from PIL import Image
from Xlib import X, XK, Xatom, Xutil
from Xlib.ext import xtest
from Xlib.protocol import event as xevent

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / 'tools'))
from harness import mounts, wine  # noqa: E402
from harness.face import EYE_WHITE, EYES, FOREHEAD, off_white, pupil, pupils_toward, WINDOW_NAME, WINDOW_SIZE  # noqa: E402
from harness.pointer import align, click, double_click, drag, move, press, release  # noqa: E402
from harness.processes import switches  # noqa: E402
from harness.program import native, program, ROOT  # noqa: E402
from harness.screenshots import crop_around, draw_pointer, face_on_screen, screenshot  # noqa: E402
from harness.servers import inside, XServer  # noqa: E402
from harness.sessions import Glimmerkin  # noqa: E402
from harness.waiting import poll  # noqa: E402
from harness.window_managers import switch_desktop, WINDOW_MANAGERS  # noqa: E402

SECTION = "[Tarvell's Glimmerkin]"
SCREEN = (1280, 1024)
TOP_CENTRE = (565, 0)  # (19200 // 2 - 2250 // 2) / 15
FACE_PICTURE = ROOT / 'face' / 'assets' / 'face.bmp'
FACE_ICON = ROOT / 'face' / 'assets' / 'face.ico'
NATIVE = native()
# Who runs the program where permissions matter: nobody when we are root, whom
# no permission stops, else ourselves.
ROOT_USER = os.geteuid() == 0
ORDINARY = 65534 if ROOT_USER else os.getuid()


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
        ico.size = (32, 32)  # of the sizes it holds
        expected = ico.convert('RGBA')
    wrong = []
    for i, pixel in enumerate(argb):
        r, g, b, a = expected.getpixel((i % 32, i // 32))
        want = (a << 24 | r << 16 | g << 8 | b) if a else 0
        got = pixel & 0xffffffff if pixel >> 24 else 0
        if got != want:
            wrong.append(((i % 32, i // 32), hex(got), hex(want)))
    return wrong[:limit]


class Desktop(unittest.TestCase):
    """One X server (and Wine prefix) for the class; a fresh copy of the
    program in a fresh folder for each start."""

    window_manager = False

    @classmethod
    def setUpClass(cls):
        cls.x = XServer(*SCREEN, window_manager=cls.window_manager)

    @classmethod
    def tearDownClass(cls):
        cls.x.close()

    def setUp(self):
        move(self.x, 0, SCREEN[1] - 1)  # out of the way of where the face appears

    def launch(self, ini=None, name=None, **install):
        """A started copy, ended when the test ends."""
        g = Glimmerkin(self.x, ini=ini, name=name, **install)
        self.addCleanup(g.close)
        g.start()
        g.wait_window()
        return g

    @contextlib.contextmanager
    def running(self, ini=None):
        """A started copy, ended when the block ends, failed or not."""
        with Glimmerkin(self.x, ini=ini) as g:
            g.start()
            g.wait_window(timeout=30)
            yield g

    def double_click(self, g):
        double_click(self.x, *g.to_screen(FOREHEAD))

    def raise_window_over(self, g):
        """An ordinary managed window, opened over the face and raised."""
        wx, wy = g.position()
        other = self.x.plain_window(wx - 30, wy - 30, 210, 285, colour=(200, 40, 40),
                                    managed=True)
        self.addCleanup(self.x.destroy_window, other)
        other.raise_window()
        self.x.d.sync()
        return other

    def start_second(self, g):
        """A second start, which ends at once, successfully."""
        g.start_second()
        if NATIVE:
            self.assertIn(f'another copy is already running on display {self.x.name}; '
                          'its window is brought to the front', g.log())

    def assertAbove(self, g, other, what):
        face, cover = self.x.top_level_of(g.window).id, self.x.top_level_of(other).id
        above = lambda: self.x.stacking().index(face) > self.x.stacking().index(cover)
        self.assertTrue(poll(above, 5), f'{what}: the face stays beneath')

    # --- the eyes ------------------------------------------------------


    def read_eyes(self, g):
        image = screenshot(self.x, *g.position(), *WINDOW_SIZE)
        return image, [pupil(image, eye) for eye in EYES]

    def assertEyesToward(self, g, pointer, timeout=3):
        """Moves the pointer to pointer (screen) and waits for both pupils to
        sit 3 px from their eye's centre toward it (on it: centred)."""
        move(self.x, *pointer)
        expected = pupils_toward(g.position(), pointer)

        def looking():
            image, found = self.read_eyes(g)
            ok = all(p and math.dist(p[:2], e) <= 1.0 for p, e in zip(found, expected))
            return (image, found) if ok else None

        seen = poll(looking, timeout, 0.05)
        image, found = seen or self.read_eyes(g)
        if not seen:
            path = f'/tmp/glimmerkin-eyes-{os.getpid()}-{time.monotonic_ns()}.png'
            image.save(path)
            self.fail(f'pointer at {pointer}, window at {g.position()}: pupils '
                      f'{[p and (round(p[0], 2), round(p[1], 2)) for p in found]}, '
                      f'expected about {[(round(a, 2), round(b, 2)) for a, b in expected]}; '
                      f'see {path}')
        for eye, p in zip(EYES, found):
            # A pupil of radius 3: 29 pixels when rastered as x²+y² <= 9.
            self.assertTrue(20 <= p[2] <= 45, f'pupil of eye {eye} has {p[2]} pixels')
            self.assertEqual(off_white(image, eye, p[:2]), [],
                             f'eye {eye}: white around the pupil is not {EYE_WHITE}')
        return found


class Placement(Desktop):
    """Where the face appears on start."""

    def test_first_start_is_top_centre(self):
        g = self.launch()
        self.assertEqual(g.position(), TOP_CENTRE)
        self.assertEqual(self.x.size_of(g.window), WINDOW_SIZE)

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
            # The window's rectangle on screen, but no piece of the face big enough to grab.
            ('one column on screen: brought left', ini_text('Top=0', 'Left=19185'),
             (SCREEN[0] - 150, 0)),
            ('one row on screen: brought down', ini_text('Top=-3360', 'Left=6000'), (400, 0)),
            ('a corner on screen: brought in', ini_text('Top=-3300', 'Left=19125'),
             (SCREEN[0] - 150, 0)),
            # As an editor on Linux saves it.
            ('line feeds alone', ini_text('Top=4500', 'Left=6015', newline='\n'), (401, 300)),
        ]
        for name, text, expected in cases:
            with self.subTest(name, ini=text), self.running(text) as g:
                self.assertEqual(g.position(), expected)

    @unittest.skipUnless(NATIVE, "Wine's own paths are another matter")
    def test_a_folder_named_in_no_utf8_keeps_its_own_file(self):
        folder = os.fsdecode(b'caf\xe9')
        g = self.launch(placed_at(321, 123), name=f'{folder}/{program().name}')
        self.assertEqual(g.position(), (321, 123))
        self.drag_face(g, (40, 30))
        self.double_click(g)
        g.procs[0].wait(5)
        self.assertEqual(g.procs[0].returncode, 0, g.log())
        self.assertEqual(g.ini.read_bytes(), ini_text('Top=2295', 'Left=5415').encode())
        # Nothing went to a folder of another name.
        self.assertEqual(sorted(os.fsencode(p.name) for p in g.folder.iterdir() if p.is_dir()),
                         [b'caf\xe9'])

    def drag_face(self, g, delta):
        before = g.position()
        drag(self.x, g.to_screen(FOREHEAD), delta)
        expected = (before[0] + delta[0], before[1] + delta[1])
        self.assertTrue(poll(lambda: g.position() == expected and g.wait_still(), 5),
                        f'dragged by {delta} from {before}: now at {g.position()}')

    def test_renamed_program_reads_file_of_its_new_name(self):
        # The program's file name without its extension names the file.
        name = 'Tarvell' + program().suffix
        g = self.launch(placed_at(321, 123), name=name)
        self.assertEqual(g.ini.name, 'Tarvell.ini')
        self.assertEqual(g.position(), (321, 123))


class Face(Desktop):
    """The cut-out, the eyes and what the window tells the window manager."""

    def test_cut_to_the_picture(self):
        g = self.launch(placed_at(565, 300))
        rects = self.x.bounding_rectangles(g.window)
        self.assertIsNotNone(rects, 'the window has no bounding shape')
        w, h = WINDOW_SIZE
        for corner in ((0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1)):
            self.assertFalse(inside(rects, corner), f'corner {corner} is not cut away')
        for point in EYES + (FOREHEAD,):
            self.assertTrue(inside(rects, point), f'{point} is cut away')
        # The cut follows the photograph's black surround, not just some round shape.
        picture = Image.open(FACE_PICTURE).convert('RGB')
        wrong = [(x, y) for y in range(h) for x in range(w)
                 if (picture.getpixel((x, y)) != (0, 0, 0)) != inside(rects, (x, y))]
        self.assertEqual(len(wrong), 0, f'shape and picture differ at {wrong[:10]}...')

    def test_outline_is_a_head_not_a_box(self):
        # Where the photograph leaves the frame the cut must curve as a head does, not run
        # straight along the window's edge.
        picture = Image.open(FACE_PICTURE).convert('RGB')
        w, h = picture.size
        face = [[picture.getpixel((x, y)) != (0, 0, 0) for x in range(w)] for y in range(h)]
        rows = [y for y in range(h) if any(face[y])]
        columns = [x for x in range(w) if any(face[y][x] for y in range(h))]
        self.assertLessEqual(sum(face[rows[0]]), 12, 'the top of the head is cut flat')
        for x in (columns[0], columns[-1]):
            run = sum(face[y][x] for y in range(h))
            self.assertLessEqual(run, 30, f'column {x} is a straight edge of {run} px')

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
        w, h = WINDOW_SIZE
        face, image, wrong = picture.load(), None, None

        def as_expected():
            nonlocal image, wrong
            image = screenshot(self.x, *g.position(), w, h)
            seen, wrong = image.load(), []
            for y in range(h):
                for x in range(w):
                    if any(math.dist((x, y), eye) <= 8 for eye in EYES):
                        continue  # the drawn eyes
                    expected = background if face[x, y] == (0, 0, 0) else face[x, y]
                    if seen[x, y] != expected:
                        wrong.append((x, y))
            return not wrong

        poll(as_expected, 3)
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
        # Wine names the class after the exe.
        name = 'glimmerkin' if NATIVE else 'glimmerkin.exe'
        cases = [
            ('WM_NAME', w.get_wm_name(), WINDOW_NAME),
            ('WM_CLASS', tuple(c.lower() for c in w.get_wm_class() or ()), (name, name)),
            ('_MOTIF_WM_HINTS decorations', decorations, 0),
            ('_NET_WM_ICON 32x32, as face.ico', icon_mismatch(self.x.icons(w).get((32, 32))), []),
        ]
        if NATIVE:
            cardinal = lambda atom: list(w.get_full_property(self.x.atom(atom), X.AnyPropertyType)
                                         .value)
            types = w.get_full_property(self.x.atom('_NET_WM_WINDOW_TYPE'), X.AnyPropertyType)
            wanted_state = {'_NET_WM_STATE_ABOVE', '_NET_WM_STATE_SKIP_TASKBAR',
                            '_NET_WM_STATE_SKIP_PAGER', '_NET_WM_STATE_STICKY'}
            cases += [
                # Set before mapping, where a window manager looks for them.
                ('_NET_WM_STATE', self.x.net_wm_state(w) & wanted_state, wanted_state),
                ('_NET_WM_WINDOW_TYPE', [self.x.atom_name(a) for a in types.value],
                 ['_NET_WM_WINDOW_TYPE_UTILITY']),
                ('_NET_WM_DESKTOP: all', cardinal('_NET_WM_DESKTOP'), [0xFFFFFFFF]),
                ('_NET_WM_USER_TIME: never used', cardinal('_NET_WM_USER_TIME'), [0]),
                ('WM_HINTS input', w.get_wm_hints().input, 0),
            ]
        else:
            # A window that never activates Wine keeps from the window manager: unframed,
            # without a taskbar button and on every workspace without asking.
            cases.append(('override-redirect', w.get_attributes().override_redirect, 1))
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
        w, h = WINDOW_SIZE
        for corner in ((0, 0), (w - 1, h - 1)):
            with self.subTest(corner=corner):
                click(self.x, wx + corner[0], wy + corner[1])
                event = self.x.next_event(below, (X.ButtonPress,), 3)
                self.assertIsNotNone(event, f'no press beneath corner {corner}')
                self.assertEqual((event.root_x, event.root_y), (wx + corner[0], wy + corner[1]))
        # And the face itself keeps its own presses.
        self.x.drop_events()
        click(self.x, *g.to_screen(FOREHEAD))
        self.assertIsNone(self.x.next_event(below, (X.ButtonPress,), 1),
                          'a press on the face went through it')
        self.assertEqual(g.position(), (wx, wy))

    def test_pupils_follow_the_pointer(self):
        g = self.launch(placed_at(565, 400))
        wx, wy = g.position()
        left, right = [(wx + x, wy + y) for x, y in EYES]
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
                  else wine.app_data(self.x.prefix) / "Tarvell's Glimmerkin")
        return sorted(str(p) for p in folder.rglob('*')) if folder.exists() else []

    def double_click_ends(self, g):
        """Double-clicks the face; it must end, as planned."""
        self.double_click(g)
        try:
            g.procs[-1].wait(5)
        except Exception:
            self.fail('still running 5 s after the double-click')
        self.assertEqual(g.procs[-1].returncode, 0, g.log())

    def drag_face(self, g, delta):
        before = g.position()
        drag(self.x, g.to_screen(FOREHEAD), delta)
        expected = (before[0] + delta[0], before[1] + delta[1])
        moved = poll(lambda: math.dist(g.position(), expected) <= 2 and g.wait_still(), 5)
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
                drag(self.x, g.to_screen(FOREHEAD), delta, button=button)
                time.sleep(0.3)
                self.assertEqual(g.position(), (400, 300))
        self.assertTrue(g.running(), 'the program ended')

    def test_double_click_saves_and_ends_then_next_start_restores(self):
        g = self.launch()
        x, y = self.drag_face(g, (-123, 77))
        self.double_click(g)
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

    def cost(self, pid, seconds):
        """The program's CPU seconds and wake-ups a second over the next `seconds`."""
        def cpu():
            return int(Path(f'/proc/{pid}/schedstat').read_text().split()[0]) / 1e9
        before, woken = cpu(), switches(pid)
        time.sleep(seconds)
        return cpu() - before, (switches(pid) - woken) / seconds

    def press_and_move_quickly(self, g):
        """The left button down on the forehead, then motions 2 ms apart for half a second."""
        x0, y0 = g.to_screen(FOREHEAD)
        move(self.x, x0, y0)
        time.sleep(0.1)
        press(self.x)
        self.addCleanup(release, self.x)
        for i in range(250):
            move(self.x, x0 + i % 50, y0 + (i // 50) * 4)
            time.sleep(0.002)

    # A rest wakes about twice a second and costs a few milliseconds; a spin costs the second.
    MOST_CPU, MOST_WAKEUPS = 0.15, 10

    def test_a_drag_held_still_costs_what_a_rest_costs(self):
        if not NATIVE:
            self.skipTest('Wine drags the window itself')
        g = self.launch(placed_at(400, 300))
        self.press_and_move_quickly(g)
        time.sleep(0.3)
        cpu, wakeups = self.cost(g.procs[-1].pid, 1.5)
        release(self.x)
        self.assertLessEqual(cpu, self.MOST_CPU, 'the held drag spins')
        self.assertLessEqual(wakeups, self.MOST_WAKEUPS, 'the held drag polls')
        self.assertTrue(g.running(), g.log())

    def test_the_face_unmapped_and_mapped_again_during_a_drag_goes_back_to_rest(self):
        if not NATIVE:
            self.skipTest('Wine drags the window itself')
        g = self.launch(placed_at(400, 300))
        self.press_and_move_quickly(g)
        window = g.window
        window.unmap()
        self.x.d.sync()
        window.map()
        self.x.d.sync()
        self.assertTrue(poll(lambda: window.get_attributes().map_state == X.IsViewable, 5),
                        'the face did not come back')
        time.sleep(0.3)
        held = self.cost(g.procs[-1].pid, 1.0)
        release(self.x)
        time.sleep(0.3)
        released = self.cost(g.procs[-1].pid, 1.0)
        for when, (cpu, wakeups) in (('with the button held', held), ('after the release', released)):
            with self.subTest(when):
                self.assertLessEqual(cpu, self.MOST_CPU, 'the program spins')
                self.assertLessEqual(wakeups, self.MOST_WAKEUPS, 'the program polls')
        self.assertTrue(g.running(), g.log())
        # The next drag moves the face from where it is.
        g.wait_still()
        self.drag_face(g, (60, 45))


class InstalledCopy(Desktop):
    """An installed copy keeps the position in the user's own folder, and so does a
    copy in a folder its user cannot write (/usr/bin, C:\\Program Files): natively run
    by an ordinary user, in Wine from a read-only folder."""

    drag_face = Mouse.drag_face
    double_click_ends = Mouse.double_click_ends

    @classmethod
    def setUpClass(cls):
        if not NATIVE:
            try:
                mounts.read_only_folders()
            except mounts.NoMountNamespace as e:
                raise unittest.SkipTest(f'root cannot be given a read-only folder here: {e.strerror}')
        super().setUpClass()

    def assertOnlyInUsersFolder(self, g, expected_ini):
        self.assertEqual(sorted(p.name for p in g.exe.parent.iterdir()), sorted(self.beside),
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

    def test_an_installed_copy_keeps_it_per_user_though_it_may_write_beside_itself(self):
        # Marked as its installers mark it, in a folder of the user's (root's, when the tests
        # run as root: as for /usr/bin/glimmerkin started by root).
        g = self.launch(marked=True)
        self.beside = [p.name for p in (g.exe, g.marker) if p.parent == g.exe.parent]
        x, y = self.drag_face(g, (-123, 77))
        self.double_click_ends(g)
        self.assertOnlyInUsersFolder(g, ini_text(f'Top={y * 15}', f'Left={x * 15}'))
        g.start()
        g.wait_window()
        self.assertEqual(g.position(), (x, y))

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
        if NATIVE:
            state = self.x.net_wm_state(g.window)
            for wanted in ('_NET_WM_STATE_ABOVE', '_NET_WM_STATE_SKIP_TASKBAR',
                           '_NET_WM_STATE_SKIP_PAGER'):
                self.assertIn(wanted, state)
        else:
            # Wine keeps it from openbox: nothing there to show in a taskbar.
            self.assertTrue(g.window.get_attributes().override_redirect)
        # An ordinary window opened over it afterwards stays beneath.
        other = self.raise_window_over(g)
        face, cover = self.x.top_level_of(g.window).id, None

        def stacked():
            nonlocal cover
            cover = self.x.top_level_of(other).id
            order = self.x.stacking()
            return cover != other.id and order.index(face) > order.index(cover)

        self.assertTrue(poll(stacked, 5), 'an ordinary window went above the face')
        self.assertEyesToward(g, (0, g.position()[1] + 93))


class UnderATopPanel(Desktop):
    """A panel at the top of the screen, as GNOME's bar or xfce4-panel: the first start puts the
    face below it, a stored place stays where it was stored."""

    window_manager = True
    PANEL = 40

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        x = cls.x
        panel = x.plain_window(0, 0, SCREEN[0], cls.PANEL, colour=(30, 30, 30), managed=True)
        panel.unmap()
        x.d.sync()
        panel.change_property(x.atom('_NET_WM_WINDOW_TYPE'), Xatom.ATOM, 32, [x.atom('_NET_WM_WINDOW_TYPE_DOCK')])
        # left, right, top, bottom, then the start and end of each: the top edge, all along it.
        panel.change_property(x.atom('_NET_WM_STRUT_PARTIAL'), Xatom.CARDINAL, 32,
                              [0, 0, cls.PANEL, 0, 0, 0, 0, 0, 0, SCREEN[0] - 1, 0, 0])
        panel.change_property(x.atom('_NET_WM_STRUT'), Xatom.CARDINAL, 32, [0, 0, cls.PANEL, 0])
        panel.map()
        x.d.sync()

        def work_area_top():
            area = x.root.get_full_property(x.atom('_NET_WORKAREA'), Xatom.CARDINAL)
            return area.value[1] if area and len(area.value) >= 4 else None

        if not poll(lambda: work_area_top() == cls.PANEL, 10):
            raise RuntimeError(f'the window manager keeps no room for the panel: {work_area_top()}')

    def test_first_start_is_the_top_centre_below_the_panel(self):
        g = self.launch()
        self.assertEqual(g.position(), (TOP_CENTRE[0], self.PANEL))

    def test_a_stored_place_under_the_panel_stays(self):
        # The top 32 pixels of the face are under the panel, but it can still be grabbed.
        g = self.launch(placed_at(565, 8))
        self.assertEqual(g.position(), (565, 8))


class UnderWindowManager(Desktop):
    """At home under a window manager a user runs: where it is put, unframed, in front, never
    taking the keyboard, on every workspace, its eyes going on while it is dragged. One class
    per window manager below; each runs on its own display."""

    window_manager = None

    @classmethod
    def setUpClass(cls):
        if cls.window_manager is None:
            raise unittest.SkipTest('the window managers\' own classes run these')
        super().setUpClass()

    def save_by_double_click(self, g):
        self.double_click(g)
        g.procs[-1].wait(10)
        self.assertEqual(g.procs[-1].returncode, 0, g.log())

    def typing_window(self):
        """A managed window that has the keyboard, as an editor someone types in."""
        w = self.x.plain_window(700, 500, 300, 200, colour=(30, 160, 60), managed=True,
                                events=X.FocusChangeMask)
        w.set_wm_hints(flags=Xutil.InputHint, input=1)
        self.addCleanup(self.x.destroy_window, w)
        click(self.x, *self.x.origin(w))
        if not poll(lambda: self.x.focus() == w.id, 2):
            w.set_input_focus(X.RevertToParent, X.CurrentTime)
            self.x.d.sync()
        self.assertTrue(poll(lambda: self.x.focus() == w.id, 3), 'the typing window got no focus')
        return w

    def assertUnframed(self, g):
        frame = self.x.top_level_of(g.window)
        geometry = frame.get_geometry()
        self.assertEqual((self.x.origin(frame), geometry.width, geometry.height,
                          geometry.border_width), (g.position(), *WINDOW_SIZE, 0),
                         'the window manager framed the face')

    def assertShown(self, g, what):
        """The face's own pixels on the screen, at its forehead."""
        picture = Image.open(FACE_PICTURE).convert('RGB')
        expected = picture.getpixel(FOREHEAD)
        shown = lambda: screenshot(self.x, *g.to_screen(FOREHEAD), 1, 1).getpixel((0, 0))
        self.assertTrue(poll(lambda: shown() == expected, 3),
                        f'{what}: the screen shows {shown()} at the forehead, not {expected}')

    def test_first_start_and_restore_exactly_placed(self):
        g = self.launch()
        self.assertEqual(g.wait_still(), TOP_CENTRE)
        self.assertUnframed(g)
        g.close()
        # Near the top edge, where some put a window elsewhere; saved and restored unchanged.
        g = self.launch(placed_at(321, 7))
        self.assertEqual(g.wait_still(), (321, 7))
        self.assertUnframed(g)
        self.save_by_double_click(g)
        self.assertEqual(g.ini.read_bytes(), placed_at(321, 7).encode())
        g.start()
        g.wait_window()
        self.assertEqual(g.wait_still(), (321, 7))

    def test_in_front_of_a_window_raised_over_it(self):
        if not NATIVE and self.window_manager == 'xfwm4':
            self.skipTest('xfwm4 stacks what it raises over windows it does not manage, as Wine '
                          'leaves the face (see the README)')
        g = self.launch(placed_at(565, 300))
        self.raise_window_over(g)
        time.sleep(0.3)
        self.assertShown(g, 'a window raised over the face')
        self.assertUnframed(g)

    def test_keyboard_stays_with_the_typing_window(self):
        typing = self.typing_window()
        g = self.launch(placed_at(300, 200))
        time.sleep(0.5)
        self.assertEqual(self.x.focus(), typing.id, 'the face took the keyboard when it started')
        click(self.x, *g.to_screen(FOREHEAD))
        time.sleep(0.5)
        self.assertEqual(self.x.focus(), typing.id, 'a click on the face took the keyboard')
        drag(self.x, g.to_screen(FOREHEAD), (80, 40))
        time.sleep(0.5)
        self.assertEqual(self.x.focus(), typing.id, 'a drag of the face took the keyboard')
        self.assertEqual(g.wait_still(), (380, 240))

    def test_on_every_workspace(self):
        g = self.launch(placed_at(400, 300))
        # An ordinary window stays behind on the first workspace, which shows the switch.
        behind = self.x.plain_window(40, 600, 200, 150, managed=True)
        self.addCleanup(self.x.destroy_window, behind)
        self.addCleanup(switch_desktop, self.x, 0)
        for desktop in (1, 0):
            self.assertTrue(switch_desktop(self.x, desktop), f'no switch to workspace {desktop}')
            self.assertTrue(poll(lambda: (behind.get_attributes().map_state == X.IsViewable)
                                    == (desktop == 0), 3), f'workspace {desktop} not shown')
            self.assertEqual(g.window.get_attributes().map_state, X.IsViewable,
                             f'the face is gone on workspace {desktop}')
            self.assertShown(g, f'on workspace {desktop}')
            self.assertEqual(g.position(), (400, 300))

    def test_eyes_go_on_while_dragged(self):
        g = self.launch(placed_at(400, 300))
        start = g.to_screen(FOREHEAD)
        move(self.x, *start)
        time.sleep(0.1)
        press(self.x)
        try:
            for i in range(1, 11):
                move(self.x, start[0] - 6 * i, start[1] + 4 * i)
                time.sleep(0.03)
            # Some window managers take the first step of the pointer to start the move.
            moved = poll(lambda: math.dist(g.position(), (340, 340)) <= 10 and g.wait_still(), 3)
            self.assertTrue(moved, f'the drag left the face at {g.position()}')
            # Covered and uncovered, the eyes show only once a tick draws them again.
            pointer = (start[0] - 60, start[1] + 40)
            wx, wy = g.position()
            cover = self.x.plain_window(wx + 30, wy + 75, 95, 40, colour=(240, 120, 0),
                                        lowest=False)
            time.sleep(0.2)
            self.x.destroy_window(cover)
            expected = pupils_toward(g.position(), pointer)

            def drawn():
                image, found = self.read_eyes(g)
                return all(p and math.dist(p[:2], e) <= 1.0
                           and not off_white(image, eye, p[:2])
                           for p, e, eye in zip(found, expected, EYES))

            self.assertTrue(poll(drawn, 1.5), 'no eyes drawn while the face is held: '
                                                 f'pupils {self.read_eyes(g)[1]}')
        finally:
            release(self.x)

    # Window managers that take neither request to raise the face (activating it would take
    # the keyboard), and one under which no window covers it.
    KEEP_THEIR_STACKING = {
        'awesome': 'awesome takes neither a restack request nor a configure request to raise the face',
        'fluxbox': 'fluxbox takes neither a restack request nor a configure request to raise the face',
        'i3': 'i3 keeps the floating face above every tiled window',
    }

    def test_a_second_start_brings_it_above_another_window_kept_in_front(self):
        if not NATIVE:
            self.skipTest('Wine keeps the face from the window manager, above all that it manages')
        if self.window_manager in self.KEEP_THEIR_STACKING:
            self.skipTest(self.KEEP_THEIR_STACKING[self.window_manager])
        g = self.launch(placed_at(565, 300))
        cover = self.x.plain_window(540, 270, 210, 285, colour=(200, 40, 40), managed=True)
        self.addCleanup(self.x.destroy_window, cover)
        # Asked of the window manager as a mapped window asks: 1 adds the state.
        self.x.root.send_event(
            xevent.ClientMessage(window=cover, client_type=self.x.atom('_NET_WM_STATE'),
                                 data=(32, [1, self.x.atom('_NET_WM_STATE_ABOVE'), 0, 1, 0])),
            event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.x.d.sync()
        face = self.x.top_level_of(g.window).id
        covered = lambda: self.x.stacking().index(face) < self.x.stacking().index(self.x.top_level_of(cover).id)
        self.assertTrue(poll(covered, 5), 'the window manager put the face above the window mapped after it')
        self.start_second(g)
        self.assertAbove(g, cover, 'covered by a window kept in front')
        self.assertEqual(g.wait_still(), (565, 300), 'a face in reach moved')


for _name in WINDOW_MANAGERS:
    globals()[f'Under{_name.capitalize()}'] = type(
        f'Under{_name.capitalize()}', (UnderWindowManager,), {'window_manager': _name})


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

    def test_a_second_start_brings_the_first_face_to_the_front_and_into_reach(self):
        g = self.launch(placed_at(565, 300))
        stored = g.ini.read_bytes(), g.ini.stat().st_mtime_ns
        # Covered by a window that another client keeps above all it manages.
        cover = self.x.plain_window(540, 270, 210, 285, colour=(200, 40, 40), lowest=False)
        self.addCleanup(self.x.destroy_window, cover)
        self.assertLess(self.x.stacking().index(self.x.top_level_of(g.window).id), self.x.stacking().index(cover.id))
        self.start_second(g)
        self.assertAbove(g, cover, 'covered')
        self.assertEqual(g.wait_still(), (565, 300), 'a face in reach moved')
        # Moved off every monitor by another client, once the first placing is over. Wine keeps
        # the place it gave the window, and puts it back there.
        time.sleep(1)
        g.window.configure(x=5000, y=300)
        self.x.d.sync()
        self.assertTrue(poll(lambda: g.position() == (5000, 300), 5), g.position())
        self.start_second(g)
        expected = (SCREEN[0] - WINDOW_SIZE[0], 300) if NATIVE else (565, 300)
        self.assertTrue(poll(lambda: g.position() == expected, 5),
                        f'the face is at {g.position()}, not {expected}')
        self.assertEyesToward(g, (0, 393))
        self.assertEqual((g.ini.read_bytes(), g.ini.stat().st_mtime_ns), stored, 'the settings file changed')

    @unittest.skipUnless(NATIVE, 'Windows keeps its own session: the environment names no folder there')
    def test_one_copy_whatever_the_environment_says(self):
        places = Path(tempfile.mkdtemp(prefix=f'glimmerkin-{os.getpid()}-'))
        self.addCleanup(lambda: subprocess_rm(places))
        for name in ('runtime', 'other-runtime', 'tmp'):
            (places / name).mkdir(mode=0o700)
        g = Glimmerkin(self.x)
        self.addCleanup(g.close)
        g.start(env={'XDG_RUNTIME_DIR': str(places / 'runtime')})
        g.wait_window()
        for name, env in [
                ('without XDG_RUNTIME_DIR', {'XDG_RUNTIME_DIR': None}),
                ('without it, another TMPDIR', {'XDG_RUNTIME_DIR': None, 'TMPDIR': str(places / 'tmp')}),
                ('another runtime folder', {'XDG_RUNTIME_DIR': str(places / 'other-runtime')}),
                ('no folder named at all', {'XDG_RUNTIME_DIR': None, 'TMPDIR': None, 'HOME': None})]:
            with self.subTest(name):
                second = g.start(env=env)
                second.wait(10)
                self.assertEqual(second.returncode, 0, g.log())
                self.assertEqual(len(g.windows()), 1, 'a second face appeared')
                self.assertIsNone(g.procs[0].poll(), 'the first copy ended')
        self.assertEqual(g.log().count(f'another copy is already running on display {self.x.name}'), 4,
                         g.log())

    @unittest.skipUnless(NATIVE and ROOT_USER, 'another user is made only by root; '
                         'the Windows program keeps one copy to each login session')
    def test_another_users_copy_runs_beside(self):
        g = self.launch(placed_at(100, 300))
        theirs = Glimmerkin(self.x, ini=placed_at(700, 300))
        self.addCleanup(theirs.close)
        os.chown(theirs.folder, ORDINARY, ORDINARY)
        os.chown(theirs.ini, ORDINARY, ORDINARY)
        theirs.start(ordinary_user=True)
        theirs.wait_window()
        self.assertTrue(g.running() and theirs.running(), g.log() + theirs.log())

    @unittest.skipUnless(NATIVE, 'the Windows program keeps one copy to a session by its own means')
    def test_a_copy_whose_claim_another_client_takes_or_destroys_ends_and_says_so(self):
        def take(claim, owner):
            taker = self.x.plain_window(0, 0, 1, 1)
            taker.set_selection_owner(claim, X.CurrentTime)
            return taker

        def destroy(claim, owner):
            owner.destroy()

        for name, act, status, said in [
                ('taken', take, 0, 'another program took over as the copy running on display {}; this one ends'),
                ('its window destroyed', destroy, 1,
                 'another client destroyed the window that keeps a second copy from starting on display {}')]:
            with self.subTest(name):
                g = self.launch(placed_at(300, 300))
                claim = self.x.atom(f'_{g.exe.stem.upper()}_U{os.getuid()}')
                owner = self.x.d.get_selection_owner(claim)
                self.assertNotEqual(owner, X.NONE, 'the running copy holds no claim on the server')
                self.assertEqual(owner.get_full_property(self.x.atom('_NET_WM_PID'), Xatom.CARDINAL).value[0],
                                 g.procs[0].pid, 'the claim names another process')
                taker = act(claim, owner)
                if taker:
                    self.addCleanup(self.x.destroy_window, taker)
                self.x.d.sync()
                g.procs[0].wait(10)
                if taker:
                    self.x.destroy_window(taker)
                self.assertEqual(g.procs[0].returncode, status, g.log())
                self.assertEqual(g.log(), f'glimmerkin: {said.format(self.x.name)}')
                self.assertEqual(g.ini.read_bytes(), placed_at(300, 300).encode(), 'the settings file changed')
                g.close()


@unittest.skipUnless(NATIVE, 'the Windows program shows nothing and says nothing, by design')
class StartUp(Desktop):
    """Starts under hostile conditions, as an ordinary user where permissions
    matter: what cannot go on says on stderr where and why and fails; what
    can, starts and says nothing."""

    def places(self):
        """A runtime folder and a temporary folder of the ordinary user's own,
        fresh for one start, and the environment that names them."""
        base = Path(tempfile.mkdtemp(prefix=f'glimmerkin-{os.getpid()}-'))
        self.addCleanup(lambda: subprocess_rm(base))
        base.chmod(0o755)
        runtime, tmp = base / 'runtime', base / 'tmp'
        runtime.mkdir(mode=0o700)
        tmp.mkdir(mode=0o755)
        for path in (runtime, tmp):
            os.chown(path, ORDINARY, ORDINARY)
        return base, runtime, tmp, {'XDG_RUNTIME_DIR': str(runtime), 'TMPDIR': str(tmp)}

    def program(self, ini=None):
        g = Glimmerkin(self.x, ini=ini)
        self.addCleanup(g.close)
        os.chown(g.folder, ORDINARY, ORDINARY)
        return g

    def lock_name(self, name='GLIMMERKIN'):
        return f'forms-instance-{name}-{self.x.name}.lock'

    def test_a_start_that_cannot_go_on_says_why_and_fails(self):
        nowhere = unused_display()
        cases = [
            # name, the setting, what stderr says
            ('no display', {'DISPLAY': None}, 'cannot open the X display: DISPLAY is not set'),
            ('a display without a server', {'DISPLAY': f':{nowhere}'}, f'cannot open the X display :{nowhere}'),
        ]
        for name, setting, said in cases:
            with self.subTest(name):
                base, runtime, tmp, env = self.places()
                g = self.program()
                proc = g.start(env=dict(env, **setting), ordinary_user=True)
                proc.wait(20)
                self.assertEqual(proc.returncode, 1, g.log())
                self.assertEqual(g.windows(), [])
                self.assertIn(said, g.log())

    def test_what_others_put_in_the_runtime_and_temporary_folders_has_no_say(self):
        """One copy runs whatever the folders hold: it keeps nothing there, and
        follows nothing that another user put there."""
        fallback = f'glimmerkin-{ORDINARY}'

        def others_folder(base, runtime, tmp):
            (tmp / fallback).mkdir(mode=0o700)  # ours, as root
            return {'XDG_RUNTIME_DIR': None}

        def linked_folder(base, runtime, tmp):
            (tmp / 'elsewhere').mkdir(mode=0o700)
            os.chown(tmp / 'elsewhere', ORDINARY, ORDINARY)
            (tmp / fallback).symlink_to(tmp / 'elsewhere')
            return {'XDG_RUNTIME_DIR': None}

        def open_folder(base, runtime, tmp):
            (tmp / fallback).mkdir()
            os.chown(tmp / fallback, ORDINARY, ORDINARY)
            (tmp / fallback).chmod(0o777)
            return {'XDG_RUNTIME_DIR': None}

        def linked_lock(base, runtime, tmp):
            os.symlink(base / 'elsewhere.lock', runtime / self.lock_name())
            return {}

        def missing(base, runtime, tmp):
            return {'XDG_RUNTIME_DIR': str(base / 'gone')}

        def not_writable(base, runtime, tmp):
            runtime.chmod(0o500)
            return {}

        def others_lock_in_an_open_folder(base, runtime, tmp):
            # Someone who may write there holds a lock of the program's name.
            runtime.chmod(0o777)
            holder = open(runtime / self.lock_name(), 'w')
            self.addCleanup(holder.close)
            fcntl.flock(holder, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return {}

        cases = [('the fallback folder a link', linked_folder),
                 ('the fallback folder writable by all', open_folder),
                 ('the lock a link', linked_lock), ('the runtime folder missing', missing),
                 ('the runtime folder not writable', not_writable),
                 ("the runtime folder open to others, with another's lock", others_lock_in_an_open_folder)]
        if ROOT_USER:
            cases.append(("the fallback folder another user's", others_folder))
        for name, setting in cases:
            with self.subTest(name):
                base, runtime, tmp, env = self.places()
                env = dict(env, **setting(base, runtime, tmp))
                before = sorted(str(p.relative_to(base)) for p in base.rglob('*'))
                g = self.program()
                try:
                    g.start(env=env, ordinary_user=True)
                    g.wait_window()
                    self.assertEqual(g.position(), TOP_CENTRE)
                    self.assertEqual(g.log(), '', 'a start that went well says nothing')
                    after = sorted(str(p.relative_to(base)) for p in base.rglob('*'))
                    self.assertEqual(after, before, 'the start left something in the folders')
                finally:
                    g.close()

    def test_one_copy_per_display_not_per_user(self):
        base, runtime, tmp, env = self.places()
        with XServer(*SCREEN) as other:
            first = self.program()
            first.start(env=env, ordinary_user=True)
            first.wait_window()
            # The same user and runtime folder, another X server.
            second = Glimmerkin(other)
            self.addCleanup(second.close)
            os.chown(second.folder, ORDINARY, ORDINARY)
            second.start(env=env, ordinary_user=True)
            second.wait_window()
            self.assertTrue(first.running() and second.running())
            # Another screen of the first server is still the first server.
            third = self.program()
            proc = third.start(env=dict(env, DISPLAY=self.x.name + '.0'), ordinary_user=True)
            proc.wait(10)
            self.assertEqual(proc.returncode, 0, third.log())
            self.assertIn('another copy is already running on display', third.log())

    def test_a_server_that_goes_away_ends_the_program_and_says_so(self):
        base, runtime, tmp, env = self.places()
        other = XServer(*SCREEN)
        self.addCleanup(other.close)
        g = Glimmerkin(other)
        self.addCleanup(g.close)
        os.chown(g.folder, ORDINARY, ORDINARY)
        proc = g.start(env=env, ordinary_user=True)
        g.wait_window()
        other.xvfb.kill()
        other.xvfb.wait(10)
        # Not left polling a dead connection for good.
        proc.wait(10)
        self.assertEqual(proc.returncode, 1, g.log())
        self.assertIn(f'lost the connection to the X display {other.name}', g.log())

    def test_a_display_that_never_answers_holds_no_lock_and_is_given_up(self):
        number, silent = silent_display()
        self.addCleanup(silent.close)
        base, runtime, tmp, env = self.places()
        g = self.program()
        started = time.monotonic()
        waiting = g.start(env=dict(env, DISPLAY=f':{number}'), ordinary_user=True)
        time.sleep(1)
        self.assertIsNone(waiting.poll(), 'it did not wait for the server at all: ' + g.log())
        other = self.program()
        other.start(env=env, ordinary_user=True)
        other.wait_window()
        waiting.wait(20)
        self.assertEqual(waiting.returncode, 1)
        self.assertLess(time.monotonic() - started, 15)
        self.assertIn(f'the X display :{number} does not answer', g.log())

    def test_a_display_that_refuses_the_connection_is_named_so(self):
        number, refusing = silent_display()
        self.addCleanup(refusing.close)

        def refuse():
            with contextlib.suppress(OSError):
                client, _ = refusing.accept()
                with client:
                    client.recv(4096)  # the setup request
                    reason = b'No protocol specified\n'
                    words = (len(reason) + 3) // 4
                    client.sendall(struct.pack('<BBHHH', 0, len(reason), 11, 0, words)
                                   + reason.ljust(4 * words, b'\0'))

        server = threading.Thread(target=refuse, daemon=True)
        server.start()
        base, runtime, tmp, env = self.places()
        g = self.program()
        proc = g.start(env=dict(env, DISPLAY=f':{number}'), ordinary_user=True)
        proc.wait(20)
        server.join(5)
        self.assertEqual(proc.returncode, 1, g.log())
        self.assertIn(f'cannot open the X display :{number}: the server refused the connection', g.log())

    def cannot_keep(self, name, g, base, env):
        """Makes the position impossible to keep; what stderr will give as why, and the file."""
        if name in ('a read-only folder', 'a folder that cannot be made'):
            # The position then goes to the user's own folder: make that one impossible too, to
            # its owner as well, who is the user when the tests do not run as root.
            g.folder.chmod(0o555)
            if name == 'a read-only folder':
                config = base / 'config'
                config.mkdir(mode=0o555)
                unmade, why = config / 'glimmerkin', 'Permission denied'
            else:
                config = Path('/proc/self/nope')
                unmade, why = config, 'No such file or directory'
            env['XDG_CONFIG_HOME'] = str(config)
            return f'cannot make the folder {unmade}: {why}', config / 'glimmerkin' / g.ini.name
        if name == 'a read-only file':
            # Written back as "4500" and "6000": a change to make.
            g.ini.write_bytes(ini_text('Top=4500.0', 'Left=6000.0').encode())
            os.chown(g.ini, ORDINARY, ORDINARY)
            g.ini.chmod(0o444)
            return 'Permission denied', g.ini
        os.mkfifo(g.ini)
        return 'not a regular file', g.ini

    def test_a_position_that_cannot_be_kept_ends_the_program_and_says_where(self):
        """In one line, on stderr alone: with no session bus, or one that takes the connection and
        never answers, which holds the end briefly (sd-bus alone would wait 25 s)."""
        for name, bus in (('a read-only folder', 'none'), ('a folder that cannot be made', 'silent'),
                          ('a read-only file', 'silent'), ('a FIFO', 'none')):
            with self.subTest(name):
                base, runtime, tmp, env = self.places()
                env['DBUS_SESSION_BUS_ADDRESS'] = f'unix:path={base}/bus'
                if bus == 'silent':
                    silent = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                    self.addCleanup(silent.close)
                    silent.bind(str(base / 'bus'))
                    (base / 'bus').chmod(0o777)
                    silent.listen(5)
                g = self.program()
                reason, target = self.cannot_keep(name, g, base, env)
                before = g.ini.read_bytes() if g.ini.is_file() else None
                g.start(env=env, ordinary_user=True)
                g.wait_window(timeout=20)
                self.double_click(g)
                try:
                    g.procs[0].wait(5)
                except Exception:
                    self.fail('still running 5 s after the double-click: ' + g.log())
                self.assertEqual(g.procs[0].returncode, 1, g.log())
                self.assertEqual(g.log(), f'{g.exe.name}: cannot write {target}: {reason}')
                self.assertEqual(g.ini.read_bytes() if g.ini.is_file() else None, before)
                g.folder.chmod(0o755)

    def test_a_position_that_cannot_be_kept_is_shown_as_a_desktop_notification(self):
        base, runtime, tmp, env = self.places()
        (base / 'bus.conf').write_text(
            '<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"\n'
            ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
            f'<busconfig><type>session</type><listen>unix:path={base}/bus</listen>'
            '<auth>EXTERNAL</auth><policy context="default"><allow user="*"/>'
            '<allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/>'
            '</policy></busconfig>\n')
        bus = subprocess.Popen(['dbus-daemon', f'--config-file={base}/bus.conf', '--nofork',
                                '--print-address=1'], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               text=True)
        self.addCleanup(bus.wait, 10)
        self.addCleanup(bus.terminate)
        address = bus.stdout.readline().strip()
        self.assertTrue(address, 'no dbus-daemon started')
        server = subprocess.Popen([sys.executable, str(Path(__file__).parent / 'notification_server.py')],
                                  env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address),
                                  stdout=subprocess.PIPE, text=True)
        self.addCleanup(server.wait, 10)
        self.addCleanup(server.terminate)
        self.assertEqual(server.stdout.readline().strip(), 'ready')
        env['DBUS_SESSION_BUS_ADDRESS'] = address
        # A portable copy has no icon that a theme would know; an installed copy names its own.
        for name, icon in (('a read-only folder', ''), ('a folder that cannot be made', 'glimmerkin')):
            with self.subTest(name):
                g = Glimmerkin(self.x, marked=bool(icon))
                self.addCleanup(g.close)
                os.chown(g.folder, ORDINARY, ORDINARY)
                reason, target = self.cannot_keep(name, g, base, env)
                g.start(env=env, ordinary_user=True)
                g.wait_window(timeout=20)
                self.double_click(g)
                g.procs[0].wait(5)
                self.assertEqual(g.procs[0].returncode, 1, g.log())
                line = f'cannot write {target}: {reason}'
                self.assertEqual(g.log(), f'{g.exe.name}: {line}')
                self.assertTrue(select.select([server.stdout], [], [], 5)[0], 'no notification came')
                said = json.loads(server.stdout.readline())
                self.assertEqual(said, {'app_name': "Tarvell's Glimmerkin", 'replaces_id': 0, 'app_icon': icon,
                                        'summary': "The face's place could not be saved", 'body': line,
                                        'actions': [], 'expire_timeout': -1})
                g.folder.chmod(0o755)
        server.terminate()
        self.assertEqual(server.stdout.read(), '', 'shown more than once')

    @unittest.skipUnless(ROOT_USER, 'the other user is made only by root')
    def test_another_users_link_in_a_shared_folder_is_neither_read_nor_written_through(self):
        """A folder that others may write, as /tmp: another user plants the
        settings file, or the user's settings folder, as a link to a file or a
        folder of the user's own."""
        planter = throwaway_user()

        def planted_file(g, base, env):
            # A portable copy in the shared folder: its settings file beside it.
            g.folder.chmod(0o1777)
            os.symlink(base / 'victim' / 'glimmerkin.ini', g.ini)
            os.lchown(g.ini, planter, planter)
            return g.ini, g.ini

        def planted_folder(g, base, env):
            # A copy that may not write beside itself keeps the user's settings folder in a
            # shared XDG_CONFIG_HOME.
            g.folder.chmod(0o555)
            shared = base / 'shared'
            shared.mkdir()
            shared.chmod(0o1777)
            env['XDG_CONFIG_HOME'] = str(shared)
            folder = shared / 'glimmerkin'
            os.symlink(base / 'victim', folder)
            os.lchown(folder, planter, planter)
            return folder / 'glimmerkin.ini', folder

        for name, plant in [('the settings file', planted_file), ('the settings folder', planted_folder)]:
            with self.subTest(name):
                base, runtime, tmp, env = self.places()
                victim = base / 'victim'
                victim.mkdir(mode=0o755)
                os.chown(victim, ORDINARY, ORDINARY)
                (victim / 'glimmerkin.ini').write_bytes(placed_at(321, 123).encode())
                os.chown(victim / 'glimmerkin.ini', ORDINARY, ORDINARY)
                g = self.program()
                ini, link = plant(g, base, env)
                g.start(env=env, ordinary_user=True)
                g.wait_window(timeout=20)
                self.assertEqual(g.position(), TOP_CENTRE, 'the planted file was read')
                self.double_click(g)
                g.procs[0].wait(5)
                self.assertEqual(g.procs[0].returncode, 1, g.log())
                self.assertIn(f"cannot write {ini}: will not write through another user's link, {link} "
                              f"(user {planter}'s, in a folder that others may write)", g.log())
                self.assertEqual(len(g.log().splitlines()), 1, g.log())
                self.assertEqual((victim / 'glimmerkin.ini').read_bytes(), placed_at(321, 123).encode())
                self.assertEqual(sorted(os.listdir(victim)), ['glimmerkin.ini'])
                self.assertTrue(link.is_symlink())
                g.folder.chmod(0o755)

    def test_a_program_path_too_long_to_read_starts_at_top_centre_and_says_so(self):
        g = Glimmerkin(self.x)
        self.addCleanup(g.close)
        # Deeper than PATH_MAX: only relative steps reach it.
        deep = os.open(g.folder, os.O_RDONLY)
        for _ in range(25):
            os.mkdir('d' * 200, dir_fd=deep)
            step = os.open('d' * 200, os.O_RDONLY, dir_fd=deep)
            os.close(deep)
            deep = step
        self.addCleanup(os.close, deep)
        copy = os.open('glimmerkin', os.O_WRONLY | os.O_CREAT, 0o755, dir_fd=deep)
        os.write(copy, g.exe.read_bytes())
        os.close(copy)
        ini = placed_at(321, 123).encode()
        beside = os.open('glimmerkin.ini', os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=deep)
        os.write(beside, ini)
        os.close(beside)
        proc = g.start(exe='./glimmerkin', preexec=lambda: os.fchdir(deep))
        g.wait_window()
        self.assertEqual(g.position(), TOP_CENTRE)
        self.assertIn("cannot read the program's own path", g.log())
        self.assertIn('its position cannot be kept', g.log())
        self.double_click(g)
        proc.wait(5)
        self.assertEqual(proc.returncode, 1, g.log())
        with open(os.open('glimmerkin.ini', os.O_RDONLY, dir_fd=deep), 'rb') as f:
            self.assertEqual(f.read(), ini)
        self.assertEqual(sorted(os.listdir(deep)), ['glimmerkin', 'glimmerkin.ini'])


@unittest.skipIf(NATIVE, 'natively a desktop notification says it: StartUp')
class FailureShown(Desktop):
    """The Windows build, which has no stderr to say anything on, shows a position that cannot
    be kept in a message box."""

    def message_box(self):
        for w in self.x.windows():
            with contextlib.suppress(Exception):
                if (w.get_wm_name() == "Tarvell's Glimmerkin"
                        and w.get_attributes().map_state == X.IsViewable):
                    return w
        return None

    def test_a_position_that_cannot_be_kept_is_shown_until_the_box_is_closed(self):
        g = Glimmerkin(self.x)
        self.addCleanup(g.close)
        g.ini.mkdir()  # a folder where the file should be: no write can make it a file
        # Wine's trace of message boxes gives their text, which no X window holds.
        g.start(env={'WINEDEBUG': '+msgbox'})
        g.wait_window()
        self.double_click(g)
        box = poll(self.message_box, 10, 0.1)
        self.assertIsNotNone(box, 'no message box; output: ' + g.log())
        # Wine draws the box's text in its own window with no X window of its own to read.
        stacking = self.x.stacking()
        self.assertGreater(stacking.index(self.x.top_level_of(box).id),
                           stacking.index(self.x.top_level_of(g.window).id), 'the box is under the face')
        time.sleep(1)
        self.assertTrue(g.running(), 'it ended without waiting for the box to be closed')
        self.x.d.set_input_focus(box, X.RevertToParent, X.CurrentTime)
        self.x.d.sync()
        hand = self.x.screen_display
        return_key = hand.keysym_to_keycode(XK.XK_Return)
        for event in (X.KeyPress, X.KeyRelease):
            xtest.fake_input(hand, event, return_key)
        hand.sync()
        try:
            g.procs[0].wait(10)
        except Exception:
            self.fail('still running 10 s after the box was closed: ' + g.log())
        self.assertEqual(g.procs[0].returncode, 0, g.log())
        self.assertTrue(g.ini.is_dir())
        trace = (g.folder.parent / f'{g.folder.name}-logs' / 'run0.log').read_text(errors='replace')
        windows_path = 'Z:' + str(g.ini).replace('/', '\\\\')  # as Wine's trace escapes it
        shown = [line for line in trace.splitlines() if 'MSGBOX_OnInit' in line]
        self.assertEqual(len(shown), 1, trace[-2000:])
        self.assertTrue(shown[0].endswith(f'L"cannot write {windows_path}: Access denied"'), shown[0])


def x_socket_answers(number):
    """Whether anything listens where Xlib looks for display :number."""
    for address in (f'\0/tmp/.X11-unix/X{number}', f'/tmp/.X11-unix/X{number}'):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
            try:
                probe.connect(address)
                return True
            except OSError:
                pass
    return False


def unused_display():
    return next(n for n in range(4711, 4911) if not x_socket_answers(n))


def silent_display():
    """A display number whose "server" takes connections and never answers,
    and the socket that does it."""
    for number in range(4711, 4911):
        silent = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            silent.bind(f'\0/tmp/.X11-unix/X{number}')  # where Xlib looks first
        except OSError:
            silent.close()
            continue
        if os.path.exists(f'/tmp/.X11-unix/X{number}'):
            silent.close()
            continue
        silent.listen(5)
        return number, silent
    raise RuntimeError('no display number free for a silent server')


def throwaway_user():
    """A user id that no account has: the owner of what "another user" plants."""
    return next(uid for uid in range(4711, 65000) if not _has_account(uid))


def _has_account(uid):
    try:
        pwd.getpwuid(uid)
        return True
    except KeyError:
        return False


def subprocess_rm(path):
    """Removes a folder that an ordinary user's program may have made read-only."""
    for folder, _, _ in os.walk(path):
        with contextlib.suppress(OSError):
            os.chmod(folder, 0o755)
    shutil.rmtree(path, ignore_errors=True)


def forehead(corner):
    """The face's forehead on the screen, the face's top-left corner at corner."""
    return corner[0] + FOREHEAD[0], corner[1] + FOREHEAD[1]


class UnderWeston(Desktop):
    """A Wayland session: Weston with Xwayland, nested in the Xvfb so that a real pointer moves
    (Xwayland sees it only over X windows). What test_wayland's lanes do not check: the face
    takes no keyboard, and it ends when the compositor does. Where it is shown is read off the
    screen."""

    window_manager = 'weston'
    OTHER = (200, 40, 40)

    @classmethod
    def setUpClass(cls):
        if not NATIVE:
            raise unittest.SkipTest('Wine keeps its windows to itself: the native program\'s lane')
        super().setUpClass()


    def shown_at(self, g, timeout=10):
        found = poll(lambda: face_on_screen(self.x, FACE_PICTURE), timeout, 0.2)
        self.assertIsNotNone(found, f'the face is nowhere on the screen; {g.log()}')
        return found

    def launch_shown(self, ini=None):
        # Weston draws its output once the pointer is on it; the last test's face may be on the
        # screen until it does.
        move(self.x, SCREEN[0] - 10, SCREEN[1] - 10)
        self.assertTrue(poll(lambda: face_on_screen(self.x, FACE_PICTURE) is None, 5, 0.2),
                        f'a face closed before is still shown at {face_on_screen(self.x, FACE_PICTURE)}')
        g = self.launch(ini)
        move(self.x, SCREEN[0] - 20, SCREEN[1] - 20)
        align(self.x)
        return g, self.shown_at(g)

    def glide_to(self, x, y):
        """The pointer moved there in small steps from where it is, as a hand moves it: Weston
        nested in an X server follows a jump only in part."""
        reply = self.x.screen_root.query_pointer()
        x0, y0 = reply.root_x, reply.root_y
        for step in range(1, 21):
            move(self.x, x0 + (x - x0) * step / 20, y0 + (y - y0) * step / 20)
            time.sleep(0.02)
        time.sleep(0.3)

    def bring_forward_over(self, origin):
        """An ordinary window round the face, clicked beside it as a user brings one forward
        (Weston raises the window it activates); it takes the keyboard."""
        wx, wy = origin
        other = self.x.plain_window(wx - 30, wy - 30, 210, 285, colour=self.OTHER, managed=True)
        other.set_wm_hints(flags=Xutil.InputHint, input=1)
        self.addCleanup(self.x.destroy_window, other)
        beside = (wx - 12, wy + 100)
        shown = lambda: screenshot(self.x, *beside, 1, 1).getpixel((0, 0))
        self.assertTrue(poll(lambda: shown() == self.OTHER, 5),
                        f'the other window is not round the face at {origin}')
        self.glide_to(*beside)
        click(self.x, *beside)
        self.assertTrue(poll(lambda: self.x.focus() == other.id, 3),
                        'the other window got no focus')
        return other

    def test_shows_in_front_without_the_keyboard_and_says_what_will_not_work(self):
        g, origin = self.launch_shown(placed_at(300, 200))
        self.assertEqual(origin, (300, 200), 'not shown at its stored place')
        self.assertIn('Wayland session', g.log())
        self.assertIn('X11 session gives the whole program', g.log())
        self.assertTrue(g.running(), g.log())
        other = self.bring_forward_over(origin)
        time.sleep(0.5)
        self.assertEqual(self.shown_at(g, timeout=3), origin,
                         'a window brought forward covered the face')
        self.glide_to(*forehead(origin))
        click(self.x, *forehead(origin))
        time.sleep(0.5)
        self.assertEqual(self.x.focus(), other.id, 'a click on the face took the keyboard')

    def test_ends_when_the_compositor_ends(self):
        # A compositor of its own, as this one is ended.
        own = XServer(*SCREEN, window_manager=self.window_manager)
        self.addCleanup(own.close)
        self.x = own
        self.addCleanup(delattr, self, 'x')
        g, _ = self.launch_shown()
        own.wm.end()
        self.assertIsNotNone(poll(lambda: not g.running(), 10), 'it outlived the compositor')
        self.assertEqual(g.procs[-1].wait(), 1)
        self.assertIn('lost the connection to the X display', g.log())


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
        picture = crop_around(self.x, (wx, wy))
        # The cut shows the desktop around the face.
        self.assertEqual(picture.getpixel((5, 5)), background)
        self.assertEqual(picture.getpixel((picture.width // 2 - 72, picture.height // 2 - 110)),
                         background)
        left = wx + WINDOW_SIZE[0] // 2 - picture.width // 2
        top = wy + WINDOW_SIZE[1] // 2 - picture.height // 2
        draw_pointer(picture, pointer[0] - left, pointer[1] - top)
        target = Path(os.environ['GLIMMERKIN_SCREENSHOT'])
        if not target.is_absolute():
            target = ROOT / target
        target.parent.mkdir(parents=True, exist_ok=True)
        picture.save(target)


if __name__ == '__main__':
    unittest.main()
