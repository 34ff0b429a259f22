#!/usr/bin/python3
"""A KDE Plasma session's compositor: kwin_wayland with Xwayland, nested in an Xvfb of the
test's own under a session bus of its own. The pointer moves on the OUTER Xvfb, which KWin reads
as its own device (XTest inside Xwayland would move only Xwayland's idea of it); the program
loads its KWin script, whose pushes turn the pupils toward the pointer over the empty desktop,
where Xwayland alone never sees it; its end takes the script out of KWin.

Run from this folder: /usr/bin/python3 -m unittest -v test_kwin (GLIMMERKIN_EXE: the native
program)."""

import math
import os
import shutil
import signal
import subprocess
import sys
import unittest
from pathlib import Path

import dbus

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / 'tools'))
from harness.face import EYES, pupil, pupils_at, pupils_toward, WINDOW_SIZE  # noqa: E402
from harness.kwin import KWinSession, Pushes, with_kwin_script  # noqa: E402
from harness.pointer import move  # noqa: E402
from harness.displays import forget_all_of  # noqa: E402
from harness.processes import stop_session  # noqa: E402
from harness.program import native, program, ROOT  # noqa: E402
from harness.screenshots import face_on_screen, screenshot  # noqa: E402
from harness.servers import XServer  # noqa: E402
from harness.sessions import Glimmerkin  # noqa: E402
from harness.waiting import poll  # noqa: E402

FACE_PICTURE = ROOT / 'face' / 'assets' / 'face.bmp'
OUTPUT = (1024, 768)  # kwin's window on the Xvfb
SCRIPT = 'glimmerkin-pointer'


class UnderKWin(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        if not native():
            raise unittest.SkipTest('Wine keeps its windows to itself: the native program\'s lane')
        kwin = shutil.which('kwin_wayland')
        if not kwin:
            raise AssertionError('kwin_wayland is not installed (tools/install-deps test)')
        cls.x = XServer(1280, 1024, wine=False)
        tmp = cls.x.tmp
        # The installed binary carries a file capability that a container refuses to run.
        shutil.copy(kwin, tmp / 'kwin_wayland')
        runtime = tmp / 'kwin-runtime'
        runtime.mkdir(mode=0o700)
        cls.home = tmp / 'home'
        cls.home.mkdir()
        cls.err = tmp / 'glimmerkin.err'
        cls.facts = tmp / 'glimmerkin.env'
        app = tmp / 'app.sh'
        app.write_text('#!/bin/sh\n'
                       f'printf "%s\\n%s\\n" "$$" "$DBUS_SESSION_BUS_ADDRESS" > {cls.facts}.part\n'
                       f'mv {cls.facts}.part {cls.facts}\n'
                       f'exec {program()} 2> {cls.err}\n')
        app.chmod(0o755)
        env = dict(os.environ, DISPLAY=cls.x.name, XDG_RUNTIME_DIR=str(runtime), HOME=str(cls.home),
                   XDG_CONFIG_HOME=str(cls.home / 'config'))
        env.pop('WAYLAND_DISPLAY', None)
        env.pop('DBUS_SESSION_BUS_ADDRESS', None)
        cls.kwin_log = open(tmp / 'kwin.log', 'w')
        cls.session = subprocess.Popen(
            ['dbus-run-session', '--', str(tmp / 'kwin_wayland'), '--x11-display', cls.x.name, '--socket',
             'wayland-glimmerkin', '--xwayland', '--no-lockscreen', '--no-global-shortcuts', '--no-kactivities',
             str(app)],
            env=env, stdin=subprocess.DEVNULL, stdout=cls.kwin_log, stderr=subprocess.STDOUT,
            start_new_session=True)
        facts = poll(lambda: cls.facts.is_file() and cls.facts.read_text().split('\n'), 30, 0.1)
        if not facts:
            cls.tearDownClass()
            raise AssertionError('kwin started no program: ' + (tmp / 'kwin.log').read_text()[-2000:])
        cls.pid, cls.address = int(facts[0]), facts[1]
        cls.bus = dbus.bus.BusConnection(cls.address)

    @classmethod
    def tearDownClass(cls):
        if getattr(cls, 'session', None):
            forget_all_of(stop_session(cls.session))
            cls.kwin_log.close()
        cls.x.close()

    def script_loaded(self):
        scripting = self.bus.get_object('org.kde.KWin', '/Scripting')
        return bool(scripting.isScriptLoaded(SCRIPT, dbus_interface='org.kde.kwin.Scripting'))


    def test_the_eyes_follow_the_pointer_over_the_desktop_and_the_end_unloads_the_script(self):
        face = poll(lambda: face_on_screen(self.x, FACE_PICTURE), 20, 0.2)
        self.assertIsNotNone(face, 'the face is nowhere on the screen')
        # Said at the first look at the pointer, once the script runs.
        said = poll(lambda: 'the eyes follow the pointer through the compositor' in self.err.read_text(), 5)
        self.assertTrue(said, self.err.read_text())
        self.assertTrue(self.script_loaded())
        # Over the empty desktop, far from the face, each corner of kwin's output and between.
        for px, py in ((40, OUTPUT[1] - 40), (OUTPUT[0] - 40, OUTPUT[1] - 60), (OUTPUT[0] // 2, 600),
                       (30, 300)):
            move(self.x, px, py)
            expected = pupils_toward(face, (px, py))

            looking = lambda: pupils_at(screenshot(self.x, *face, *WINDOW_SIZE), expected)  # noqa: E731
            found = poll(looking, 3, 0.05)
            if not found:
                path = self.x.tmp.parent / f'glimmerkin-kwin-{os.getpid()}.png'
                screenshot(self.x).save(path)
                image = screenshot(self.x, *face, *WINDOW_SIZE)
                self.fail(f'pointer at {(px, py)}, face at {face}: pupils '
                          f'{[pupil(image, eye) for eye in EYES]}, expected {expected}; see {path}')
        os.kill(self.pid, signal.SIGTERM)
        self.assertTrue(poll(lambda: not self.script_loaded(), 5), 'the script stayed loaded in KWin')
        self.assertEqual(self.err.read_text().count('\n'), 1, self.err.read_text())


# (what, outputs, scale, X programs scale themselves): each output 640 x 480 logical pixels, side
# by side, the primary on the left.
SETUPS = (
    ('two outputs', 2, 1, False),
    ('two outputs scaled by two by the compositor', 2, 2, False),
    ('two outputs scaled by two, X programs scaling themselves', 2, 2, True),
    ('two outputs at one and a half, X programs scaling themselves', 2, 1.5, True),
)
OUTPUT_SIZE = (640, 480)


class PositionsUnderKWin(unittest.TestCase):
    """KWin tells the pointer in its logical coordinates: on every output of a desktop of
    several and at every scale the pupils turn exactly toward it, as the user sees them on the
    outputs' pixels. Where KWin scales X programs itself, the program draws at one scale and
    KWin magnifies what it drew; where they scale themselves, Xwayland has the outputs in
    device pixels and the program draws at the scale Xft.dpi tells."""

    @classmethod
    def setUpClass(cls):
        if not native():
            raise unittest.SkipTest('Wine keeps its windows to itself: the native program\'s lane')

    def test_the_pupils_point_at_the_pointer_on_every_output_at_every_scale(self):
        for what, outputs, scale, themselves in SETUPS:
            with self.subTest(what), KWinSession(outputs, scale, OUTPUT_SIZE, themselves) as kwin, \
                    with_kwin_script(Glimmerkin(kwin.x, env={'DBUS_SESSION_BUS_ADDRESS': kwin.bus_address})) as g, \
                    Pushes(kwin) as pushes:
                g.start()
                self.check_pupils(kwin, g, pushes, outputs, scale, themselves)

    def check_pupils(self, kwin, g, pushes, outputs, scale, themselves):
        window = g.wait_window()
        # Xwayland's pixels are the outputs' where X programs scale themselves, else logical ones.
        per_pixel = 1 if themselves else scale
        face = tuple(v * per_pixel for v in kwin.x.origin(window))
        # The output's pixels per program pixel: the program's own whole scale (Xft.dpi over 96,
        # a half up), or KWin's magnification of what it drew at one.
        drawn = math.floor(scale + 0.5) if themselves else scale
        size = (WINDOW_SIZE[0] * drawn, WINDOW_SIZE[1] * drawn)
        centres = [((ex + 0.5) * drawn - 0.5, (ey + 0.5) * drawn - 0.5) for ex, ey in EYES]
        width, height = (round(v * scale) for v in OUTPUT_SIZE)
        told = set()
        for k in range(outputs):
            # Far from the face, in each output's window on the outer server.
            for ox, oy in ((30, height - 30), (width * 3 // 4, 40), (width - 20, height // 2)):
                previous = pushes.latest
                move(kwin.x, k * width + ox, oy)
                # Where KWin has the pointer, as its script tells it, is where the user sees it.
                # Nested and scaled, KWin 5.27 puts a motion at offset e in a second output's
                # window at (e + the output's logical left) / scale, not e / scale + left: the
                # outer pointer alone would not say where KWin has it.
                self.assertTrue(poll(lambda: pushes.latest != previous, 3, 0.02), 'KWin told no position')
                logical, monitor = pushes.latest
                told.add(monitor)
                pointer = kwin.device(logical)
                expected = pupils_toward(face, pointer, drawn)

                def looking():
                    image = screenshot(kwin.x, *face, *size)
                    found = [pupil(image, (round(cx), round(cy)), math.ceil(6 * drawn)) for cx, cy in centres]
                    ok = all(p and math.dist(p[:2], e) <= 1.0 for p, e in zip(found, expected))
                    return found if ok else None
                if not poll(looking, 3, 0.05):
                    path = kwin.x.tmp.parent / f'glimmerkin-kwin-{os.getpid()}.png'
                    screenshot(kwin.x).save(path)
                    image = screenshot(kwin.x, *face, *size)
                    found = [pupil(image, (round(cx), round(cy)), math.ceil(6 * drawn)) for cx, cy in centres]
                    self.fail(f'KWin\'s pointer at {logical} on {monitor}, {pointer} on the outputs, face at '
                              f'{face}: pupils {found}, expected {expected}; see {path}')
        self.assertEqual(len(told), outputs, f'the pointer was not on every output: {told}')


if __name__ == '__main__':
    unittest.main()
