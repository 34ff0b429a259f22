"""Copies of the program started on one of our servers, as a user starts them: each in a fresh
folder of its own (so its ini starts fresh), natively or in Wine, optionally installed; their
windows found, their output kept."""

import os
import shutil
import signal
import subprocess
import time

from Xlib import X, error as xerror

from . import mounts, places, wine
from .wine import WINE_RUN
from .face import EYE_WHITE, EYES, WINDOW_NAME, WINDOW_SIZE
from .processes import Closing, dies_with_us, processes_in
from .program import ROOT, program
from .screenshots import screenshot
from .waiting import poll

# Who runs an installed copy when the tests run as root: root may write anywhere.
ORDINARY_USER = (65534, 65534)  # nobody, nogroup


class Glimmerkin(Closing):
    """The program copied into a fresh folder of its own, so its ini starts fresh;
    under its own file name unless given another. The ini is named after it."""

    def __init__(self, xserver, exe=None, ini=None, name=None, installed=False, config_home=True,
                 env=None, scale=1, marked=False):
        """installed: as a copy in a folder the user cannot write; natively it then runs as
        an ordinary user (nobody, when we are root) with a home of its own, and
        config_home says whether XDG_CONFIG_HOME names a folder in it (else ~/.config is
        used). In Wine the folder is mounted read-only: see mounts.read_only_folders(). marked:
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
        self.procs = []
        self.window = None
        self.installed = installed
        self.marked = marked
        self.home = None
        self.users_folder = None
        self._mounted = False
        self.folder = places.folder('glimmerkin')
        self.opened()
        # Natively the marker goes to the prefix's bin/../share: the folder is the prefix.
        bin_folder = self.folder / 'bin' if marked and self.native else self.folder
        self.exe = bin_folder / (name or source.name)
        self.exe.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(source, self.exe)
        self.ini = self.exe.with_suffix('.ini')
        if ini is not None:
            self.ini.write_bytes(ini.encode('latin-1') if isinstance(ini, str) else ini)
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
            self.users_folder = wine.app_data(self.x.prefix) / "Tarvell's Glimmerkin"
        shutil.rmtree(self.users_folder, ignore_errors=True)

    def _install(self, config_home):
        self.folder.chmod(0o755)
        if self.native:
            self.user = ORDINARY_USER if os.getuid() == 0 else None
            self.home = places.folder('glimmerkin-home')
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
                mounts.mount_read_only(self.folder)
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
        dies = dies_with_us(signal.SIGKILL)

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

    def start_second(self, **start):
        """Another start beside the running copy, which is to end at once: its process, ended,
        checked with the first still running. start: as start() takes it."""
        second = self.start(**start)
        try:
            second.wait(10)
        except subprocess.TimeoutExpired:
            raise AssertionError('the second copy is still running after 10 s') from None
        if second.returncode != 0:
            raise AssertionError(f'the second copy ended with {second.returncode}: {self.log()}')
        if self.procs[0].poll() is not None:
            raise AssertionError('the first copy ended')
        return second

    def windows(self):
        """Viewable X windows of any copy: by title, or by pid of one we started."""
        pids = {p.pid for p in self.procs} | set(processes_in(self.folder))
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
        return screenshot(self.x, x + ex, y + ey, 1, 1).getpixel((0, 0)) in (EYE_WHITE, (0, 0, 0))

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
        for pid in processes_in(self.folder):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        for proc in self.procs:
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                pass
        poll(lambda: not processes_in(self.folder), 5)
        if self._mounted:
            mounts.unmount(self.folder)
            self._mounted = False
        places.remove(self.folder)
        places.remove(self.folder.parent / f'{self.folder.name}-logs')
        if self.home:
            places.remove(self.home)
        elif self.users_folder:
            places.remove(self.users_folder)
        self.closed()
