#!/usr/bin/python3
"""Drives the program under Xvfb as a user would, Glimmerkin.exe in Wine or
the native build directly: a private X server (optionally with a window manager), the
pointer through XTest, screenshots read back as pixels, and the program's X
window, shape and properties.

GLIMMERKIN_EXE names the program (default build/windows/Glimmerkin.exe, or
build/linux/glimmerkin when GLIMMERKIN_NATIVE=1); GLIMMERKIN_NATIVE=1 or 0
says whether it runs without Wine, else its file does (ELF or not)."""

import atexit
import ctypes
import fcntl
import os
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

from PIL import Image, ImageDraw
from Xlib import X, Xatom, display as xdisplay, error as xerror
from Xlib.ext import shape, xtest
from Xlib.protocol import display as xprotocol, event as xevent

ROOT = Path(__file__).resolve().parent.parent
WINE_RUN = ROOT / 'tools' / 'wine-run'
XORG_DISPLAY = ROOT / 'tools' / 'xorg-display'
DEFAULT_EXE = ROOT / 'build' / 'windows' / 'Glimmerkin.exe'
DEFAULT_NATIVE = ROOT / 'build' / 'linux' / 'glimmerkin'
WINDOW_NAME = 'Form1'
WINDOW_SIZE = (150, 225)
EYES = ((48, 94), (106, 92))
EYE_WHITE = (248, 248, 255)
# Inside the face, clear of the eyes: a press here grabs the face.
FOREHEAD = (75, 65)


_libc = ctypes.CDLL(None, use_errno=True)


def _dies_with_us(sig):
    """A preexec_fn: the child gets sig when we die, even by SIGKILL (a ctest timeout)."""
    return lambda: _libc.prctl(1, sig)  # PR_SET_PDEATHSIG


# Whatever is still open when the process ends (a failed setUpClass, ctest
# ending us with SIGTERM) is closed here, newest first.
_open = []


@atexit.register
def _close_open():
    for thing in reversed(list(_open)):
        thing.close()


def _interrupt(signum, frame):
    # KeyboardInterrupt gets through unittest, so the atexit clean-up runs.
    raise KeyboardInterrupt(f'signal {signum}')


if signal.getsignal(signal.SIGTERM) is signal.SIG_DFL:
    signal.signal(signal.SIGTERM, _interrupt)


def _native_flag():
    value = os.environ.get('GLIMMERKIN_NATIVE', '').strip().lower()
    if not value:
        return None
    return value not in ('0', 'no', 'false', 'off')


def program(exe=None):
    """The program's file: exe, else GLIMMERKIN_EXE, else the default build."""
    path = Path(exe or os.environ.get('GLIMMERKIN_EXE')
                or (DEFAULT_NATIVE if _native_flag() else DEFAULT_EXE))
    return path if path.is_absolute() else ROOT / path


def native(exe=None):
    """Whether the program runs directly rather than in Wine."""
    flag = _native_flag()
    if flag is not None:
        return flag
    path = program(exe)
    try:
        with open(path, 'rb') as f:
            return f.read(4) == b'\x7fELF'
    except OSError:
        return path.suffix.lower() != '.exe'  # not built yet: the name tells


def open_display(name):
    """A connection of its own: python-xlib keeps one table of extension events for every
    connection, which a second server's numbering would spoil."""
    xprotocol.Display.event_classes = xevent.event_class.copy()
    d = xdisplay.Display(name)
    d.display.event_classes = xprotocol.Display.event_classes
    xprotocol.Display.event_classes = xevent.event_class.copy()
    return d


def poll(predicate, timeout, interval=0.05):
    """The first truthy value of predicate() within timeout seconds, else None."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)


class Closing:
    """Used in a with-statement, closes itself at the end."""

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class XServer(Closing):
    """An Xvfb of our own, optionally managed by a window manager (True: openbox;
    or one of WINDOW_MANAGERS by name), with a Wine prefix of
    its own unless the program is native (wine=None: as native() says);
    closes all it started. With monitors=True, an Xorg with the dummy driver
    instead (tools/xorg-display: two monitors side by side, the primary on the
    right), whose layout xrandr() changes."""

    def __init__(self, width=1280, height=1024, window_manager=False, wine=None, monitors=False):
        self._size = (width, height)
        self.window_manager = 'openbox' if window_manager is True else window_manager
        self.monitors = monitors
        _sweep(Path(tempfile.gettempdir()), ('xharness', 'glimmerkin'))
        self.tmp = Path(tempfile.mkdtemp(prefix=f'xharness-{os.getpid()}-'))
        self.xvfb = self.wm = None
        self.xorg_pid = None
        self.d = None
        # Where the pointer moves and the screen is seen: the X server itself, or under Weston
        # the Xvfb that Weston's output window is on.
        self.screen_d = None
        self.name = None
        self.prefix = self.runtime = None
        self._own_windows = []
        _open.append(self)
        try:
            if monitors:
                self._start_xorg()
            else:
                self._start_xvfb()
            if window_manager:
                self._start_window_manager()
            if wine is None:
                wine = not native()
            if wine:
                self.prefix = _clone_prefix()
            else:
                # The native program's single-copy lock lives in the runtime folder: one
                # per server, as with Wine prefixes, so copies under others don't count.
                self.runtime = self.tmp / 'runtime'
                self.runtime.mkdir(mode=0o700)
        except BaseException:
            self.close()
            raise

    @property
    def size(self):
        """The root window's size: RandR changes it on a server with monitors."""
        if self.window_manager == 'weston':
            return self._size
        if not self.monitors:
            return self._size
        g = self.root.get_geometry()
        return g.width, g.height

    def _start_xorg(self):
        pidfile = self.tmp / 'xorg.pid'
        result = subprocess.run([str(XORG_DISPLAY), str(pidfile)], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, timeout=60)
        if pidfile.exists() and pidfile.read_text().strip().isdigit():
            self.xorg_pid = int(pidfile.read_text())
        if result.returncode:
            raise RuntimeError('Xorg did not start: ' + result.stderr)
        self.name = result.stdout.strip()
        self.d = open_display(self.name)
        self.root = self.d.screen().root

    def xrandr(self, *arguments):
        """Runs xrandr on this server, then waits until the root has the new size."""
        subprocess.run(['xrandr', *arguments], env=dict(os.environ, DISPLAY=self.name),
                       check=True, timeout=30, stdout=subprocess.DEVNULL)
        self.d.sync()

    def monitor_rects(self):
        """The active outputs as {name: (x, y, width, height)} in root coordinates."""
        text = subprocess.run(['xrandr', '--listmonitors'], env=dict(os.environ, DISPLAY=self.name),
                              check=True, timeout=30, stdout=subprocess.PIPE, text=True).stdout
        found = {}
        for line in text.splitlines()[1:]:
            parts = line.split()
            w, rest = parts[2].split('/', 1)
            h = rest.split('x', 1)[1].split('/', 1)[0]
            x, y = rest.split('+')[1:3]
            found[parts[-1]] = (int(x), int(y), int(w), int(h))
        return found

    def _start_xvfb(self):
        # -displayfd lets the server pick a free number itself: no races between
        # test classes run in parallel.
        read_end, write_end = os.pipe()
        w, h = self._size
        with open(self.tmp / 'xvfb.log', 'wb') as log:
            self.xvfb = subprocess.Popen(
                ['Xvfb', '-displayfd', str(write_end), '-screen', '0', f'{w}x{h}x24',
                 '-nolisten', 'tcp', '-noreset'],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=log,
                preexec_fn=_dies_with_us(signal.SIGTERM))
        os.close(write_end)
        number = b''
        deadline = time.monotonic() + 20
        os.set_blocking(read_end, False)
        while not number.endswith(b'\n'):
            if self.xvfb.poll() is not None or time.monotonic() > deadline:
                os.close(read_end)
                raise RuntimeError('Xvfb did not start: '
                                   + (self.tmp / 'xvfb.log').read_text(errors='replace'))
            try:
                chunk = os.read(read_end, 16)
            except BlockingIOError:
                time.sleep(0.02)
                continue
            if not chunk:
                time.sleep(0.02)
            number += chunk
        os.close(read_end)
        self.name = ':' + number.decode().strip()
        self.d = open_display(self.name)
        self.root = self.d.screen().root

    def _start_window_manager(self):
        name = self.window_manager
        home = self.tmp / 'home'
        home.mkdir()
        env = self.env(HOME=str(home))
        for var in ('XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_DATA_HOME'):
            env[var] = str(self.tmp / var.lower())
        # GTK's window managers would start the accessibility bus and its registry.
        env['NO_AT_BRIDGE'] = '1'
        if name == 'weston':
            env['XDG_RUNTIME_DIR'] = str(self.tmp / 'wayland')
            os.mkdir(env['XDG_RUNTIME_DIR'], 0o700)
            self.wayland_socket = Path(env['XDG_RUNTIME_DIR'], 'wayland-glimmerkin')
        command = _window_manager_command(name, home, self._size)
        self.log_path = self.tmp / f'{name}.log'
        # A session of its own: what it starts (D-Bus, xfconfd, Xwayland, Weston's clients) is
        # found by it and ended with it.
        with open(self.log_path, 'wb') as log:
            self.wm = subprocess.Popen(
                command, env=env, stdin=subprocess.DEVNULL, cwd=home, start_new_session=True,
                stdout=log, stderr=log, preexec_fn=_dies_with_us(signal.SIGTERM))
        if name == 'weston':
            self._connect_to_xwayland()
        if not poll(self._wm_ready, 20):
            raise RuntimeError(f'{name} did not come up: ' + self.wm_log())
        # The check window comes before a window manager reads requests: a program mapped then
        # may stay unmapped at its first size. A window it has framed shows it is reading them.
        if not self._wm_frames_a_window():
            raise RuntimeError(f'{name} frames no window: ' + self.wm_log())

    def _connect_to_xwayland(self):
        """From here on the server is Weston's Xwayland; the pointer and the pixels stay
        Xvfb's, where Weston's output fills the screen from its corner."""
        def listening():
            if self.wm.poll() is not None:
                raise RuntimeError('weston exited: ' + self.wm_log())
            for line in self.log_path.read_text(errors='replace').splitlines():
                if 'xserver listening on display ' in line:
                    return line.rsplit(' ', 1)[1]
            return None

        name = poll(listening, 20)
        if not name:
            raise RuntimeError('weston started no Xwayland: ' + self.wm_log())
        self.screen_d, self.screen_root = self.d, self.root
        # Weston starts Xwayland for the first client.
        self.name = name
        self.d = open_display(name)
        self.root = self.d.screen().root

    def end_window_manager(self):
        """Ends the window manager (or compositor) and all it started."""
        if self.wm is None:
            return
        _stop(self.wm)
        for pid in _session(self.wm.pid):
            _end_process(pid)

    def wm_log(self):
        return self.log_path.read_text(errors='replace')[-2000:]

    def _wm_ready(self):
        if self.wm.poll() is not None:
            raise RuntimeError(f'{self.window_manager} exited: ' + self.wm_log())
        check = self.atom('_NET_SUPPORTING_WM_CHECK')
        prop = self.root.get_full_property(check, Xatom.WINDOW)
        if not prop or not prop.value:
            return False
        child = self.d.create_resource_object('window', prop.value[0])
        try:
            own = child.get_full_property(check, Xatom.WINDOW)
        except xerror.XError:
            return False
        return bool(own and own.value and own.value[0] == prop.value[0])

    def _wm_frames_a_window(self, timeout=20):
        """Maps windows until the window manager frames one: those mapped too early it never
        sees."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            probe = self.root.create_window(0, 0, 10, 10, 0, self.d.screen().root_depth,
                                            X.InputOutput, X.CopyFromParent)
            probe.set_wm_name('xharness-probe')
            probe.map()
            self.d.sync()
            try:
                if poll(lambda: probe.query_tree().parent.id != self.root.id, 0.25):
                    return True
            finally:
                probe.destroy()
                self.d.sync()
        return False

    def env(self, **extra):
        env = dict(os.environ, DISPLAY=self.name)
        if self.window_manager == 'weston' and self.screen_d:
            env['WAYLAND_DISPLAY'] = str(self.wayland_socket)
        if self.prefix:
            env.update(WINEPREFIX=str(self.prefix), WINEDEBUG='-all')
        if self.runtime:
            env.update(XDG_RUNTIME_DIR=str(self.runtime), TMPDIR=str(self.runtime),
                       XDG_CONFIG_HOME=str(self.tmp / 'config'))
        env.update(extra)
        return env

    def atom(self, name):
        return self.d.intern_atom(name)

    def atom_name(self, atom):
        return self.d.get_atom_name(atom)

    # --- the pointer ---------------------------------------------------

    @property
    def _hand(self):
        return self.screen_d or self.d

    def move(self, x, y):
        xtest.fake_input(self._hand, X.MotionNotify, x=int(x), y=int(y))
        self._hand.sync()

    def align_pointer(self):
        """Under Weston: its pointer put where Xvfb's is. Weston's X11 backend moves its pointer
        by the difference between one motion and the one before, so it drifts from Xvfb's wherever
        it met the edge of the screen; a pointer that comes into its window anew it takes where it
        is. Not while a button is held."""
        if not self.screen_d:
            return
        width, height = self.size
        cover = self.screen_root.create_window(0, 0, width, height, 0, 0, X.InputOnly,
                                               X.CopyFromParent, override_redirect=True)
        cover.map()
        self.screen_d.sync()
        cover.destroy()
        self.screen_d.sync()

    def press(self, button=1):
        xtest.fake_input(self._hand, X.ButtonPress, button)
        self._hand.sync()

    def release(self, button=1):
        xtest.fake_input(self._hand, X.ButtonRelease, button)
        self._hand.sync()

    def click(self, x, y, hold=0.05):
        self.move(x, y)
        time.sleep(0.02)
        self.press()
        time.sleep(hold)
        self.release()

    def double_click(self, x, y):
        """Two left clicks, as close in time as a user's double-click."""
        self.move(x, y)
        time.sleep(0.1)
        for _ in range(2):
            self.press()
            time.sleep(0.05)
            self.release()
            time.sleep(0.1)

    def drag(self, start, delta, steps=20, step_time=0.03, button=1):
        """Presses at start, moves by delta in even steps, releases at the end."""
        x0, y0 = start
        dx, dy = delta
        self.move(x0, y0)
        time.sleep(0.1)
        self.press(button)
        time.sleep(0.15)
        for i in range(1, steps + 1):
            self.move(x0 + dx * i / steps, y0 + dy * i / steps)
            time.sleep(step_time)
        time.sleep(0.15)
        self.release(button)

    # --- the window manager ---------------------------------------------

    def switch_desktop(self, number):
        """Shows workspace `number` (from 0), as a pager or a key of the window manager would."""
        if self.window_manager == 'i3':
            # i3 makes a workspace only when it is asked for by name.
            prop = self.root.get_full_property(self.atom('I3_SOCKET_PATH'), X.AnyPropertyType)
            subprocess.run(['i3-msg', '-s', bytes(prop.value).decode(), f'workspace {number + 1}'],
                           stdout=subprocess.DEVNULL, check=True, timeout=10)
        else:
            message = xevent.ClientMessage(window=self.root,
                                           client_type=self.atom('_NET_CURRENT_DESKTOP'),
                                           data=(32, [number, X.CurrentTime, 0, 0, 0]))
            self.root.send_event(message, event_mask=X.SubstructureRedirectMask
                                 | X.SubstructureNotifyMask)
            self.d.sync()
        return poll(lambda: self.current_desktop() == number, 5)

    def current_desktop(self):
        prop = self.root.get_full_property(self.atom('_NET_CURRENT_DESKTOP'), Xatom.CARDINAL)
        return prop.value[0] if prop and len(prop.value) else None

    def focus(self):
        """The window with the keyboard focus (an id; 0 for none, 1 for the pointer's root)."""
        focus = self.d.get_input_focus().focus
        return focus if isinstance(focus, int) else focus.id

    # --- pixels --------------------------------------------------------

    def screenshot(self, x=0, y=0, width=None, height=None):
        """The root window's pixels in the box, black where it leaves the screen."""
        sw, sh = self.size
        width = sw if width is None else width
        height = sh if height is None else height
        image = Image.new('RGB', (width, height))
        left, top = max(x, 0), max(y, 0)
        right, bottom = min(x + width, sw), min(y + height, sh)
        if right > left and bottom > top:
            root = self.screen_root if self.screen_d else self.root
            reply = root.get_image(left, top, right - left, bottom - top,
                                   X.ZPixmap, 0xffffffff)
            part = Image.frombytes('RGB', (right - left, bottom - top),
                                   reply.data, 'raw', 'BGRX')
            image.paste(part, (left - x, top - y))
        return image

    # --- windows -------------------------------------------------------

    def windows(self):
        """Every window below the root, parents before children."""
        found, todo = [], [self.root]
        while todo:
            try:
                children = todo.pop().query_tree().children
            except xerror.XError:
                continue  # gone meanwhile
            found.extend(children)
            todo.extend(children)
        return found

    def pid_of(self, window):
        prop = window.get_full_property(self.atom('_NET_WM_PID'), Xatom.CARDINAL)
        return prop.value[0] if prop and prop.value else None

    def origin(self, window):
        """The window's top left corner in root coordinates, frame or none."""
        reply = self.root.translate_coords(window, 0, 0)
        return reply.x, reply.y

    def size_of(self, window):
        g = window.get_geometry()
        return g.width, g.height

    def bounding_rectangles(self, window):
        """The bounding shape as (x, y, w, h) in window coordinates; None if unshaped."""
        if not window.shape_query_extents().bounding_shaped:
            return None
        reply = window.shape_get_rectangles(shape.SK.Bounding)
        return [(r.x, r.y, r.width, r.height) for r in reply.rectangles]

    def net_wm_state(self, window):
        prop = window.get_full_property(self.atom('_NET_WM_STATE'), Xatom.ATOM)
        return {self.atom_name(a) for a in prop.value} if prop else set()

    def icons(self, window):
        """The window's _NET_WM_ICON images: {(width, height): ARGB values, row by row}."""
        prop = window.get_full_property(self.atom('_NET_WM_ICON'), Xatom.CARDINAL)
        values = list(prop.value) if prop else []
        found, i = {}, 0
        while i + 2 <= len(values):
            w, h = values[i], values[i + 1]
            if not w or not h or i + 2 + w * h > len(values):
                break  # malformed: what came before still counts
            found[(w, h)] = values[i + 2:i + 2 + w * h]
            i += 2 + w * h
        return found

    def top_level_of(self, window):
        """The root's child that holds the window (the WM's frame, or itself)."""
        while True:
            parent = window.query_tree().parent
            if parent.id == self.root.id:
                return window
            window = parent

    def stacking(self):
        """The root's children, bottom to top."""
        return [w.id for w in self.root.query_tree().children]

    def plain_window(self, x, y, width, height, colour=(58, 110, 165),
                     managed=False, events=0, lowest=True):
        """An ordinary window of ours: override-redirect and lowest unless managed."""
        cmap = self.d.screen().default_colormap
        pixel = cmap.alloc_color(*(c * 257 for c in colour)).pixel
        w = self.root.create_window(
            x, y, width, height, 0, self.d.screen().root_depth, X.InputOutput,
            X.CopyFromParent, background_pixel=pixel,
            override_redirect=not managed, event_mask=events | X.StructureNotifyMask)
        w.set_wm_name('xharness')
        if managed:
            # Asks the WM to take our position as given.
            w.set_wm_normal_hints(flags=1 | 4, x=x, y=y, width=width, height=height)
        w.map()
        if lowest and not managed:
            w.configure(stack_mode=X.Below)
        self.d.sync()
        self._own_windows.append(w)
        poll(lambda: w.get_attributes().map_state == X.IsViewable, 5)
        return w

    def destroy_window(self, window):
        if window in self._own_windows:
            self._own_windows.remove(window)
            window.destroy()
            self.d.sync()

    def next_event(self, window, types, timeout):
        """The next event of the given types for window within timeout, else None."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            while self.d.pending_events():
                event = self.d.next_event()
                if event.type in types and event.window.id == window.id:
                    return event
            time.sleep(0.02)
        return None

    def drop_events(self):
        while self.d.pending_events():
            self.d.next_event()

    def close(self):
        for w in self._own_windows:
            try:
                w.destroy()
            except Exception:
                pass
        self._own_windows = []
        for d in (self.d, self.screen_d):
            if d is not None:
                try:
                    d.close()
                except Exception:
                    pass
        self.d = self.screen_d = None
        if self.prefix:
            _remove_prefix(self.prefix)
            self.prefix = None
        self.end_window_manager()
        if self.xvfb:
            _stop(self.xvfb)
        if self.xorg_pid:
            _end_process(self.xorg_pid)
            self.xorg_pid = None
        shutil.rmtree(self.tmp, ignore_errors=True)
        if self in _open:
            _open.remove(self)


def _stop(child, timeout=5):
    """Ends a child of ours: politely, then not; waited for either way."""
    if child.poll() is None:
        child.terminate()
        try:
            child.wait(timeout)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()


def switches(pid):
    """Voluntary and involuntary context switches so far: the process's wake-ups."""
    count = 0
    with open(f'/proc/{pid}/status') as status:
        for line in status:
            if line.startswith(('voluntary_ctxt_switches:', 'nonvoluntary_ctxt_switches:')):
                count += int(line.split()[1])
    return count


def inside(rects, point):
    """Whether the point lies in one of the (x, y, width, height) rectangles."""
    px, py = point
    return any(x <= px < x + w and y <= py < y + h for x, y, w, h in rects)


def _end_process(pid, timeout=5):
    """Ends a process that is not our child, by its id: politely, then not."""
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    if not poll(lambda: not _alive(pid), timeout):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


# Debian's window managers as a user starts them, with their own defaults; HOME is fresh.
# 'weston' is a Wayland session instead: Weston with Xwayland, on the Xvfb as its screen.
WINDOW_MANAGERS = ('openbox', 'fluxbox', 'i3', 'awesome', 'icewm', 'xfwm4')


def _window_manager_command(name, home, size):
    if name == 'openbox':
        return ['openbox', '--sm-disable']
    if name == 'fluxbox':
        return ['fluxbox', '-no-slit']
    if name == 'i3':
        # Without a configuration i3 starts its wizard; this one is the default's first line.
        config = home / 'i3.config'
        config.write_text('font pango:monospace 8\n')
        return ['i3', '-c', str(config)]
    if name == 'awesome':
        return ['awesome', '--no-argb', '-c', '/etc/xdg/awesome/rc.lua']
    if name == 'icewm':
        return ['icewm']
    if name == 'xfwm4':
        # Its settings come over D-Bus from xfconfd, which the session bus starts.
        return ['dbus-run-session', '--', 'xfwm4', '--compositor=off', '--sm-client-disable']
    if name == 'weston':
        # Its desktop shell, on a light background, without the panel's clock changing it.
        config = home / 'weston.ini'
        config.write_text('[core]\nxwayland=true\n\n[shell]\npanel-position=none\n'
                          'background-color=0xffe0e0e0\n')
        width, height = size
        return ['weston', '--backend=x11-backend.so', '--use-pixman', f'--config={config}',
                f'--width={width}', f'--height={height}', '--socket=wayland-glimmerkin']
    raise ValueError(f'no such window manager here: {name}')


def _remove_prefix(prefix):
    # Only one display's Wine uses a clone, so ending its server is safe.
    env = dict(os.environ, WINEPREFIX=str(prefix))
    for flag in ('-k', '-w'):
        subprocess.run(['wineserver', flag], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=30)
    shutil.rmtree(prefix, ignore_errors=True)


def _alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except (PermissionError, OverflowError):
        pass  # someone else's, or no pid at all: not ours to sweep
    return _state(pid) != 'Z'  # an orphan that has ended waits for init to reap it


def _stat(pid):
    """/proc/PID/stat's fields after the command's name (state, parent, group, session, ...)."""
    try:
        text = Path('/proc', str(pid), 'stat').read_text()
    except OSError:
        return []
    return text[text.rfind(')') + 2:].split()


def _state(pid):
    fields = _stat(pid)
    return fields[0] if fields else None


def _session(sid):
    """The live processes of the session that sid leads."""
    found = []
    for entry in os.listdir('/proc'):
        if entry.isdigit():
            fields = _stat(entry)
            if len(fields) > 3 and fields[3] == str(sid) and fields[0] != 'Z':
                found.append(int(entry))
    return found


def _sweep(folder, kinds, remove=lambda path: shutil.rmtree(path, ignore_errors=True)):
    """Our folders carry their maker's pid: those of a run that was killed go now."""
    for kind in kinds:
        for stale in folder.glob(f'{kind}-*-*'):
            pid = stale.name[len(kind) + 1:].split('-')[0]
            if stale.is_dir() and pid.isdigit() and not _alive(int(pid)):
                remove(stale)


def _clone_prefix():
    """A Wine prefix for one display, cloned from the project's.

    Every Wine process of a prefix shares one wineserver and so one set of
    windows and mutexes: a copy of the program under another display, or the
    unit tests, would look like an earlier instance. Hard links keep the clone
    cheap; the registry files are copied, as wineserver rewrites them."""
    base = Path(os.environ.get('WINEPREFIX') or ROOT / 'build' / 'wineprefix')
    if not (base / 'system.reg').is_file():
        # wine-run makes it, under its lock.
        subprocess.run([str(WINE_RUN), 'cmd', '/c', 'exit'], env=dict(os.environ, WINEDEBUG='-all'),
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True, timeout=240)
    _sweep(base.parent, ('wineprefix-e2e',), _remove_prefix)
    clone = Path(tempfile.mkdtemp(prefix=f'wineprefix-e2e-{os.getpid()}-', dir=base.parent))
    # wine-run's lock: no copying a prefix that wineboot is still filling.
    with open(f'{base}.lock', 'a') as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        _copy_prefix(base, clone)
    return clone


def _copy_prefix(base, clone):
    for entry in base.iterdir():
        if entry.name == 'wineserver' or entry.name.endswith('.lock'):
            continue  # Debian's wine names the server's socket folder there: ours is new
        target = clone / entry.name
        if entry.suffix == '.reg' or entry.name == '.update-timestamp':
            shutil.copy2(entry, target)
        elif entry.is_dir() and not entry.is_symlink():
            if subprocess.run(['cp', '-al', str(entry), str(target)],
                              stderr=subprocess.DEVNULL).returncode:
                shutil.rmtree(target, ignore_errors=True)
                shutil.copytree(entry, target, symlinks=True)
        else:
            shutil.copy2(entry, target, follow_symlinks=False)


# Who runs an installed copy when the tests run as root: root may write anywhere.
ORDINARY_USER = (65534, 65534)  # nobody, nogroup

CLONE_NEWNS = 0x00020000
MS_REC, MS_PRIVATE = 0x4000, 0x40000


def read_only_folders():
    """Lets this process (as root) mount folders read-only where only it and its
    children see them: a mount namespace of its own, sharing nothing back."""
    if os.getuid() != 0:
        return  # permissions are enough
    if _libc.unshare(CLONE_NEWNS) != 0 or \
            _libc.mount(b'none', b'/', None, MS_REC | MS_PRIVATE, None) != 0:
        raise OSError(ctypes.get_errno(), 'cannot make a mount namespace of our own')


def wine_app_data(prefix):
    """%APPDATA% of the user in the prefix."""
    users = [p for p in (Path(prefix) / 'drive_c' / 'users').iterdir() if p.name != 'Public']
    if len(users) != 1:
        raise RuntimeError(f'not one user in {prefix}: {users}')
    return users[0] / 'AppData' / 'Roaming'


def _processes_in(folder):
    """Pids of processes whose command line names a file in folder."""
    # Wine shows the program as Z:\path\to\Glimmerkin.exe, so match both spellings.
    unix = str(folder).lower()
    dos = 'z:' + unix.replace('/', '\\')
    pids = []
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            cmdline = Path('/proc', entry, 'cmdline').read_bytes()
        except OSError:
            continue
        text = cmdline.replace(b'\0', b' ').decode(errors='replace').lower()
        if unix in text or dos in text:
            pids.append(int(entry))
    return pids


class Glimmerkin(Closing):
    """The program copied into a fresh folder of its own, so its ini starts fresh;
    under its own file name unless given another. The ini is named after it."""

    def __init__(self, xserver, exe=None, ini=None, name=None, installed=False, config_home=True,
                 env=None, scale=1, marked=False):
        """installed: as a copy in a folder the user cannot write; natively it then runs as
        an ordinary user (nobody, when we are root) with a home of its own, and
        config_home says whether XDG_CONFIG_HOME names a folder in it (else ~/.config is
        used). In Wine the folder is mounted read-only: see read_only_folders(). marked:
        with the marker beside it that its installers put there. env: more of the
        program's environment."""
        self.x = xserver
        self.extra_env = env or {}
        self.scale = scale  # screen pixels to the program's one, on a scaled desktop
        source = program(exe)
        if not source.is_file():
            raise FileNotFoundError(f'{source}: build it first')
        # The server was made for Wine or not; the file had better agree.
        self.native = xserver.prefix is None
        with open(source, 'rb') as f:
            magic = f.read(4)
        if magic[:2] == b'MZ' and self.native or magic == b'\x7fELF' and not self.native:
            raise RuntimeError(f'{source} does not run {"natively" if self.native else "in Wine"}'
                               ' as its X server was made for')
        self.folder = Path(tempfile.mkdtemp(prefix=f'glimmerkin-{os.getpid()}-'))
        # Natively the marker goes to the prefix's bin/../share: the folder is the prefix.
        bin_folder = self.folder / 'bin' if marked and self.native else self.folder
        self.exe = bin_folder / (name or source.name)
        self.exe.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(source, self.exe)
        self.ini = self.exe.with_suffix('.ini')
        if ini is not None:
            self.ini.write_bytes(ini.encode('latin-1') if isinstance(ini, str) else ini)
        self.procs = []
        self.window = None
        self.installed = installed
        self.marked = marked
        self.home = None
        self._mounted = False
        _open.append(self)
        if marked:
            self.marker = (self.folder / 'share' / self.exe.stem.lower() / 'installed' if self.native
                           else self.exe.with_suffix('.installed'))
            self.marker.parent.mkdir(parents=True, exist_ok=True)
            self.marker.write_text('installed\n')
            self._users_folder_of_the_servers_user()
        if installed:
            self._install(config_home)

    def _users_folder_of_the_servers_user(self):
        if self.native:
            self.config = self.x.tmp / 'config'  # the server's XDG_CONFIG_HOME
            self.users_folder = self.config / self.exe.stem.lower()
        else:
            # The prefix serves a whole class: each copy starts without settings of its own.
            self.users_folder = wine_app_data(self.x.prefix) / "Tarvell's Glimmerkin"
        shutil.rmtree(self.users_folder, ignore_errors=True)

    def _install(self, config_home):
        self.folder.chmod(0o755)
        if self.native:
            self.user = ORDINARY_USER if os.getuid() == 0 else None
            self.home = Path(tempfile.mkdtemp(prefix=f'glimmerkin-{os.getpid()}-home-'))
            self.config = self.home / 'config' if config_home else self.home / '.config'
            self.users_folder = self.config / self.exe.stem.lower()
            # Its own, as the server's is root's.
            self.runtime = self.home / 'runtime'
            self.runtime.mkdir(mode=0o700)
            if self.user:
                for path in (self.home, self.runtime):
                    os.chown(path, *self.user)
            self.folder.chmod(0o555)
        else:
            # Root writes wherever the permissions say no: only a read-only mount stops it.
            if os.getuid() == 0:
                subprocess.run(['mount', '--bind', '-o', 'ro', str(self.folder), str(self.folder)],
                               check=True)
                self._mounted = True
            else:
                self.folder.chmod(0o555)
            self._users_folder_of_the_servers_user()

    def users_ini(self):
        return self.users_folder / (self.exe.stem + '.ini')

    def start(self, env=None, ordinary_user=False, preexec=None, exe=None):
        """Starts a copy in the folder; returns its process (the program's own:
        wine-run execs wine). env changes the server's environment (None
        removes a variable); ordinary_user runs it as nobody when we are root;
        preexec runs in the child before the program; exe starts another file
        than the folder's copy."""
        exe = str(exe or self.exe)
        command = [exe] if self.native else [str(WINE_RUN), exe]
        environment = self.x.env(**self.extra_env)
        if self.installed and self.native:
            environment.update(HOME=str(self.home), XDG_RUNTIME_DIR=str(self.runtime),
                               TMPDIR=str(self.runtime))
            if self.config.name == '.config':
                environment.pop('XDG_CONFIG_HOME', None)
            else:
                environment['XDG_CONFIG_HOME'] = str(self.config)
            if self.user:
                command = ['setpriv', f'--reuid={self.user[0]}', f'--regid={self.user[1]}',
                           '--clear-groups'] + command
        elif ordinary_user:
            command = [str(ROOT / 'tools' / 'as-ordinary-user')] + command
        for name, value in (env or {}).items():
            if value is None:
                environment.pop(name, None)
            else:
                environment[name] = value
        dies = _dies_with_us(signal.SIGKILL)

        def before():
            dies()
            if preexec:
                preexec()

        # The folder may be read-only: the logs go beside it.
        logs = self.folder.parent / f'{self.folder.name}-logs'
        logs.mkdir(exist_ok=True)
        with open(logs / f'run{len(self.procs)}.log', 'wb') as log:
            proc = subprocess.Popen(command, cwd=self.folder,
                                    env=environment, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=log,
                                    preexec_fn=before)
        self.procs.append(proc)
        return proc

    def windows(self):
        """Viewable X windows of any copy: by title, or by pid of one we started."""
        pids = {p.pid for p in self.procs} | set(_processes_in(self.folder))
        result = []
        for w in self.x.windows():
            try:
                if w.get_attributes().map_state != X.IsViewable:
                    continue
                if w.get_wm_name() == WINDOW_NAME or self.x.pid_of(w) in pids:
                    result.append(w)
            except xerror.XError:
                pass
        return result

    def wait_window(self, timeout=60):
        """The program's X window, once mapped at its place and painted."""
        unmapped_since = None

        def mapped():
            nonlocal unmapped_since
            if not self.running():
                raise AssertionError('the program ended without a window; its output: '
                                     + self.log())
            found = self.windows()
            if not found and self._unmapped():
                # Created but left off screen: no use waiting long for that.
                unmapped_since = unmapped_since or time.monotonic()
                if time.monotonic() - unmapped_since > 5:
                    raise AssertionError(f'window created but not mapped: {self._unmapped()}')
            return found

        first = poll(mapped, timeout, 0.1)
        if not first:
            raise AssertionError('no Glimmerkin window mapped within %ss (unmapped: %s); '
                                 'its output: %s' % (timeout, self._unmapped(any_size=True),
                                                     self.log()))
        self.window = first[0]
        # Placement may still settle right after mapping, and the first paint follows.
        self.wait_still()
        poll(self._painted, 5, 0.1)
        return self.window

    def _unmapped(self, any_size=False):
        """Where the program's unmapped windows are: Wine leaves off-screen ones unmapped.
        With any_size, also those not (yet) at the face's size, and their sizes."""
        pids = {p.pid for p in self.procs}
        found = []
        for w in self.x.windows():
            try:
                if self.x.pid_of(w) in pids or w.get_wm_name() == WINDOW_NAME:
                    g = w.get_geometry()
                    if any_size:
                        found.append((w.get_wm_name(), g.x, g.y, g.width, g.height))
                    elif (g.width, g.height) == WINDOW_SIZE:
                        found.append((w.get_wm_name(), g.x, g.y))
            except xerror.XError:
                pass
        return found

    def _painted(self):
        x, y = self.position()
        ex, ey = (round((c + 0.5) * self.scale - 0.5) for c in EYES[0])
        return self.x.screenshot(x + ex, y + ey, 1, 1).getpixel((0, 0)) in (EYE_WHITE, (0, 0, 0))

    def position(self):
        return self.x.origin(self.window)

    def wait_still(self, quiet=0.3, timeout=5):
        """The position once it has stopped changing for quiet seconds."""
        last, since = self.position(), time.monotonic()
        deadline = since + timeout
        while time.monotonic() < deadline:
            time.sleep(0.05)
            now = self.position()
            if now != last:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet:
                break
        return last

    def to_screen(self, point):
        x, y = self.position()
        return x + point[0], y + point[1]

    def log(self):
        logs = self.folder.parent / f'{self.folder.name}-logs'
        return ' | '.join(p.read_text(errors='replace').strip()[-500:]
                          for p in sorted(logs.glob('run*.log')))

    def running(self):
        return [p for p in self.procs if p.poll() is None]

    def close(self):
        """Ends every copy started here, and nothing else (of Wine or not)."""
        for proc in self.procs:
            if proc.poll() is None:
                proc.kill()
        for pid in _processes_in(self.folder):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        for proc in self.procs:
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                pass
        poll(lambda: not _processes_in(self.folder), 5)
        if self._mounted:
            subprocess.run(['umount', str(self.folder)], check=False)
            self._mounted = False
        if self.folder.exists():
            self.folder.chmod(0o700)
        shutil.rmtree(self.folder, ignore_errors=True)
        shutil.rmtree(self.folder.parent / f'{self.folder.name}-logs', ignore_errors=True)
        if self.home:
            shutil.rmtree(self.home, ignore_errors=True)
        elif self.installed or self.marked:
            shutil.rmtree(self.users_folder, ignore_errors=True)
        if self in _open:
            _open.remove(self)


# --- reading the eyes -----------------------------------------------------

def pupil(image, centre, radius=6):
    """The black pupil inside the eye disc around centre (image coordinates):
    (centroid_x, centroid_y, pixel_count), or None if none is there."""
    cx, cy = centre
    xs = ys = n = 0
    for y in range(cy - radius, cy + radius + 1):
        for x in range(cx - radius, cx + radius + 1):
            if (x - cx) ** 2 + (y - cy) ** 2 > radius * radius:
                continue
            if max(image.getpixel((x, y))) < 40:
                xs, ys, n = xs + x, ys + y, n + 1
    return (xs / n, ys / n, n) if n else None


def off_white(image, centre, pupil_centre, radius=6):
    """Pixels of the eye disc, clear of the pupil and its edge, that are not the
    eye's white; empty when the white around the pupil is right."""
    cx, cy = centre
    px, py = pupil_centre
    wrong = []
    for y in range(cy - radius, cy + radius + 1):
        for x in range(cx - radius, cx + radius + 1):
            if (x - cx) ** 2 + (y - cy) ** 2 > (radius - 1) ** 2:
                continue  # the rim may blend with the photograph
            if (x - px) ** 2 + (y - py) ** 2 <= 4.5 ** 2:
                continue
            if image.getpixel((x, y)) != EYE_WHITE:
                wrong.append(((x, y), image.getpixel((x, y))))
    return wrong


def crop_around(xserver, window_origin, size=(400, 320)):
    """A screenshot of size centred on the face."""
    x, y = window_origin
    w, h = size
    left = x + WINDOW_SIZE[0] // 2 - w // 2
    top = y + WINDOW_SIZE[1] // 2 - h // 2
    return xserver.screenshot(left, top, w, h)


def draw_pointer(image, x, y):
    """Screenshots leave the cursor out: draws an arrow with its tip at (x, y)."""
    arrow = [(0, 0), (0, 16), (4, 12), (7, 19), (10, 18), (7, 11), (12, 11)]
    ImageDraw.Draw(image).polygon([(x + ax, y + ay) for ax, ay in arrow],
                                  fill=(255, 255, 255), outline=(0, 0, 0))
