"""An X server of our own and what is on it: Xvfb (optionally managed by a window manager), or
Xorg with the dummy driver and two monitors; its connection, the environment for programs on
it, its windows and their properties, and plain windows of ours."""

import os
import signal
import subprocess
import time

from Xlib import X, Xatom, display as xdisplay, error as xerror
from Xlib.ext import shape
from Xlib.protocol import display as xprotocol, event as xevent

from . import displays, places
from . import wine as wine_prefixes
from .processes import Closing, dies_with_us, end_process, stop
from .program import ROOT, native
from .waiting import poll
from .window_managers import WindowManager

XORG_DISPLAY = ROOT / 'tools' / 'xorg-display'


def open_display(name):
    """A connection of its own: python-xlib keeps one table of extension events for every
    connection, which a second server's numbering would spoil."""
    xprotocol.Display.event_classes = xevent.event_class.copy()
    d = xdisplay.Display(name)
    d.display.event_classes = xprotocol.Display.event_classes
    xprotocol.Display.event_classes = xevent.event_class.copy()
    return d


class XServer(Closing):
    """An Xvfb of our own, optionally managed by a window manager (True: openbox; or one of
    window_managers.WINDOW_MANAGERS by name, or 'weston'), with a Wine prefix of its own unless
    the program is native (wine=None: as native() says); closes all it started. With
    monitors=True, an Xorg with the dummy driver instead (tools/xorg-display: two monitors side
    by side, the primary on the right), whose layout xrandr() changes. Its display number is
    one that GLIMMERKIN_DISPLAYS allows."""

    def __init__(self, width=1280, height=1024, window_manager=False, wine=None, monitors=False):
        self._size = (width, height)
        self.window_manager = 'openbox' if window_manager is True else window_manager
        self.monitors = monitors
        self.tmp = places.folder('xserver')
        self.xvfb = self.wm = None
        self.xorg_pid = None
        self.d = None
        # Where the pointer moves and the screen is seen: the X server itself, or under Weston
        # the Xvfb that Weston's output window is on.
        self.screen_d = self.screen_root = None
        self.wayland_socket = None
        self.name = self.screen_name = None
        self.prefix = self.runtime = None
        self._own_windows = []
        self.opened()
        try:
            if monitors:
                self._start_xorg()
            else:
                self._start_xvfb()
            if window_manager:
                self.wm = WindowManager(self, self.window_manager)
            if wine is None:
                wine = not native()
            if wine:
                self.prefix = wine_prefixes.clone_prefix()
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
        if self.window_manager == 'weston' or not self.monitors:
            return self._size
        g = self.root.get_geometry()
        return g.width, g.height

    @property
    def screen_display(self):
        """The connection to the server that shows the screen and takes the pointer."""
        return self.screen_d or self.d

    def _start_xorg(self):
        pidfile = self.tmp / 'xorg.pid'
        result = subprocess.run([str(XORG_DISPLAY), str(pidfile)], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, timeout=60)
        if pidfile.exists() and pidfile.read_text().strip().isdigit():
            self.xorg_pid = int(pidfile.read_text())
        if result.returncode:
            raise RuntimeError('Xorg did not start: ' + result.stderr)
        self._connect(result.stdout.strip())

    def _start_xvfb(self):
        w, h = self._size
        self.xvfb, name = displays.start(
            ['Xvfb', '-screen', '0', f'{w}x{h}x24', '-nolisten', 'tcp', '-noreset'],
            self.tmp / 'xvfb.log', preexec_fn=dies_with_us(signal.SIGTERM))
        self._connect(name)

    def _connect(self, name):
        self.name = self.screen_name = name
        self.d = open_display(name)
        self.root = self.screen_root = self.d.screen().root

    def use_xwayland(self, name, wayland_socket):
        """From here on the server is Weston's Xwayland; the pointer and the pixels stay
        Xvfb's, where Weston's output fills the screen from its corner."""
        self.screen_d = self.d
        self.wayland_socket = wayland_socket
        self.name = name
        self.d = open_display(name)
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

    def env(self, **extra):
        """The environment of a program on this server."""
        env = dict(os.environ, DISPLAY=self.name)
        if self.wayland_socket and self.screen_d:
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

    def focus(self):
        """The window with the keyboard focus (an id; 0 for none, 1 for the pointer's root)."""
        focus = self.d.get_input_focus().focus
        return focus if isinstance(focus, int) else focus.id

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
            wine_prefixes.remove_prefix(self.prefix)
            self.prefix = None
        if self.wm:
            self.wm.end()
        if self.xvfb:
            stop(self.xvfb)
            displays.forget(self.screen_name, self.xvfb.pid)
            self.xvfb = None
        if self.xorg_pid:
            end_process(self.xorg_pid)
            displays.forget(self.screen_name, self.xorg_pid)
            self.xorg_pid = None
        places.remove(self.tmp)
        self.closed()


def inside(rects, point):
    """Whether the point lies in one of the (x, y, width, height) rectangles (a window's shape)."""
    px, py = point
    return any(x <= px < x + w and y <= py < y + h for x, y, w, h in rects)
