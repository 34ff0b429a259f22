"""Processes: children that end with us, ending others by id, and what is still open when this
process ends (a failed setUpClass, ctest ending us with SIGTERM), closed newest first."""

import atexit
import ctypes
import os
import signal
import subprocess
import sys
from pathlib import Path

from .waiting import poll

_libc = ctypes.CDLL(None, use_errno=True)
PR_SET_PDEATHSIG = 1


def dies_with_us(sig):
    """A preexec_fn: the child gets sig when we die, even by SIGKILL (a ctest timeout)."""
    return lambda: _libc.prctl(PR_SET_PDEATHSIG, sig)


_open = []


class Closing:
    """Closed at the end of a with-statement, and at exit if still open then. A subclass calls
    opened() once it holds something and closed() when it has let go."""

    def opened(self):
        _open.append(self)

    def closed(self):
        if self in _open:
            _open.remove(self)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


@atexit.register
def _close_open():
    for thing in reversed(list(_open)):
        try:
            thing.close()
        except Exception as e:  # the others are still to be closed
            print(f'closing {thing!r} at exit: {e!r}', file=sys.stderr)


def _interrupt(signum, frame):
    # KeyboardInterrupt gets through unittest, so the atexit clean-up runs.
    raise KeyboardInterrupt(f'signal {signum}')


if signal.getsignal(signal.SIGTERM) is signal.SIG_DFL:
    signal.signal(signal.SIGTERM, _interrupt)


def stop(child, timeout=5):
    """Ends a child of ours: politely, then not; waited for either way."""
    if child.poll() is None:
        child.terminate()
        try:
            child.wait(timeout)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()


def stop_session(child, timeout=10):
    """Ends a child of ours that leads a session of its own (start_new_session), and all that
    runs in it: politely, then not; waits until every one is gone. The pids that were in it, for
    what they may leave behind."""
    members = session_members(child.pid)
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(child.pid, sig)
        except ProcessLookupError:
            pass
        if poll(lambda: child.poll() is not None and not any(alive(pid) for pid in members), timeout):
            break
    child.wait()
    return members


def end_process(pid, timeout=5):
    """Ends a process that is not our child, by its id: politely, then not."""
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    if not poll(lambda: not alive(pid), timeout):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def alive(pid):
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


def session_members(sid):
    """The live processes of the session that sid leads."""
    found = []
    for entry in os.listdir('/proc'):
        if entry.isdigit():
            fields = _stat(entry)
            if len(fields) > 3 and fields[3] == str(sid) and fields[0] != 'Z':
                found.append(int(entry))
    return found


def processes_in(folder):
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


def switches(pid):
    """Voluntary and involuntary context switches so far: the process's wake-ups."""
    count = 0
    with open(f'/proc/{pid}/status') as status:
        for line in status:
            if line.startswith(('voluntary_ctxt_switches:', 'nonvoluntary_ctxt_switches:')):
                count += int(line.split()[1])
    return count
