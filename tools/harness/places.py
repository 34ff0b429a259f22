"""The places a test process makes things in, and their removal.

Each test process gets a folder of its own under build/ (build/e2e-UID/run-PID-*), with its own
HOME and TMPDIR, removed when it ends (or by the next run, when it was killed): what the tests and
the programs they start make goes there, not to /tmp or the user's home. D-Bus's autolaunch and
Wine's menu builder, which would write to the home folder, are switched off."""

import contextlib
import os
import shutil
import tempfile
from pathlib import Path

from .processes import Closing, alive
from .program import ROOT

# Wine's menu builder writes menu entries and icons into the home folder for shortcuts.
WINE_DLL_OVERRIDES = 'mscoree,mshtml=;winemenubuilder.exe=d'


def remove(path):
    """Removes a folder of ours even where a test made parts of it read-only."""
    path = Path(path)
    if not path.exists() and not path.is_symlink():
        return
    if path.is_dir() and not path.is_symlink():
        for folder, _, _ in os.walk(path):
            with contextlib.suppress(OSError):
                os.chmod(folder, 0o700)
    shutil.rmtree(path, ignore_errors=True)


def sweep(folder, kinds, remove=remove):
    """Our folders carry their maker's pid (KIND-PID-...): those of a run that was killed go."""
    for kind in kinds:
        for stale in Path(folder).glob(f'{kind}-*-*'):
            pid = stale.name[len(kind) + 1:].split('-')[0]
            if stale.is_dir() and pid.isdigit() and not alive(int(pid)):
                remove(stale)


def folder(kind):
    """A fresh folder in TMPDIR named KIND-PID-..., that a later run sweeps if we are killed."""
    return Path(tempfile.mkdtemp(prefix=f'{kind}-{os.getpid()}-'))


def _runs_folder():
    """build/e2e-UID, or where build/ cannot be written, one in the system's temporary folder."""
    for base in (ROOT / 'build', Path(tempfile.gettempdir())):
        runs = base / f'e2e-{os.getuid()}'
        try:
            runs.mkdir(mode=0o755, parents=True, exist_ok=True)
        except OSError:
            continue
        if runs.is_dir() and not runs.is_symlink() and runs.stat().st_uid == os.getuid():
            return runs
    raise RuntimeError(f'no folder for the tests\' files: {ROOT / "build"} cannot be written')


def _settle():
    runs = _runs_folder()
    sweep(runs, ('run',))
    run = Path(tempfile.mkdtemp(prefix=f'run-{os.getpid()}-', dir=runs))
    run.chmod(0o755)  # the ordinary user that some programs run as passes through
    home, tmp = run / 'home', run / 'tmp'
    home.mkdir(mode=0o700)
    # As /tmp is: others' programs make their folders there too.
    tmp.mkdir()
    tmp.chmod(0o1777)
    overrides = os.environ.get('WINEDLLOVERRIDES')
    os.environ.update(
        HOME=str(home), TMPDIR=str(tmp),
        DBUS_SESSION_BUS_ADDRESS='disabled:',
        WINEDLLOVERRIDES=f'{overrides};winemenubuilder.exe=d' if overrides else WINE_DLL_OVERRIDES)
    tempfile.tempdir = None  # read TMPDIR again
    _Run(run).opened()
    return run


class _Run(Closing):
    """The first thing open, so the last closed at exit: after what was started in it."""

    def __init__(self, path):
        self.path = path

    def close(self):
        remove(self.path)
        self.closed()


RUN = _settle()
