"""Which program the tests drive.

GLIMMERKIN_EXE names it (default build/windows/Glimmerkin.exe, or build/linux/glimmerkin when
GLIMMERKIN_NATIVE=1); GLIMMERKIN_NATIVE=1 or 0 says whether it runs without Wine, else its file
does (ELF or not)."""

import os
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
DEFAULT_EXE = ROOT / 'build' / 'windows' / 'Glimmerkin.exe'
DEFAULT_NATIVE = ROOT / 'build' / 'linux' / 'glimmerkin'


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
