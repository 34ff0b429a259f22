"""A KDE Plasma session's compositor of our own: kwin_wayland with Xwayland, nested in an Xvfb
under a session bus of its own, with one or more outputs side by side and a scale. The pointer
moves and the pixels are read on the OUTER Xvfb, whose windows KWin reads as its own devices
and draws its outputs into; programs run on KWin's Xwayland, on its session bus."""

import os
import shutil
import re
import subprocess
import threading

from Xlib import X, error as xerror

from .displays import forget_all_of
from .processes import Closing, stop_session
from .program import program
from .servers import XServer
from .waiting import poll

SOCKET = 'wayland-glimmerkin'


class KWinSession(Closing):
    """outputs: how many, each output_size logical pixels, side by side from the primary on the
    left; scale: device pixels per logical one. xwayland_scale: where X programs scale
    themselves (Plasma's "Apply scaling themselves"), Xwayland's outputs in device pixels and
    Xft.dpi told to them as Plasma does; else KWin scales their pictures up ("Scaled by the
    system"). app: a command KWin starts once its session is up (the default only waits)."""

    def __init__(self, outputs=1, scale=1, output_size=(1024, 768), xwayland_scale=False, app=None):
        self.outputs, self.scale, self.output_size = outputs, scale, output_size
        self.xwayland_scale = xwayland_scale
        self.session = self.log = None
        self.opened()
        try:
            w, h = output_size
            self.x = XServer(round(w * scale) * outputs, round(h * scale), wine=False)
            self._start(app)
        except BaseException:
            self.close()
            raise

    def _start(self, app):
        tmp = self.x.tmp
        kwin = shutil.which('kwin_wayland')
        if not kwin:
            raise AssertionError('kwin_wayland is not installed (tools/install-deps test)')
        # The installed binary carries a file capability that a container refuses to run.
        shutil.copy(kwin, tmp / 'kwin_wayland')
        self.home = tmp / 'home'
        (self.home / 'config').mkdir(parents=True)
        if self.xwayland_scale:
            (self.home / 'config' / 'kwinrc').write_text(f'[Xwayland]\nScale={self.scale:g}\n')
        self.facts = tmp / 'kwin-session.env'
        starter = tmp / 'kwin-app.sh'
        starter.write_text('#!/bin/sh\n'
                           f'printf "%s\\n%s\\n%s\\n" "$DISPLAY" "$DBUS_SESSION_BUS_ADDRESS" "$$" '
                           f'> {self.facts}.part\n'
                           f'mv {self.facts}.part {self.facts}\n'
                           + (f'exec {app}\n' if app else 'exec sleep 100000\n'))
        starter.chmod(0o755)
        # The runtime folder is the outer server's, so that its programs find KWin's socket.
        env = dict(os.environ, DISPLAY=self.x.name, XDG_RUNTIME_DIR=str(self.x.runtime), HOME=str(self.home),
                   XDG_CONFIG_HOME=str(self.home / 'config'))
        for name in ('WAYLAND_DISPLAY', 'DBUS_SESSION_BUS_ADDRESS', 'XDG_SESSION_TYPE'):
            env.pop(name, None)
        w, h = self.output_size
        self.log = open(tmp / 'kwin.log', 'w')
        self.session = subprocess.Popen(
            ['dbus-run-session', '--', str(tmp / 'kwin_wayland'), '--x11-display', self.x.name, '--socket', SOCKET,
             '--xwayland', '--no-lockscreen', '--no-global-shortcuts', '--no-kactivities',
             '--width', str(w), '--height', str(h), '--scale', f'{self.scale:g}',
             '--output-count', str(self.outputs), str(starter)],
            env=env, stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True)
        facts = poll(lambda: self.facts.is_file() and self.facts.read_text().split('\n'), 30, 0.1)
        if not facts:
            raise AssertionError('kwin started no program: ' + (tmp / 'kwin.log').read_text()[-2000:])
        inner, self.bus_address, self.app_pid = facts[0], facts[1], int(facts[2])
        self.kwin_pid = self._kwin_pid()
        if self.xwayland_scale:
            # Plasma tells X programs the scale through Xft.dpi.
            subprocess.run(['xrdb', '-merge'], input=f'Xft.dpi: {round(96 * self.scale)}\n', text=True,
                           env=dict(os.environ, DISPLAY=inner), check=True, timeout=30)
        self._side_by_side()
        self.x.use_xwayland(inner, SOCKET)

    def _kwin_pid(self):
        """kwin_wayland's process: dbus-run-session's child of that name."""
        for entry in os.listdir('/proc'):
            if entry.isdigit():
                try:
                    with open(f'/proc/{entry}/stat') as f:
                        stat = f.read()
                except OSError:
                    continue
                name = stat[stat.index('(') + 1:stat.rindex(')')]
                if name == 'kwin_wayland' and int(stat[stat.rindex(')') + 2:].split()[1]) == self.session.pid:
                    return int(entry)
        return None

    def xwayland_pid(self):
        """Xwayland's process: kwin's child of that name; None before it runs."""
        for entry in os.listdir('/proc'):
            if entry.isdigit():
                try:
                    with open(f'/proc/{entry}/stat') as f:
                        stat = f.read()
                except OSError:
                    continue
                if stat[stat.index('(') + 1:stat.rindex(')')] == 'Xwayland' and \
                        int(stat[stat.rindex(')') + 2:].split()[1]) == self.kwin_pid:
                    return int(entry)
        return None

    def _side_by_side(self):
        """KWin opens every output's window at the outer server's corner: each goes to its
        place, in the order KWin made them, which is the order of its outputs."""
        width, height = round(self.output_size[0] * self.scale), round(self.output_size[1] * self.scale)

        def windows():
            # Nothing else draws on the outer server: its windows of the outputs' size are KWin's.
            found = []
            for w in self.x.root.query_tree().children:
                try:
                    g = w.get_geometry()
                    if (g.width, g.height) == (width, height) and w.get_attributes().map_state == X.IsViewable:
                        found.append(w)
                except xerror.XError:
                    pass
            return found if len(found) == self.outputs else None
        found = poll(windows, 10, 0.1)
        if not found:
            raise AssertionError(f'KWin opened no {self.outputs} output windows')
        for k, w in enumerate(sorted(found, key=lambda w: w.id)):
            w.configure(x=k * width, y=0)
        self.x.d.sync()

    def env(self, **extra):
        """The environment of a program in the session."""
        return self.x.env(DBUS_SESSION_BUS_ADDRESS=self.bus_address, **extra)

    def device(self, logical):
        """A logical point of KWin's as the outer server's pixel."""
        return tuple(round(v * self.scale) for v in logical)

    def close(self):
        if self.session:
            self.log.close()
            forget_all_of(stop_session(self.session))
            self.session = None
        if getattr(self, 'x', None):
            self.x.close()
        self.closed()


class Pushes(Closing):
    """What KWin's script tells the program, watched on the session bus: the latest position
    in KWin's logical coordinates, and the monitor it named (x, y, width, height)."""

    def __init__(self, kwin):
        self.latest = None
        self.proc = subprocess.Popen(
            ['dbus-monitor', '--address', kwin.bus_address,
             "type='method_call',interface='net.tarvell.Glimmerkin.Pointer',member='Moved'"],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.opened()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        numbers = []
        for line in self.proc.stdout:
            if 'member=Moved' in line:
                numbers = []
            elif (m := re.match(r'\s*(?:int32|uint32|int64|double)\s+(-?[0-9.]+)', line)):
                numbers.append(round(float(m.group(1))))
                if len(numbers) == 6:
                    self.latest = (tuple(numbers[:2]), tuple(numbers[2:]))

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
        self.proc.wait()
        self.proc.stdout.close()
        self.closed()


def with_kwin_script(glimmerkin, exe=None):
    """The program's KWin script beside its copy (made from exe), as a portable copy has it."""
    script = program(exe).parent / 'glimmerkin-pointer.js'
    if not script.is_file():
        raise FileNotFoundError(f'{script}: build it first')
    shutil.copy(script, glimmerkin.exe.parent / script.name)
    return glimmerkin
