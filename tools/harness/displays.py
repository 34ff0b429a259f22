"""Display numbers for our X servers, and an X server started on a free one.

GLIMMERKIN_DISPLAYS=FIRST-LAST (e.g. 100-199) keeps the numbers in that range, as users of a
shared machine need; without it the server picks any free number from :0 up (-displayfd).
-displayfd cannot be kept to a range, so there each number is tried in turn: the server takes
its lock file /tmp/.X<n>-lock itself and ends when another holds it or the socket, so two runs
racing for one number never share it.

As a command, for the shell tools (tools/xvfb-display, tools/xorg-display):
    python3 -m harness.displays PIDFILE LOGFILE SERVER [ARGUMENT...]
starts SERVER on a free display, leaves it running, writes its pid to PIDFILE and prints its
name (":100") once it answers."""

import os
import subprocess
import sys
import time
from pathlib import Path

from .processes import alive

VARIABLE = 'GLIMMERKIN_DISPLAYS'
# What the server says when another server has the number.
_TAKEN = ('Server is already active', 'server already running', 'Cannot establish any listening sockets')


def display_range():
    """The numbers GLIMMERKIN_DISPLAYS allows, or None for any."""
    text = os.environ.get(VARIABLE, '').strip()
    if not text:
        return None
    first, dash, last = text.partition('-')
    try:
        first, last = int(first), int(last if dash else first)
    except ValueError:
        first = last = -1
    if not 0 <= first <= last:
        raise ValueError(f'{VARIABLE}={text}: not a range of display numbers such as 100-199')
    return range(first, last + 1)


def lock_holder(number):
    """The pid in /tmp/.X<n>-lock when one is written there, else None."""
    try:
        text = Path(f'/tmp/.X{number}-lock').read_text().strip()
    except OSError:
        return None
    return int(text) if text.isdigit() else None


def _held(number):
    pid = lock_holder(number)
    return pid is not None and alive(pid)  # else stale: the server removes it


def _try(command, number, log_path, timeout, **popen):
    """Starts command on :number (any number when None); its number once it answers, else None
    when the number was taken. Raises when it failed otherwise."""
    read_end, write_end = os.pipe()
    where = [] if number is None else [f':{number}']
    with open(log_path, 'wb') as log:
        proc = subprocess.Popen([command[0], *where, *command[1:], '-displayfd', str(write_end)],
                                pass_fds=(write_end,), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=log, **popen)
    os.close(write_end)
    os.set_blocking(read_end, False)
    said = b''
    deadline = time.monotonic() + timeout
    try:
        while not said.endswith(b'\n'):
            try:
                chunk = os.read(read_end, 16)
            except BlockingIOError:
                chunk = None
            if chunk:
                said += chunk
                continue
            if proc.poll() is not None:
                break
            if time.monotonic() > deadline:
                proc.kill()
                proc.wait()
                break
            time.sleep(0.02)
    finally:
        os.close(read_end)
    if said.endswith(b'\n'):
        return proc, ':' + said.decode().strip()
    text = Path(log_path).read_text(errors='replace')
    if number is not None and proc.returncode is not None and any(t in text for t in _TAKEN):
        return None, None
    raise RuntimeError(f'{command[0]} did not start: {text[-2000:]}')


def start(command, log_path, timeout=20, **popen):
    """Starts the X server command (its arguments without a display) on a free display: its
    process and its name (':100'). popen: more for subprocess.Popen."""
    numbers = display_range()
    if numbers is None:
        return _try(command, None, log_path, timeout, **popen)
    for number in numbers:
        if _held(number):
            continue
        proc, name = _try(command, number, log_path, timeout, **popen)
        if proc:
            return proc, name
    raise RuntimeError(f'no free display in {VARIABLE}={os.environ[VARIABLE]}')


def forget(name, pid):
    """What a server of ours that was killed leaves behind: its lock and its socket."""
    number = name.lstrip(':').split('.')[0]
    if lock_holder(number) == pid:
        for path in (f'/tmp/.X11-unix/X{number}', f'/tmp/.X{number}-lock'):
            try:
                os.unlink(path)
            except OSError:
                pass


def forget_all_of(pids):
    """The locks and sockets that servers among pids left behind (a compositor that reserves
    its Xwayland's displays itself and was ended)."""
    for lock in Path('/tmp').glob('.X*-lock'):
        number = lock.name[2:-len('-lock')]
        holder = lock_holder(number)
        if number.isdigit() and holder in pids and not _held(number):
            forget(f':{number}', holder)


def main(arguments):
    if len(arguments) < 3:
        print('usage: python3 -m harness.displays PIDFILE LOGFILE SERVER [ARGUMENT...]',
              file=sys.stderr)
        return 2
    pidfile, log_path, command = arguments[0], arguments[1], arguments[2:]
    try:
        proc, name = start(command, log_path)
    except (RuntimeError, ValueError, OSError) as e:
        print(e, file=sys.stderr)
        return 1
    Path(pidfile).write_text(f'{proc.pid}\n')
    print(name)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
