#!/usr/bin/python3
"""A KDE Plasma session's compositor: kwin_wayland with Xwayland, nested in an Xvfb of the
test's own under a session bus of its own. The pointer moves on the OUTER Xvfb, which KWin reads
as its own device (XTest inside Xwayland would move only Xwayland's idea of it); the program
loads its KWin script, whose pushes turn the pupils toward the pointer over the empty desktop,
where Xwayland alone never sees it; its end takes the script out of KWin.

Run from this folder: /usr/bin/python3 -m unittest -v test_kwin (GLIMMERKIN_EXE: the native
program)."""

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
from harness.pointer import move  # noqa: E402
from harness.displays import forget_all_of  # noqa: E402
from harness.processes import stop_session  # noqa: E402
from harness.program import native, program, ROOT  # noqa: E402
from harness.screenshots import face_on_screen, screenshot  # noqa: E402
from harness.servers import XServer  # noqa: E402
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
        self.assertTrue(poll(self.script_loaded, 5), 'the script never loaded in KWin')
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
        # With the script nothing is missing, and nothing is said.
        self.assertEqual(self.err.read_text(), '')


if __name__ == '__main__':
    unittest.main()
