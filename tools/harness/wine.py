"""Wine prefixes: the project's own, one per user, and a clone of it for each X server.

Every Wine process of a prefix shares one wineserver and so one set of windows and mutexes: a
copy of the program under another display, or the unit tests, would look like an earlier
instance; so each server gets a clone. A prefix belongs to the user who made it (Wine refuses
another's, and would add a second user to its copy): another user's tests use a prefix of
their own beside it, WINEPREFIX-UID."""

import fcntl
import os
import shutil
import subprocess
import tempfile
from pathlib import Path

from .places import remove, sweep
from .program import ROOT

WINE_RUN = ROOT / 'tools' / 'wine-run'


def base_prefix():
    """The prefix the clones come from: WINEPREFIX (else build/wineprefix), or when that is
    another user's, one of our own beside it, as tools/wine-run chooses."""
    return Path(subprocess.run([str(WINE_RUN), '--prefix'], stdout=subprocess.PIPE, text=True,
                               check=True, timeout=30).stdout.strip())


def app_data(prefix):
    """%APPDATA% of the user in the prefix."""
    users = [p for p in (Path(prefix) / 'drive_c' / 'users').iterdir() if p.name != 'Public']
    if len(users) != 1:
        raise RuntimeError(f'not one user in {prefix}: {users}')
    return users[0] / 'AppData' / 'Roaming'


def remove_prefix(prefix):
    """Ends the clone's wineserver, removes the folder it kept its socket in (tools/wine-run
    --end), then the clone. Only one display's Wine uses a clone, so ending its server is safe."""
    subprocess.run([str(WINE_RUN), '--end'], env=dict(os.environ, WINEPREFIX=str(prefix)),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    remove(prefix)


def clone_prefix():
    """A Wine prefix for one display, cloned from the user's. Hard links keep the clone cheap;
    the registry files are copied, as wineserver rewrites them."""
    base = base_prefix()
    if not (base / 'system.reg').is_file():
        # wine-run makes it, under its lock.
        subprocess.run([str(WINE_RUN), 'cmd', '/c', 'exit'],
                       env=dict(os.environ, WINEPREFIX=str(base), WINEDEBUG='-all'),
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True, timeout=240)
    sweep(base.parent, (f'{base.name}-e2e',), remove_prefix)
    clone = Path(tempfile.mkdtemp(prefix=f'{base.name}-e2e-{os.getpid()}-', dir=base.parent))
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
