#!/usr/bin/python3
"""Figures for the native program beside two old X toys, on one Xvfb with the
same pointer path for each: CPU time and peak memory against oneko (which
also wakes every 70 ms and follows the pointer), and the time from start to a
mapped, shaped window against xeyes. Not a test: it prints what it measured.

    tools/bench_native.py [--exe build/linux/glimmerkin] [--seconds 20] [--starts 5]

Needs oneko and xeyes (apt-get install oneko x11-apps)."""

import argparse
import math
import os
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import xharness as xh  # noqa: E402
from Xlib import X, error as xerror  # noqa: E402

TICKS = os.sysconf('SC_CLK_TCK')


class Toy(xh.Closing):
    """Another program on our X server, ended with us whatever happens."""

    def __init__(self, xserver, command):
        self.proc = subprocess.Popen(command, env=xserver.env(), stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     preexec_fn=xh._dies_with_us(signal.SIGKILL))
        xh._open.append(self)

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        if self in xh._open:
            xh._open.remove(self)


def cpu_seconds(pid):
    """utime + stime of the process so far, and its time on a CPU from the
    scheduler: the clock ticks of the first are too coarse for a toy's 20 s."""
    stat = Path(f'/proc/{pid}/stat').read_text()
    fields = stat[stat.rindex(')') + 2:].split()  # the name may hold spaces and brackets
    ticks = (int(fields[11]) + int(fields[12])) / TICKS
    try:
        on_cpu = int(Path(f'/proc/{pid}/schedstat').read_text().split()[0]) / 1e9
    except (OSError, IndexError, ValueError):
        on_cpu = float('nan')
    return ticks, on_cpu


def peak_rss_kib(pid):
    for line in Path(f'/proc/{pid}/status').read_text().splitlines():
        if line.startswith('VmHWM:'):
            return int(line.split()[1])
    raise RuntimeError(f'no VmHWM for {pid}')


def top_level(xserver, matches):
    """The first of the root's children that matches; windows can vanish meanwhile."""
    for w in xserver.root.query_tree().children:
        try:
            if matches(w):
                return w
        except xerror.XError:
            pass
    return None


def named(name):
    return lambda w: w.get_wm_name() == name


def of_class(res_class):
    return lambda w: (w.get_wm_class() or (None, None))[1] == res_class


def ready(xserver, w):
    """Mapped and viewable, and cut to a shape of at least one rectangle."""
    try:
        return (w.get_attributes().map_state == X.IsViewable
                and bool(xserver.bounding_rectangles(w)))
    except xerror.XError:
        return False


def pointer_at(t, size):
    """The same scripted path for every program: a Lissajous figure over most of
    the screen, through the top centre where the face sits."""
    w, h = size
    return (w / 2 + 0.45 * w * math.sin(2 * math.pi * t / 4.0),
            h / 2 - 0.45 * h * math.cos(2 * math.pi * t / 3.0))


def walk_pointer(xserver, seconds, rate=100):
    start = time.monotonic()
    for k in range(int(seconds * rate)):
        xserver.move(*pointer_at(k / rate, xserver.size))
        wait = start + (k + 1) / rate - time.monotonic()
        if wait > 0:
            time.sleep(wait)


def cpu_and_memory(xserver, pid, alive, seconds):
    """CPU seconds over the pointer walk (start-up left out) as cpu_seconds()
    gives them, and peak RSS in KiB."""
    time.sleep(1)  # start-up done with
    before = cpu_seconds(pid)
    walk_pointer(xserver, seconds)
    if not alive():
        raise RuntimeError(f'process {pid} ended during the walk')
    after = cpu_seconds(pid)
    return tuple(a - b for a, b in zip(after, before)), peak_rss_kib(pid)


def ours_cpu(xserver, exe, seconds):
    with xh.Glimmerkin(xserver, exe=exe) as g:
        g.start()
        g.wait_window()
        return cpu_and_memory(xserver, g.procs[0].pid, g.running, seconds)


def oneko_cpu(xserver, oneko, seconds):
    with Toy(xserver, [oneko, '-time', '70000']) as cat:
        window = xh.poll(lambda: top_level(xserver, named(oneko)) or
                         top_level(xserver, named(Path(oneko).name)), 10)
        if not window:
            raise RuntimeError('oneko showed no window')
        return cpu_and_memory(xserver, cat.proc.pid, lambda: cat.proc.poll() is None, seconds)


def time_to_window(xserver, start, matches, timeout=30):
    """Seconds from starting a program to its window being mapped and shaped."""
    t0 = time.monotonic()
    handle = start()
    found = xh.poll(lambda: (w := top_level(xserver, matches)) and ready(xserver, w), timeout,
                    0.002)
    elapsed = time.monotonic() - t0
    if not found:
        raise RuntimeError('no mapped, shaped window within %ss' % timeout)
    return elapsed, handle


def ours_start(xserver, g):
    def start():
        g.start()
        return g.procs[-1]
    elapsed, proc = time_to_window(xserver, start, named(xh.WINDOW_NAME))
    proc.kill()
    proc.wait()
    # One copy only: the next must not find this one still there.
    xh.poll(lambda: not top_level(xserver, named(xh.WINDOW_NAME)), 10)
    return elapsed


def xeyes_start(xserver):
    toy = None

    def start():
        nonlocal toy
        toy = Toy(xserver, ['xeyes'])
        return toy
    try:
        elapsed, _ = time_to_window(xserver, start, of_class('XEyes'))
    finally:
        if toy:
            toy.close()
    xh.poll(lambda: not top_level(xserver, of_class('XEyes')), 10)
    return elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--exe', default=os.environ.get('GLIMMERKIN_EXE') or xh.DEFAULT_NATIVE,
                        help='the native program (default: GLIMMERKIN_EXE or %(default)s)')
    parser.add_argument('--seconds', type=float, default=20, help='length of the pointer walk')
    parser.add_argument('--starts', type=int, default=5, help='starts timed for each program')
    args = parser.parse_args()

    exe = xh.program(args.exe)
    oneko = shutil.which('oneko') or shutil.which('oneko', path='/usr/games')
    missing = [what for what, found in (('oneko', oneko), ('xeyes', shutil.which('xeyes')))
               if not found]
    if missing:
        sys.exit(f'{" and ".join(missing)} missing: apt-get install -y oneko x11-apps')
    if not exe.is_file():
        sys.exit(f'{exe}: build it first (cmake --preset linux && cmake --build --preset linux)')
    with open(exe, 'rb') as f:
        if f.read(2) == b'MZ':
            sys.exit(f'{exe} is a Windows program: give the native build')

    with xh.XServer(wine=False) as x:
        x.move(0, x.size[1] - 1)
        print(f'pointer walk of {args.seconds:g} s, the same path for each', flush=True)
        our_cpu, our_rss = ours_cpu(x, exe, args.seconds)
        cat_cpu, cat_rss = oneko_cpu(x, oneko, args.seconds)

        print(f'starts: {args.starts} each, after one not counted', flush=True)
        ours, eyes = [], []
        with xh.Glimmerkin(x, exe=exe) as g:
            ours_start(x, g)
            xeyes_start(x)
            for _ in range(args.starts):  # turn about, so that drift hits both alike
                ours.append(ours_start(x, g))
                eyes.append(xeyes_start(x))
        our_start, eyes_start = sum(ours) / len(ours), sum(eyes) / len(eyes)

    rows = [
        ('CPU over the walk (s)', our_cpu[0], cat_cpu[0], 'oneko', '%.3f'),
        ('  the same, from schedstat (s)', our_cpu[1], cat_cpu[1], 'oneko', '%.4f'),
        ('peak RSS (KiB)', our_rss, cat_rss, 'oneko', '%d'),
        ('start to shaped window (ms)', our_start * 1000, eyes_start * 1000, 'xeyes', '%.1f'),
    ]
    print()
    print(f'{"":30} {"glimmerkin":>12} {"other":>12}  {"ratio":>7}')
    for what, mine, theirs, other, fmt in rows:
        ratio = f'{mine / theirs:7.2f}' if theirs else '    n/a'  # under one clock tick
        print(f'{what:30} {fmt % mine:>12} {fmt % theirs:>12}  {ratio}  (vs {other})')
    print('starts (ms): glimmerkin ' + ' '.join(f'{t * 1000:.1f}' for t in ours)
          + ' | xeyes ' + ' '.join(f'{t * 1000:.1f}' for t in eyes))


if __name__ == '__main__':
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(130)  # all it started is closed by now
