#!/usr/bin/python3
"""The program under the Wayland compositors of Debian's desktops, each nested in an Xvfb of the
lane's own (tools/harness/compositors.py): sway (as an ordinary user: it refuses root), weston,
mutter, gnome-shell with the program's extension and kwin with the program's script. The pointer
moves through XTest on the OUTER Xvfb, which the compositor reads as its own device (XTest inside
Xwayland would move only Xwayland's idea of it); what the face looks like, where and above what,
is read off the outer Xvfb's pixels, which are the compositor's output. One compositor per class;
the same checks for each, with what only KWin's and GNOME Shell's pointer give where they give it.

Run from this folder: /usr/bin/python3 -m unittest -v test_wayland (GLIMMERKIN_EXE: the native
program; GLIMMERKIN_WAYLAND_WINDOW: the tests' own Wayland window, solid_window.c)."""

import math
import os
import shutil
import signal
import sys
import time
import unittest
from pathlib import Path

from PIL import Image, ImageChops
from Xlib import X, Xatom, Xutil, XK
from Xlib.ext import xtest

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / 'tools'))
from harness.compositors import Compositor, EXTENSION_UUID  # noqa: E402
from harness.face import EYES, FOREHEAD, pupil, pupils_toward, WINDOW_SIZE  # noqa: E402
from harness.pointer import align, click, double_click, move, press, release  # noqa: E402
from harness.program import native, program, ROOT  # noqa: E402
from harness.screenshots import face_on_screen, screenshot  # noqa: E402
from harness.sessions import Glimmerkin  # noqa: E402
from harness.waiting import poll  # noqa: E402

SECTION = "[Tarvell's Glimmerkin]"
FACE_PICTURE = ROOT / 'face' / 'assets' / 'face.bmp'
X11_COLOUR = (200, 40, 40)
WAYLAND_COLOUR = (40, 160, 70)
RING = 20  # px round the face's box where a frame or a shadow would show
CORNER = 12  # the cut-away squares in the face's corners
NOTICE_FROM_XWAYLAND = (
    'a Wayland session: the eyes follow the pointer only while it is over an X window, as this compositor '
    'tells no program where it is elsewhere; under KDE Plasma and GNOME Shell they follow it everywhere, '
    'and an X11 session gives the whole program')
NOTICE_EXTENSION_OFF = (
    'a Wayland session: the eyes follow the pointer only while it is over an X window until the '
    "program's GNOME Shell extension is enabled (gnome-extensions enable glimmerkin@tarvell.net); "
    'an X11 session gives the whole program')


def placed_at(x, y):
    return f'{SECTION}\r\nTop={y * 15}\r\nLeft={x * 15}\r\n'


def forehead(corner):
    return corner[0] + FOREHEAD[0], corner[1] + FOREHEAD[1]


def outline():
    """The face's cut-away pixels: the photograph's black surround, (x, y) in the window."""
    picture = Image.open(FACE_PICTURE).convert('RGB')
    w, h = WINDOW_SIZE
    return {(x, y) for y in range(h) for x in range(w) if picture.getpixel((x, y)) == (0, 0, 0)}


def rect_of(image, colour):
    """The box (x, y, width, height) of the pixels of colour in image; None when none."""
    solid = Image.new('RGB', image.size, colour)
    box = ImageChops.difference(image, solid).convert('L').point(lambda v: 255 if v == 0 else 0).getbbox()
    return (box[0], box[1], box[2] - box[0], box[3] - box[1]) if box else None


class WaylandChecks:
    """What each compositor's lane checks; a subclass names its compositor and the notice it
    expects."""

    compositor = None
    realigns = False  # the compositor's pointer drifts from the outer one: see pointer.align
    notice = NOTICE_FROM_XWAYLAND

    @classmethod
    def setUpClass(cls):
        if not native():
            raise unittest.SkipTest('Wine keeps its windows to itself: the native program\'s lane')
        cls.comp = Compositor(cls.compositor)
        cls.x = cls.comp.x
        cls.output = cls.comp.output
        try:
            cls.settle()
        except BaseException:
            cls.comp.close()
            raise

    @classmethod
    def settle(cls):
        """What the desktop needs before it shows an ordinary one."""

    @classmethod
    def tearDownClass(cls):
        cls.comp.close()

    def setUp(self):
        self.glide_to(self.output[0] - 10, self.output[1] - 10)
        self.assertTrue(poll(lambda: face_on_screen(self.x, FACE_PICTURE) is None, 5, 0.2),
                        f'a face closed before is still shown at {face_on_screen(self.x, FACE_PICTURE)}')

    # --- the program ---------------------------------------------------

    def launch(self, ini=None):
        """A copy started as a user of this desktop starts it, once its face shows."""
        g = Glimmerkin(self.x, ini=ini, env=self.comp.program_env())
        self.addCleanup(g.close)
        script = Path(program()).parent / 'glimmerkin-pointer.js'
        if script.is_file():
            shutil.copy(script, g.folder)  # found beside the program, as the build leaves it
        if self.comp.user:
            for path in (g.folder, g.exe, *g.folder.iterdir()):
                os.chown(path, *self.comp.user)
        self.start(g)
        return g, self.shown_at(g)

    def start(self, g, at_rest=False):
        """Starts a copy; then, unless at_rest, the pointer moves away from it as a user's hand
        would: after a face that took a click has gone, Weston draws a new one only then."""
        g.start(ordinary_user=bool(self.comp.user))
        if not at_rest:
            poll(lambda: g.windows() or not g.running(), 30, 0.1)
            self.glide_to(self.output[0] - 20, self.output[1] - 20)
        g.wait_window()

    def shown_at(self, g, timeout=10):
        found = poll(lambda: face_on_screen(self.x, FACE_PICTURE), timeout, 0.2)
        self.assertIsNotNone(found, f'the face is nowhere on the screen; {g.log()}')
        return found

    def stays_at(self, g, place, what):
        time.sleep(0.5)
        self.assertEqual(face_on_screen(self.x, FACE_PICTURE), place, f'{what}; {g.log()}')

    def double_click_ends(self, g, place):
        self.glide_to(*forehead(place))
        double_click(self.x, *forehead(place))
        try:
            g.procs[-1].wait(5)
        except Exception:
            self.fail('still running 5 s after the double-click')
        self.assertEqual(g.procs[-1].returncode, 0, g.log())

    def work_area(self):
        prop = self.x.root.get_full_property(self.x.atom('_NET_WORKAREA'), Xatom.CARDINAL)
        return tuple(prop.value[:4]) if prop and len(prop.value) >= 4 else (0, 0, *self.output)

    # --- the pointer -----------------------------------------------------

    def glide_to(self, x, y, held=False):
        """The pointer moved there in small steps from where it is, as a hand moves it: a
        compositor nested in an X server may follow a jump only in part."""
        reply = self.x.screen_root.query_pointer()
        x0, y0 = reply.root_x, reply.root_y
        for step in range(1, 21):
            move(self.x, x0 + (x - x0) * step / 20, y0 + (y - y0) * step / 20)
            time.sleep(0.02)
        if self.realigns and not held:
            align(self.x)
        time.sleep(0.1)

    def assertLooksAt(self, g, place, pointer, what):
        self.glide_to(*pointer)
        expected = pupils_toward(place, pointer)

        def pupils():
            image = screenshot(self.x, *place, *WINDOW_SIZE)
            return [pupil(image, eye) for eye in EYES]

        looking = lambda: all(p and math.dist(p[:2], e) <= 1.0 for p, e in zip(pupils(), expected))  # noqa: E731
        if not poll(looking, 3, 0.05):
            self.fail(f'{what}: pointer at {pointer}, face at {place}: pupils {pupils()}, expected '
                      f'{expected}; {g.log()}')

    # --- other windows ---------------------------------------------------

    def x11_window(self, width, height):
        """An ordinary X11 window of a fixed size, where the compositor puts it."""
        d = self.x.d
        cmap = d.screen().default_colormap
        pixel = cmap.alloc_color(*(c * 257 for c in X11_COLOUR)).pixel
        w = self.x.root.create_window(0, 0, width, height, 0, d.screen().root_depth, X.InputOutput,
                                      X.CopyFromParent, background_pixel=pixel)
        w.set_wm_name('lane window')
        w.set_wm_hints(flags=Xutil.InputHint, input=1)
        # Of one size: a tiling compositor floats it.
        w.set_wm_normal_hints(flags=Xutil.PMinSize | Xutil.PMaxSize, min_width=width, min_height=height,
                              max_width=width, max_height=height)
        w.map()
        d.sync()
        self.addCleanup(lambda: (w.destroy(), d.sync()))
        self.x11 = w
        return self.shown_rect(X11_COLOUR, width, height, 'the X11 window')

    def wayland_window(self, width, height):
        proc = self.comp.window(width, height, WAYLAND_COLOUR)
        self.addCleanup(self.comp.close_window, proc)
        return self.shown_rect(WAYLAND_COLOUR, width, height, 'the Wayland window')

    def shown_rect(self, colour, width, height, what):
        rect = poll(lambda: (lambda r: r if r and r[2:] == (width, height) else None)(
            rect_of(screenshot(self.x), colour)), 10, 0.2)
        self.assertIsNotNone(rect, f'{what} of {width}x{height} is not shown whole: '
                             f'{rect_of(screenshot(self.x), colour)}')
        return rect

    def centred_in(self, rect):
        x, y, w, h = rect
        return x + (w - WINDOW_SIZE[0]) // 2, y + (h - WINDOW_SIZE[1]) // 2

    def clear_of(self, face, rect):
        """Points in the window's rect, clear of the face wherever the compositor put it."""
        x, y, w, h = rect
        points = [(x + px, y + py) for px, py in ((20, 20), (w - 20, h - 20), (w // 2, h // 2),
                                                  (w - 20, 20), (20, h - 20))]
        clear = [p for p in points if not (face[0] - 5 <= p[0] < face[0] + WINDOW_SIZE[0] + 5
                                           and face[1] - 5 <= p[1] < face[1] + WINDOW_SIZE[1] + 5)]
        self.assertGreaterEqual(len(clear), 2, f'the face at {face} covers the window at {rect}')
        return clear[:3]

    def activate(self, rect, face):
        """A click in the window beside the face, as a user brings it forward."""
        x, y, w, h = rect
        beside = (x + 15, face[1] + 100)
        self.glide_to(*beside)
        click(self.x, *beside)
        time.sleep(0.3)
        self.glide_to(self.output[0] - 10, self.output[1] - 10)

    # --- the checks ------------------------------------------------------

    def test_the_notice_says_what_this_desktop_gives(self):
        g, _ = self.launch()
        if self.notice:
            said = poll(lambda: self.notice in g.log(), 5)
            self.assertTrue(said, f'the notice for this desktop is not said: {g.log()}')
            self.assertEqual(len(g.log().strip().splitlines()), 1, f'more than the notice: {g.log()}')
        else:
            time.sleep(1)  # past the first look at the pointer
            self.assertEqual(g.log(), '', 'said where nothing is missing')

    def test_first_place_is_the_top_centre(self):
        g, shown = self.launch()
        left, top, width, _ = self.work_area()
        expected = (left + (width * 15 // 2 - 2250 // 2) // 15, top)
        self.assertEqual(shown, expected, f'not at the top centre of the work area {self.work_area()}')

    def test_no_frame_and_the_corners_show_an_x11_window_beneath(self):
        self.assertNoFrameAndCornersShow(self.x11_window(420, 420), X11_COLOUR)

    def test_no_frame_and_the_corners_show_a_wayland_window_beneath(self):
        self.assertNoFrameAndCornersShow(self.wayland_window(420, 420), WAYLAND_COLOUR)

    def assertNoFrameAndCornersShow(self, rect, colour):
        place = self.centred_in(rect)
        fx, fy = place[0] - RING, place[1] - RING
        box = (WINDOW_SIZE[0] + 2 * RING, WINDOW_SIZE[1] + 2 * RING)
        before = screenshot(self.x, fx, fy, *box)
        g, shown = self.launch(placed_at(*place))
        self.assertEqual(shown, place, 'not shown at its stored place')
        time.sleep(0.5)  # an opening animation ends
        after = screenshot(self.x, fx, fy, *box)
        w, h = WINDOW_SIZE
        ring = [(x, y) for y in range(box[1]) for x in range(box[0])
                if not (RING <= x < RING + w and RING <= y < RING + h)]
        changed = [p for p in ring if after.getpixel(p) != before.getpixel(p)]
        cut = outline()
        corners = [(x, y) for x0 in (0, w - CORNER) for y0 in (0, h - CORNER)
                   for x in range(x0, x0 + CORNER) for y in range(y0, y0 + CORNER) if (x, y) in cut]
        hidden = [p for p in corners if after.getpixel((RING + p[0], RING + p[1])) != colour]
        # Both said when both are wrong.
        faults = []
        if changed:
            faults.append(f'{len(changed)} of {len(ring)} px round the face changed (a frame or a shadow), '
                          f'e.g. {changed[:3]}: {[after.getpixel(p) for p in changed[:3]]}')
        if hidden:
            faults.append(f'{len(hidden)} of the {len(corners)} px of the cut-away corners do not show the '
                          f'window beneath, e.g. {hidden[:3]}: '
                          f'{[after.getpixel((RING + x, RING + y)) for x, y in hidden[:3]]}')
        if faults:
            self.fail('; '.join(faults))

    def test_above_an_x11_window_raised_over_it(self):
        rect = self.x11_window(420, 420)
        g, shown = self.launch(placed_at(*self.centred_in(rect)))
        self.activate(rect, shown)
        self.stays_at(g, shown, 'an X11 window brought forward covered the face')
        self.assertEqual(self.x.focus(), self.x11.id, 'the click did not bring the X11 window forward')

    def test_above_a_wayland_window_raised_over_it(self):
        rect = self.wayland_window(420, 420)
        g, shown = self.launch(placed_at(*self.centred_in(rect)))
        self.activate(rect, shown)
        self.stays_at(g, shown, 'a Wayland window brought forward covered the face')

    def test_the_eyes_follow_the_pointer_over_the_face_and_an_x11_window(self):
        rect = self.x11_window(240, 200)
        g, shown = self.launch(placed_at(10, self.output[1] - WINDOW_SIZE[1] - 10))
        for x, y in ((8, 93), (142, 93), (75, 200)):
            self.assertLooksAt(g, shown, (shown[0] + x, shown[1] + y), 'over the face')
        for point in self.clear_of(shown, rect):
            self.assertLooksAt(g, shown, point, 'over an X11 window')

    def test_a_left_drag_moves_it_and_a_double_click_then_keeps_the_place_and_ends(self):
        start = (self.output[0] // 2, self.output[1] // 2 - 150)
        g, shown = self.launch(placed_at(*start))
        grip = forehead(shown)
        delta = (-200, 180)
        self.glide_to(*grip)
        press(self.x)
        try:
            time.sleep(0.2)
            self.glide_to(grip[0] + delta[0], grip[1] + delta[1], held=True)
        finally:
            release(self.x)
        expected = (shown[0] + delta[0], shown[1] + delta[1])
        moved = poll(lambda: (lambda s: s if s and math.dist(s, expected) <= 2 else None)(
            face_on_screen(self.x, FACE_PICTURE)), 3, 0.1)
        self.assertIsNotNone(moved, f'dragged by {delta} from {shown}: shown at '
                             f'{face_on_screen(self.x, FACE_PICTURE)}')
        self.double_click_ends(g, moved)
        self.assertEqual(g.ini.read_bytes(), placed_at(*moved).encode(),
                         'the place kept is not where it was shown')

    def test_a_start_after_a_double_click_shows_at_the_kept_place(self):
        place = (self.output[0] // 2 - 200, self.output[1] // 2 - 100)
        g, shown = self.launch(placed_at(*place))
        g.ini.unlink()
        self.double_click_ends(g, shown)
        self.assertEqual(g.ini.read_bytes(), placed_at(*shown).encode(),
                         'the place kept is not where it was shown')
        self.glide_to(self.output[0] - 10, self.output[1] - 10)
        self.assertTrue(poll(lambda: face_on_screen(self.x, FACE_PICTURE) is None, 5, 0.2),
                        'the face that ended is still shown')
        # Started again with the pointer at rest, as after a double-click it is.
        self.start(g, at_rest=True)
        self.assertEqual((self.shown_at(g), shown), (place, place),
                         '(restarted, first) not at the place stored')

    def test_a_second_start_ends_and_leaves_the_first(self):
        g, shown = self.launch()
        g.start_second(ordinary_user=bool(self.comp.user))
        self.assertIn(f'another copy is already running on display {self.x.name}', g.log())
        self.stays_at(g, shown, 'the first face went')


class PointerFromTheCompositor:
    """Checks for a desktop that gives its pointer to the program everywhere, where nothing is
    missing and nothing is said."""

    notice = None

    def pointer_given(self):
        """Whether the compositor's script or extension runs."""
        raise NotImplementedError

    def test_the_eyes_follow_the_pointer_over_a_wayland_window_and_the_empty_desktop(self):
        rect = self.wayland_window(240, 200)
        g, shown = self.launch(placed_at(10, self.output[1] - WINDOW_SIZE[1] - 10))
        self.assertTrue(poll(self.pointer_given, 5), 'the compositor gives the program no pointer')
        for point in self.clear_of(shown, rect):
            self.assertLooksAt(g, shown, point, 'over a Wayland window')
        width, height = self.output
        covered = (rect, (shown[0] - 5, shown[1] - 5, WINDOW_SIZE[0] + 10, WINDOW_SIZE[1] + 10))
        desktop = [p for p in ((width - 40, height - 40), (width - 40, 60), (width // 2, height - 40),
                               (40, 60), (width // 2, 60), (width - 40, height // 2))
                   if not any(x <= p[0] < x + w and y <= p[1] < y + h for x, y, w, h in covered)]
        self.assertGreaterEqual(len(desktop), 3, f'the windows {covered} leave no desktop')
        for point in desktop:
            self.assertLooksAt(g, shown, point, 'over the empty desktop')


class UnderSway(WaylandChecks, unittest.TestCase):
    compositor = 'sway'


class UnderWeston(WaylandChecks, unittest.TestCase):
    compositor = 'weston'
    realigns = True

    # Weston 10's own: once an override-redirect window that took a click has gone, it shows no
    # override-redirect window mapped after it, of any client, until its pointer moves; managed
    # windows it shows. Neither an expose, a raise, a move, a map anew, a warp nor the input
    # focus asked by the client makes it draw one.
    @unittest.expectedFailure
    def test_a_start_after_a_double_click_shows_at_the_kept_place(self):
        super().test_a_start_after_a_double_click_shows_at_the_kept_place()


class UnderMutter(WaylandChecks, unittest.TestCase):
    compositor = 'mutter'


class UnderGnomeShell(PointerFromTheCompositor, WaylandChecks, unittest.TestCase):
    compositor = 'gnome-shell'

    @classmethod
    def setUpClass(cls):
        if native() and os.geteuid() != 0:
            # The shell's system bus needs a mount namespace; an ordinary user gets one only
            # inside a user namespace, and the session bus started there never answers this
            # process outside it (no reply to its Hello).
            raise unittest.SkipTest('the GNOME Shell lane runs as root, which CI is')
        super().setUpClass()

    @classmethod
    def settle(cls):
        # The shell starts in its overview: out of it, onto the empty desktop.
        click(cls.x, cls.output[0] // 2, cls.output[1] // 2)
        d = cls.x.screen_display
        code = d.keysym_to_keycode(XK.string_to_keysym('Escape'))
        xtest.fake_input(d, X.KeyPress, code)
        xtest.fake_input(d, X.KeyRelease, code)
        d.sync()
        time.sleep(1)

    def test_with_the_extension_off_the_notice_names_the_command_that_enables_it(self):
        extensions = self.comp.bus().get_object('org.gnome.Shell', '/org/gnome/Shell')
        switch = lambda on: (extensions.EnableExtension if on else extensions.DisableExtension)(  # noqa: E731
            EXTENSION_UUID, dbus_interface='org.gnome.Shell.Extensions')
        switch(False)
        self.addCleanup(lambda: (switch(True), poll(self.comp.extension_enabled, 10)))
        self.assertTrue(poll(lambda: not self.comp.extension_enabled(), 10), 'the extension stays on')
        g, _ = self.launch()
        self.assertTrue(poll(lambda: NOTICE_EXTENSION_OFF in g.log(), 5), g.log())

    def pointer_given(self):
        return self.comp.extension_enabled()

    def test_the_end_says_nothing(self):
        g, _ = self.launch()
        g.procs[0].terminate()
        g.procs[0].wait(5)
        self.assertEqual(g.log(), '')


class UnderKWin(PointerFromTheCompositor, WaylandChecks, unittest.TestCase):
    compositor = 'kwin'

    def pointer_given(self):
        return self.comp.script_loaded()

    def test_the_end_takes_the_script_out_of_kwin_and_says_nothing(self):
        g, _ = self.launch()
        self.assertTrue(poll(self.comp.script_loaded, 5), 'the script never loaded in KWin')
        os.kill(g.procs[0].pid, signal.SIGTERM)
        self.assertTrue(poll(lambda: not self.comp.script_loaded(), 5), 'the script stayed loaded in KWin')
        g.procs[0].wait(5)
        self.assertEqual(g.log(), '')


if __name__ == '__main__':
    unittest.main()
