"""The Wayland compositors of Debian's desktops, each nested in an Xvfb of its own with Xwayland:
sway, weston, mutter, gnome-shell (with the program's extension enabled) and kwin_wayland. The
pointer moves and the screen is seen on the outer Xvfb, which the compositor reads as its own
device and draws its output on; X programs run on its Xwayland, Wayland ones on its socket.

Compositor(name) starts one: .x is the XServer (outer for the pointer and the pixels, Xwayland
for the windows, as under Weston in window_managers), .output its output's size on the outer
screen from (0, 0), .env() the environment of a client, .command() how a client runs (sway's as
the ordinary user it runs as), .window() a native Wayland window of the tests' own. KWin's may
have several outputs, side by side from the primary on the left, and a scale; Pushes watches what
its script tells the program."""

import os
import pwd
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
from pathlib import Path

from Xlib import X, error as xerror

from .displays import forget_all_of
from .places import remove, sweep
from .processes import Closing, alive, dies_with_us, stop, stop_session
from .program import program, ROOT
from .servers import XServer
from .waiting import poll

NAMES = ('sway', 'weston', 'mutter', 'gnome-shell', 'kwin')
EXTENSION_UUID = 'glimmerkin@tarvell.net'
KWIN_SCRIPT = 'glimmerkin-pointer'
# Who runs sway and its clients when we are root: it refuses root.
ORDINARY_USER = (65534, 65534)  # nobody, nogroup
SOCKET = 'wayland-glimmerkin'

# gnome-shell needs a system bus and no systemd: a mount namespace of its own with tmpfs over
# /run/systemd and /run/dbus, and a dbus-daemon --system there.
_SHELL = """#!/bin/sh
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
# mutter under a session bus of its own; the bus's address for the tests.
_MUTTER = """#!/bin/sh
exec dbus-run-session -- sh -c '
echo "$DBUS_SESSION_BUS_ADDRESS" > "$LANE/bus.part" && mv "$LANE/bus.part" "$LANE/bus"
exec mutter --nested --wayland --wayland-display=""" + SOCKET + """'
"""


class CannotStart(AssertionError):
    """The compositor is missing or did not come up: a lane fails on it, it does not skip."""


def wayland_window_program():
    """The tests' own Wayland client, as the build made it (GLIMMERKIN_WAYLAND_WINDOW)."""
    path = os.environ.get('GLIMMERKIN_WAYLAND_WINDOW')
    if not path or not Path(path).is_file():
        raise CannotStart('no Wayland window built: the build needs libwayland-dev and '
                          'wayland-protocols (tools/install-deps test)')
    return Path(path)


class Compositor(Closing):
    """One of NAMES nested in an Xvfb of its own, and what runs in it; close() ends all of it."""

    def __init__(self, name, outputs=1, scale=1, output_size=(1024, 768), xwayland_scale=False):
        """outputs, scale, output_size: KWin's outputs, how many, each output_size logical pixels,
        and its device pixels per logical one (the others have one output of their own size).
        xwayland_scale: where X programs scale themselves (Plasma's "Apply scaling themselves"),
        Xwayland's outputs in device pixels and Xft.dpi told to them as Plasma does; else KWin
        scales their pictures up ("Scaled by the system")."""
        self.name = name
        self.outputs, self.scale, self.output_size = outputs, scale, output_size
        self.xwayland_scale = xwayland_scale
        self.kwin_pid = None
        self.user = ORDINARY_USER if name == 'sway' and os.geteuid() == 0 else None
        self.session = None
        self.bus_address = None
        self.xauthority = None
        self._log = None
        self._windows = []
        self._short_runtime = None
        weston = name == 'weston'
        # Weston's output is as large as the Xvfb; the others open one of their own size.
        w, h = output_size
        self.x = XServer(round(w * scale) * outputs, round(h * scale), window_manager='weston' if weston else False,
                         wine=False)
        self.opened()
        try:
            self.lane = self.x.tmp
            if self.user:
                self.lane.chmod(0o711)  # its user reaches its own folders in it
            if not weston:
                binary = {'sway': 'sway', 'mutter': 'mutter', 'gnome-shell': 'gnome-shell',
                          'kwin': 'kwin_wayland'}[name]
                if not shutil.which(binary):
                    raise CannotStart(f'{binary} is not installed (tools/install-deps test)')
                getattr(self, '_start_' + name.replace('-', '_'))()
            self.output = self._output()
        except BaseException:
            self.close()
            raise

    # --- starting ------------------------------------------------------

    def _runtime_folder(self, owner=None):
        """XDG_RUNTIME_DIR for the compositor: its socket's path must fit a socket address (108
        bytes), which one under a checkout's build/ may not, so a short folder of the run's own
        in /tmp, removed at close and swept by a later run if this one is killed."""
        sweep(Path('/tmp'), ('glimmerkin-wayland',))
        runtime = Path(tempfile.mkdtemp(prefix=f'glimmerkin-wayland-{os.getpid()}-', dir='/tmp'))
        self._short_runtime = runtime
        if owner:
            os.chown(runtime, *owner)
        return runtime

    def _folder(self, name, owner=None):
        path = self.lane / name
        path.mkdir(mode=0o700)
        if owner:
            os.chown(path, *owner)
        return path

    def _base_env(self, runtime, home):
        env = dict(os.environ, DISPLAY=self.x.screen_name, XDG_RUNTIME_DIR=str(runtime), HOME=str(home),
                   XDG_CONFIG_HOME=str(home / '.config'), XDG_DATA_HOME=str(home / '.local/share'),
                   NO_AT_BRIDGE='1')
        for variable in ('WAYLAND_DISPLAY', 'DBUS_SESSION_BUS_ADDRESS', 'XDG_SESSION_TYPE',
                         'XDG_CURRENT_DESKTOP', 'SWAYSOCK'):
            env.pop(variable, None)
        return env

    def _spawn(self, command, env):
        self._log = open(self.lane / f'{self.name}.log', 'w')
        # A session of its own, ended whole; it ends with us, or with its Xvfb where its user changed.
        self.session = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=self._log,
                                        stderr=subprocess.STDOUT, cwd=self.lane, start_new_session=True,
                                        preexec_fn=dies_with_us(signal.SIGTERM))

    def log(self):
        path = self.lane / f'{self.name}.log'
        return path.read_text(errors='replace')[-3000:] if path.is_file() else ''

    def _wait(self, what, found, timeout=30):
        def ready():
            if self.session.poll() is not None:
                raise CannotStart(f'{self.name} exited ({self.session.returncode}): ' + self.log())
            return found()

        value = poll(ready, timeout, 0.1)
        if not value:
            raise CannotStart(f'{self.name} gave no {what}: ' + self.log())
        return value

    def _start_sway(self):
        runtime = self._runtime_folder(self.user)
        home = self._folder('sway-home', self.user)
        facts = home / 'facts'
        config = home / 'config'
        # Its Xwayland's display and its socket, told to a client it starts.
        # Its Xwayland's display and its socket, told to a client it starts; its Xwayland lets
        # in only its user, and the tests look at its windows too.
        let_in = f'xhost +si:localuser:{pwd.getpwuid(os.getuid()).pw_name} >/dev/null && ' if self.user else ''
        config.write_text('xwayland enable\n'
                          f'exec sh -c \'{let_in}echo "$WAYLAND_DISPLAY $DISPLAY" > {facts}.part && '
                          f'mv {facts}.part {facts}\'\n')
        env = {'PATH': '/usr/sbin:/usr/bin:/sbin:/bin', 'HOME': str(home), 'XDG_RUNTIME_DIR': str(runtime),
               'DISPLAY': self.x.screen_name, 'WLR_BACKENDS': 'x11', 'WLR_RENDERER': 'pixman',
               'WLR_X11_OUTPUTS': '1'}
        self.runtime = runtime
        self._spawn(self.command(['env', '-i'] + [f'{k}={v}' for k, v in env.items()]
                                 + ['sway', '-c', str(config)]), None)
        socket, display = self._wait('Xwayland', lambda: facts.is_file() and facts.read_text().split())
        self.x.use_xwayland(display, runtime / socket)

    def _start_mutter(self):
        runtime = self._runtime_folder()
        home = self._folder('mutter-home')
        script = self.lane / 'mutter.sh'
        script.write_text(_MUTTER)
        script.chmod(0o755)
        self.runtime = runtime
        self._spawn([str(script)], dict(self._base_env(runtime, home), LANE=str(self.lane)))
        self._mutter_xwayland(runtime / SOCKET)

    def _mutter_xwayland(self, socket):
        bus = self.lane / 'bus'
        self._wait('session bus', bus.is_file)
        self.bus_address = bus.read_text().strip()
        found = self._wait('Xwayland', lambda: re.search(r'Using public X11 display (:\d+)', self.log()))
        auth = self._wait('Xwayland authority', lambda: sorted(self.runtime.glob('.mutter-Xwaylandauth.*')))
        self.xauthority = str(auth[0])
        self._wait('Wayland socket', socket.exists)
        self._use_xwayland(found.group(1), socket)

    def _use_xwayland(self, display, socket):
        """The tests' own connection to the compositor's Xwayland, with its authority."""
        if self.xauthority:
            os.environ['XAUTHORITY'] = self.xauthority
        try:
            self.x.use_xwayland(display, socket)
        finally:
            os.environ.pop('XAUTHORITY', None)

    def _start_gnome_shell(self):
        extension = Path(os.environ.get('GLIMMERKIN_EXE', ROOT / 'build/linux/glimmerkin')).parent \
            / 'dist' / 'gnome-shell' / EXTENSION_UUID
        if not (extension / 'extension.js').is_file():
            raise CannotStart(f'no extension built at {extension}')
        runtime = self._runtime_folder()
        home = self._folder('shell-home')
        shutil.copytree(extension, home / '.local/share/gnome-shell/extensions' / EXTENSION_UUID)
        script = self.lane / 'shell.sh'
        script.write_text(_SHELL)
        script.chmod(0o755)
        self.runtime = runtime
        self._spawn(['unshare', '-m', str(script)], dict(self._base_env(runtime, home), LANE=str(self.lane)))
        self._mutter_xwayland(runtime / 'wayland-0')
        self._wait('extension', self.extension_enabled)

    def _start_kwin(self):
        runtime = self._runtime_folder()
        home = self._folder('kwin-home')
        if self.xwayland_scale:
            (home / '.config').mkdir()
            (home / '.config' / 'kwinrc').write_text(f'[Xwayland]\nScale={self.scale:g}\n')
        # The installed binary carries a file capability that a container refuses to run.
        binary = self.lane / 'kwin_wayland'
        shutil.copy(shutil.which('kwin_wayland'), binary)
        facts = self.lane / 'kwin.env'
        tell = self.lane / 'tell.sh'
        tell.write_text('#!/bin/sh\n'
                        f'printf "%s\\n%s\\n%s\\n" "$DISPLAY" "$DBUS_SESSION_BUS_ADDRESS" "$XAUTHORITY" > {facts}.part\n'
                        f'mv {facts}.part {facts}\n')
        tell.chmod(0o755)
        self.runtime = runtime
        w, h = self.output_size
        self._spawn(['dbus-run-session', '--', str(binary), '--x11-display', self.x.screen_name,
                     '--socket', SOCKET, '--xwayland', '--no-lockscreen', '--no-global-shortcuts',
                     '--no-kactivities', '--width', str(w), '--height', str(h), '--scale', f'{self.scale:g}',
                     '--output-count', str(self.outputs), str(tell)], self._base_env(runtime, home))
        display, self.bus_address, auth = self._wait(
            'Xwayland', lambda: facts.is_file() and facts.read_text().split('\n'))[:3]
        self.xauthority = auth or None
        self.kwin_pid = self._child_named(self.session.pid, 'kwin_wayland')
        if self.xwayland_scale:
            # Plasma tells X programs the scale through Xft.dpi.
            subprocess.run(['xrdb', '-merge'], input=f'Xft.dpi: {round(96 * self.scale)}\n', text=True,
                           env=dict(os.environ, DISPLAY=display, **({'XAUTHORITY': auth} if auth else {})),
                           check=True, timeout=30)
        self._side_by_side()
        self._use_xwayland(display, runtime / SOCKET)

    @staticmethod
    def _child_named(parent, name):
        """The process of that name whose parent is `parent`; None when there is none."""
        for entry in os.listdir('/proc'):
            if entry.isdigit():
                try:
                    with open(f'/proc/{entry}/stat') as f:
                        stat = f.read()
                except OSError:
                    continue
                if stat[stat.index('(') + 1:stat.rindex(')')] == name and \
                        int(stat[stat.rindex(')') + 2:].split()[1]) == parent:
                    return int(entry)
        return None

    def xwayland_pid(self):
        """KWin's Xwayland's process; None before it runs."""
        return self._child_named(self.kwin_pid, 'Xwayland') if self.kwin_pid else None

    def _side_by_side(self):
        """KWin opens every output's window at the outer server's corner: each goes to its
        place, in the order KWin made them, which is the order of its outputs."""
        width, height = round(self.output_size[0] * self.scale), round(self.output_size[1] * self.scale)

        def windows():
            # Nothing else draws on the outer server: its windows of the outputs' size are KWin's.
            found = []
            for w in self.x.screen_root.query_tree().children:
                try:
                    g = w.get_geometry()
                    if (g.width, g.height) == (width, height) and w.get_attributes().map_state == X.IsViewable:
                        found.append(w)
                except xerror.XError:
                    pass
            return found if len(found) == self.outputs else None
        found = self._wait(f'{self.outputs} output windows', windows, 10)
        for k, w in enumerate(sorted(found, key=lambda w: w.id)):
            w.configure(x=k * width, y=0)
        self.x.d.sync()

    def device(self, logical):
        """A logical point of KWin's as the outer server's pixel."""
        return tuple(round(v * self.scale) for v in logical)

    def _output(self):
        """The compositor's output window on the outer Xvfb: its size, from (0, 0)."""
        root = self.x.screen_root

        def shown():
            for child in root.query_tree().children:
                attributes = child.get_attributes()
                g = child.get_geometry()
                if attributes.map_state == X.IsViewable and g.width > 300 and (g.x, g.y) == (0, 0):
                    return g.width, g.height
            return None

        return self._wait('output window', shown, 20) if self.session else self.x.size

    # --- what runs in it -------------------------------------------------

    def command(self, command):
        """A client's command line, as the user that the compositor runs as."""
        if self.user:
            return ['setpriv', f'--reuid={self.user[0]}', f'--regid={self.user[1]}', '--clear-groups',
                    '--'] + list(command)
        return list(command)

    def program_env(self):
        """What a client's environment has beyond the XServer's: the session bus, Xwayland's
        authority, sway's user's runtime folder."""
        env = {'DBUS_SESSION_BUS_ADDRESS': self.bus_address or 'disabled:'}
        if self.xauthority:
            env['XAUTHORITY'] = self.xauthority
        if self.user:
            env['XDG_RUNTIME_DIR'] = env['TMPDIR'] = str(self.runtime)
        return env

    def env(self):
        """The environment of a client: Xwayland, the Wayland socket, the session bus."""
        return self.x.env(**self.program_env())

    def window(self, width, height, colour):
        """A native Wayland window filled with colour (r, g, b), once its first frame is
        committed; closed with the compositor."""
        program = wayland_window_program()
        hex_colour = '%02x%02x%02x' % colour
        proc = subprocess.Popen(self.command([str(program), str(width), str(height), hex_colour]),
                                env=self.env(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
        self._windows.append(proc)
        line = proc.stdout.readline()
        if line.strip() != 'shown':
            proc.kill()
            raise AssertionError(f'the Wayland window did not show: {line}{proc.stderr.read()}')
        return proc

    def close_window(self, proc):
        if proc in self._windows:
            self._windows.remove(proc)
        stop(proc)
        proc.stdout.close()
        proc.stderr.close()

    # --- the desktops' own ------------------------------------------------

    def bus(self):
        import dbus
        return dbus.bus.BusConnection(self.bus_address)

    def extension_enabled(self):
        import dbus
        try:
            shell = self.bus().get_object('org.gnome.Shell', '/org/gnome/Shell')
            info = shell.GetExtensionInfo(EXTENSION_UUID, dbus_interface='org.gnome.Shell.Extensions')
            return float(info.get('state', 0)) == 1
        except dbus.DBusException:
            return False

    def script_loaded(self):
        scripting = self.bus().get_object('org.kde.KWin', '/Scripting')
        return bool(scripting.isScriptLoaded(KWIN_SCRIPT, dbus_interface='org.kde.kwin.Scripting'))

    # --- the end ---------------------------------------------------------

    def close(self):
        for proc in list(self._windows):
            self.close_window(proc)
        if self.session:
            if self.session.poll() is not None:
                print(f'{self.name} had ended by itself ({self.session.returncode}): {self.log()}', file=sys.stderr)
            forget_all_of(stop_session(self.session))
            self.session = None
        if self._log:
            self._log.close()
            self._log = None
        # gnome-shell's system bus forked away from the session's group.
        pid_file = self.lane / 'system-bus.pid' if hasattr(self, 'lane') else None
        if pid_file and pid_file.is_file():
            text = pid_file.read_text().split()
            if text and text[0].isdigit() and alive(int(text[0])):
                os.kill(int(text[0]), signal.SIGTERM)
                poll(lambda: not alive(int(text[0])), 5)
        self.x.close()
        if self._short_runtime:
            remove(self._short_runtime)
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
