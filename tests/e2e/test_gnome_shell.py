#!/usr/bin/python3
"""GNOME Shell's compositor: gnome-shell --nested --wayland with Xwayland, in an Xvfb of the
test's own, with the program's extension enabled in a settings folder of the test's own. The
shell needs a system bus and no systemd: it runs in a mount namespace of its own, with tmpfs over
/run/systemd and /run/dbus and a dbus-daemon --system there. The pointer moves on the OUTER Xvfb;
the extension's pushes turn the pupils toward it over the empty desktop.

Run from this folder: /usr/bin/python3 -m unittest -v test_gnome_shell (GLIMMERKIN_EXE: the
native program, beside which the build keeps dist/gnome-shell/)."""

import os
import re
import shutil
import signal
import subprocess
import sys
import unittest
from pathlib import Path

import dbus
from Xlib import X, XK
from Xlib.ext import xtest

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / 'tools'))
from harness.face import EYES, pupil, pupils_at, pupils_toward, WINDOW_SIZE  # noqa: E402
from harness.pointer import click, move  # noqa: E402
from harness.displays import forget_all_of  # noqa: E402
from harness.processes import stop_session  # noqa: E402
from harness.program import native, program, ROOT  # noqa: E402
from harness.screenshots import face_on_screen, screenshot  # noqa: E402
from harness.servers import XServer  # noqa: E402
from harness.waiting import poll  # noqa: E402

FACE_PICTURE = ROOT / 'face' / 'assets' / 'face.bmp'
UUID = 'glimmerkin@tarvell.net'
INNER = """#!/bin/sh
set -e
mount -t tmpfs tmpfs /run/systemd
mount -t tmpfs tmpfs /run/dbus
dbus-daemon --system --fork --print-pid=3 3> "$LANE/system-bus.pid"
exec dbus-run-session -- sh -c '
gsettings set org.gnome.shell enabled-extensions "[\\"glimmerkin@tarvell.net\\"]"
gsettings set org.gnome.shell disable-user-extensions false
echo "$DBUS_SESSION_BUS_ADDRESS" > "$LANE/bus.part" && mv "$LANE/bus.part" "$LANE/bus"
exec gnome-shell --nested --wayland'
"""


class UnderGnomeShell(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        if not native():
            raise unittest.SkipTest('Wine keeps its windows to itself: the native program\'s lane')
        if os.geteuid() != 0:
            # The shell's system bus needs a mount namespace; an ordinary user gets one only
            # inside a user namespace, and the session bus started there never answers this
            # process outside it (no reply to its Hello).
            raise unittest.SkipTest('the GNOME Shell lane runs as root, which CI is')
        if not shutil.which('gnome-shell'):
            raise AssertionError('gnome-shell is not installed (tools/install-deps test)')
        extension = Path(program()).parent / 'dist' / 'gnome-shell' / UUID
        if not (extension / 'extension.js').is_file():
            raise AssertionError(f'no extension built at {extension}')
        cls.x = XServer(1280, 1024, wine=False)
        lane = cls.x.tmp
        home = lane / 'home'
        runtime = lane / 'shell-runtime'
        runtime.mkdir(mode=0o700)
        shutil.copytree(extension, home / '.local/share/gnome-shell/extensions' / UUID)
        inner = lane / 'inner.sh'
        inner.write_text(INNER)
        inner.chmod(0o755)
        cls.env = dict(os.environ, DISPLAY=cls.x.name, LANE=str(lane), HOME=str(home),
                       XDG_CONFIG_HOME=str(home / '.config'), XDG_DATA_HOME=str(home / '.local/share'),
                       XDG_RUNTIME_DIR=str(runtime))
        for name in ('WAYLAND_DISPLAY', 'DBUS_SESSION_BUS_ADDRESS', 'XDG_SESSION_TYPE'):
            cls.env.pop(name, None)
        cls.lane, cls.runtime = lane, runtime
        cls.shell_log = open(lane / 'shell.log', 'w')
        unshare = ['unshare', '-m']
        cls.session = subprocess.Popen(unshare + [str(inner)], env=cls.env, stdin=subprocess.DEVNULL,
                                       stdout=cls.shell_log, stderr=subprocess.STDOUT, start_new_session=True)
        cls.program = None
        try:
            bus = lane / 'bus'
            if not poll(bus.is_file, 30, 0.1):
                raise AssertionError('no session bus: ' + cls.log())
            cls.bus = dbus.bus.BusConnection(bus.read_text().strip())
            display = poll(lambda: re.search(r'Using public X11 display (:\d+)', cls.log()), 30, 0.1)
            if not display or not poll(cls.extension_enabled, 30, 0.2):
                raise AssertionError('gnome-shell did not start with the extension: ' + cls.log()[-3000:])
            cls.xwayland = display.group(1)
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def log(cls):
        return (cls.lane / 'shell.log').read_text(errors='replace')

    @classmethod
    def extension_enabled(cls):
        try:
            shell = cls.bus.get_object('org.gnome.Shell', '/org/gnome/Shell')
            info = shell.GetExtensionInfo(UUID, dbus_interface='org.gnome.Shell.Extensions')
            return float(info.get('state', 0)) == 1
        except dbus.DBusException:
            return False

    @classmethod
    def tearDownClass(cls):
        if cls.program and cls.program.poll() is None:
            cls.program.kill()
            cls.program.wait()
        if getattr(cls, 'session', None):
            forget_all_of(stop_session(cls.session))
            cls.shell_log.close()
        # The system bus forked away from the session's group.
        pid_file = cls.lane / 'system-bus.pid'
        if pid_file.is_file():
            try:
                os.kill(int(pid_file.read_text().split()[0]), signal.SIGTERM)
            except (ProcessLookupError, ValueError):
                pass
        cls.x.close()


    def press_escape(self):
        d = self.x.d
        code = d.keysym_to_keycode(XK.string_to_keysym('Escape'))
        xtest.fake_input(d, X.KeyPress, code)
        xtest.fake_input(d, X.KeyRelease, code)
        d.sync()

    def test_the_eyes_follow_the_pointer_over_the_desktop(self):
        auth = sorted(self.runtime.glob('.mutter-Xwaylandauth.*'))
        err = self.lane / 'glimmerkin.err'
        env = dict(self.env, DISPLAY=self.xwayland, WAYLAND_DISPLAY='wayland-0',
                   DBUS_SESSION_BUS_ADDRESS=(self.lane / 'bus').read_text().strip(),
                   XDG_RUNTIME_DIR=str(self.x.runtime), HOME=str(self.lane), XDG_CONFIG_HOME=str(self.lane / 'config'))
        if auth:
            env['XAUTHORITY'] = str(auth[0])
        with open(err, 'w') as stderr:
            type(self).program = subprocess.Popen([program()], env=env, stdin=subprocess.DEVNULL,
                                                  stdout=subprocess.DEVNULL, stderr=stderr)
        # The shell starts in its overview: out of it, onto the empty desktop.
        click(self.x, 400, 300)
        self.press_escape()
        face = poll(lambda: face_on_screen(self.x, FACE_PICTURE), 20, 0.2)
        self.assertIsNotNone(face, 'the face is nowhere on the screen; ' + err.read_text())
        for px, py in ((40, 560), (760, 540), (400, 500), (30, 300)):
            move(self.x, px, py)
            expected = pupils_toward(face, (px, py))

            looking = lambda: pupils_at(screenshot(self.x, *face, *WINDOW_SIZE), expected)  # noqa: E731
            if not poll(looking, 3, 0.05):
                path = self.x.tmp.parent / f'glimmerkin-gnome-shell-{os.getpid()}.png'
                screenshot(self.x).save(path)
                image = screenshot(self.x, *face, *WINDOW_SIZE)
                self.fail(f'pointer at {(px, py)}, face at {face}: pupils '
                          f'{[pupil(image, eye) for eye in EYES]}, expected {expected}; see {path}')
        self.program.terminate()
        self.program.wait(5)
        # With the extension nothing is missing, and nothing is said.
        self.assertEqual(err.read_text(), '')


if __name__ == '__main__':
    unittest.main()
