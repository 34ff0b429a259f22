"""A window manager on one of our X servers, started as a user starts it (with its own defaults,
a fresh home), or Weston with Xwayland nested in it; and its workspaces."""

import os
import signal
import subprocess
import time
from pathlib import Path

from Xlib import X, Xatom, error as xerror
from Xlib.protocol import event as xevent

from .processes import dies_with_us, end_process, session_members, stop
from .waiting import poll

# Debian's window managers; 'weston' is a Wayland session instead: Weston with Xwayland, on the
# Xvfb as its screen.
WINDOW_MANAGERS = ('openbox', 'fluxbox', 'i3', 'awesome', 'icewm', 'xfwm4')


def _command(name, home, size):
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


class WindowManager:
    """The window manager (or compositor) called name on server, with its files in server.tmp;
    once made, it manages the server's windows. end() ends it and all it started."""

    def __init__(self, server, name):
        self.server, self.name = server, name
        folder = Path(server.tmp)
        home = folder / 'home'
        home.mkdir()
        env = server.env(HOME=str(home))
        for var in ('XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_DATA_HOME'):
            env[var] = str(folder / var.lower())
        # Its sockets (i3's, Weston's) go here, not to /tmp.
        env['XDG_RUNTIME_DIR'] = str(folder / 'wm-runtime')
        os.mkdir(env['XDG_RUNTIME_DIR'], 0o700)
        # GTK's window managers would start the accessibility bus and its registry.
        env['NO_AT_BRIDGE'] = '1'
        self.wayland_socket = Path(env['XDG_RUNTIME_DIR'], 'wayland-glimmerkin') \
            if name == 'weston' else None
        self.log_path = folder / f'{name}.log'
        # A session of its own: what it starts (D-Bus, xfconfd, Xwayland, Weston's clients) is
        # found by it and ended with it.
        with open(self.log_path, 'wb') as log:
            self.process = subprocess.Popen(
                _command(name, home, server.size), env=env, stdin=subprocess.DEVNULL, cwd=home,
                start_new_session=True, stdout=log, stderr=log,
                preexec_fn=dies_with_us(signal.SIGTERM))
        if name == 'weston':
            server.use_xwayland(self._xwayland(), self.wayland_socket)
        if not poll(self._ready, 20):
            raise RuntimeError(f'{name} did not come up: ' + self.log())
        # The check window comes before a window manager reads requests: a program mapped then
        # may stay unmapped at its first size. A window it has framed shows it is reading them.
        if not self._frames_a_window():
            raise RuntimeError(f'{name} frames no window: ' + self.log())

    def _xwayland(self):
        """The display of the Xwayland that Weston starts for its first client."""
        def listening():
            if self.process.poll() is not None:
                raise RuntimeError('weston exited: ' + self.log())
            for line in self.log_path.read_text(errors='replace').splitlines():
                if 'xserver listening on display ' in line:
                    return line.rsplit(' ', 1)[1]
            return None

        name = poll(listening, 20)
        if not name:
            raise RuntimeError('weston started no Xwayland: ' + self.log())
        return name

    def end(self):
        """Ends the window manager (or compositor) and all it started."""
        stop(self.process)
        for pid in session_members(self.process.pid):
            end_process(pid)

    def log(self):
        return self.log_path.read_text(errors='replace')[-2000:]

    def _ready(self):
        if self.process.poll() is not None:
            raise RuntimeError(f'{self.name} exited: ' + self.log())
        server = self.server
        check = server.atom('_NET_SUPPORTING_WM_CHECK')
        prop = server.root.get_full_property(check, Xatom.WINDOW)
        if not prop or not prop.value:
            return False
        child = server.d.create_resource_object('window', prop.value[0])
        try:
            own = child.get_full_property(check, Xatom.WINDOW)
        except xerror.XError:
            return False
        return bool(own and own.value and own.value[0] == prop.value[0])

    def _frames_a_window(self, timeout=20):
        """Maps windows until the window manager frames one: those mapped too early it never
        sees."""
        d, root = self.server.d, self.server.root
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            probe = root.create_window(0, 0, 10, 10, 0, d.screen().root_depth,
                                       X.InputOutput, X.CopyFromParent)
            probe.set_wm_name('xharness-probe')
            probe.map()
            d.sync()
            try:
                if poll(lambda: probe.query_tree().parent.id != root.id, 0.25):
                    return True
            finally:
                probe.destroy()
                d.sync()
        return False


def switch_desktop(server, number):
    """Shows workspace `number` (from 0), as a pager or a key of the window manager would."""
    if server.window_manager == 'i3':
        # i3 makes a workspace only when it is asked for by name.
        prop = server.root.get_full_property(server.atom('I3_SOCKET_PATH'), X.AnyPropertyType)
        subprocess.run(['i3-msg', '-s', bytes(prop.value).decode(), f'workspace {number + 1}'],
                       stdout=subprocess.DEVNULL, check=True, timeout=10)
    else:
        message = xevent.ClientMessage(window=server.root,
                                       client_type=server.atom('_NET_CURRENT_DESKTOP'),
                                       data=(32, [number, X.CurrentTime, 0, 0, 0]))
        server.root.send_event(message, event_mask=X.SubstructureRedirectMask
                               | X.SubstructureNotifyMask)
        server.d.sync()
    return poll(lambda: current_desktop(server) == number, 5)


def current_desktop(server):
    prop = server.root.get_full_property(server.atom('_NET_CURRENT_DESKTOP'), Xatom.CARDINAL)
    return prop.value[0] if prop and len(prop.value) else None
