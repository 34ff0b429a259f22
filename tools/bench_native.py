#!/usr/bin/python3
"""Figures for the native program beside two old X toys, side by side on one
Xvfb: oneko -time 70000 (which also wakes every 70 ms and follows the pointer)
and xeyes (which draws only when the pointer moves). Each runs alone through a
moving phase (the pointer moved through XTest every 10 ms, which makes the raw
events a real mouse makes) and a still phase (the pointer left alone). Printed
as medians of the runs: the program's CPU, the X server's CPU that it causes
(the server's CPU in that phase less its CPU in the same phase with no program
running), peak RSS, PSS and USS (the pages it shares counted by their share, and
its own pages alone, from /proc/PID/smaps_rollup at the end of the phases), and
the time from start to a mapped, shaped window, and wake-ups a second in each
phase (voluntary and involuntary context switches, /proc/PID/status). Beside
them, two floors: a 70 ms poller, a loop that only wakes every 70 ms and does
nothing else, and an asker, a loop that only asks the X server for the pointer
every 490 ms, as a program at rest must for a warp (both built here with c++).
Not a test: it prints what it measured and how it compares with the targets.

Then the same beside oneko and xeyes in a KDE-like Wayland session: kwin_wayland with Xwayland
nested in an Xvfb under a session bus of its own, the program's KWin script pushing the pointer
over the bus, all three under the same Xwayland, the pointer moved through XTest on the OUTER
Xvfb (which KWin reads as its own device: over the empty desktop, where only the script sees it).
Beside them the program again without the session (no WAYLAND_DISPLAY, no bus, as in an X11
session) on the same Xwayland: the bus's cost in memory, side by side. There the session's CPU
is that of kwin, Xwayland, the outer Xvfb and the session bus together, less their own in the
same phase with no program running.

Then the face dragged with the left button, natively only: without a window
manager, where the program moves the window itself, and under openbox, which
moves it for the program. Three phases in a row: moving (XTest motions every
2 ms, a circle a second), held still (the button down, no motion) and after
(the button up, the pointer left alone, the program back at rest).

    tools/bench_native.py [--exe build/linux/glimmerkin] [--before OLD_EXE] [--seconds 10] [--runs 5]
                          [--drag-only | --no-drag] [--kwin-only | --no-kwin]

With --before, an older build of the program runs in turn with the others, so
that before and after are measured side by side on the same server.

Needs oneko and xeyes (apt-get install oneko x11-apps), and for the Wayland session
kwin-wayland, xwayland and dbus-daemon."""

import argparse
import math
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness.face import FOREHEAD, WINDOW_NAME  # noqa: E402
from harness.compositors import Compositor, with_kwin_script  # noqa: E402
from harness.pointer import move, press, release  # noqa: E402
from harness.processes import Closing, dies_with_us, switches  # noqa: E402
from harness.program import DEFAULT_NATIVE, program  # noqa: E402
from harness.servers import XServer  # noqa: E402
from harness.sessions import Glimmerkin  # noqa: E402
from harness.waiting import poll  # noqa: E402
from Xlib import X, error as xerror  # noqa: E402

# What the program should reach, as a share of the other's figure.
TARGETS = {
    'cpu moving': ('oneko', 0.8),
    'cpu still': ('oneko', 0.15),
    'server moving': ('oneko', 1.0),
    'server still': ('oneko', 1.0),
    'peak RSS': ('oneko', 0.8),
    'start-up': ('xeyes', 1.0),
}
# Wake-ups a second while still, at most: the 490 ms question alone costs two each.
STILL_WAKEUPS = 5


class Toy(Closing):
    """Another program on our X server, ended with us whatever happens."""

    def __init__(self, xserver, command):
        self.proc = subprocess.Popen(command, env=xserver.env(), stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     preexec_fn=dies_with_us(signal.SIGKILL))
        self.pid = self.proc.pid
        self.opened()

    def alive(self):
        return self.proc.poll() is None

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self.closed()


def cpu_seconds(pid):
    """The process's time on a CPU from the scheduler: finer than the clock
    ticks of utime and stime, which are too coarse for a toy's few seconds."""
    return int(Path(f'/proc/{pid}/schedstat').read_text().split()[0]) / 1e9


def memory_kib(pid):
    """Peak RSS, and PSS and USS now."""
    peak = None
    for line in Path(f'/proc/{pid}/status').read_text().splitlines():
        if line.startswith('VmHWM:'):
            peak = int(line.split()[1])
    if peak is None:
        raise RuntimeError(f'no VmHWM for {pid}')
    rollup = {}
    for line in Path(f'/proc/{pid}/smaps_rollup').read_text().splitlines():
        name, colon, value = line.partition(':')
        if colon and value.split() and value.split()[0].isdigit():
            rollup[name] = int(value.split()[0])
    return {'peak RSS': peak, 'PSS': rollup['Pss'],
            'USS': rollup['Private_Clean'] + rollup['Private_Dirty']}


def top_level(xserver, matches, depth=3):
    """The first of the root's children that matches, or of their children within depth, where
    a window manager has framed it; windows can vanish meanwhile."""
    def search(parent, depth):
        try:
            children = parent.query_tree().children
        except xerror.XError:
            return None
        for w in children:
            try:
                if matches(w):
                    return w
            except xerror.XError:
                pass
        for w in children if depth > 1 else ():
            if (found := search(w, depth - 1)):
                return found
        return None
    return search(xserver.root, depth)


def named(*names):
    return lambda w: w.get_wm_name() in names


def of_class(res_class):
    return lambda w: (w.get_wm_class() or (None, None))[1] == res_class


def ready(xserver, w, shaped):
    """Mapped and viewable, and when asked cut to a shape of at least one rectangle."""
    try:
        return (w.get_attributes().map_state == X.IsViewable
                and (not shaped or bool(xserver.bounding_rectangles(w))))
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
        move(xserver, *pointer_at(k / rate, xserver.size))
        wait = start + (k + 1) / rate - time.monotonic()
        if wait > 0:
            time.sleep(wait)


def rest_pointer(xserver, seconds):
    move(xserver, *pointer_at(0, xserver.size))
    time.sleep(seconds)


PHASES = (('moving', walk_pointer), ('still', rest_pointer))


def phases(xserver, pid, alive, seconds, servers=None):
    """{phase: (the program's CPU seconds, the server's, the program's wake-ups
    a second)} over each phase; no program (pid None) gives the server's own
    cost of the phase. servers: the processes that count as the server (the
    Xvfb's alone by default)."""
    figures = {}
    for name, act in PHASES:
        rest_pointer(xserver, 0.5)  # what the last phase set off has settled
        stack = servers() if servers else [xserver.xvfb.pid]
        before = (cpu_seconds(pid) if pid else 0.0, sum(map(cpu_seconds, stack)), switches(pid) if pid else 0)
        start = time.monotonic()
        act(xserver, seconds)
        after = (cpu_seconds(pid) if pid else 0.0, sum(map(cpu_seconds, stack)), switches(pid) if pid else 0)
        elapsed = time.monotonic() - start
        if pid and not alive():
            raise RuntimeError(f'process {pid} ended in the {name} phase')
        figures[name] = (after[0] - before[0], after[1] - before[1], (after[2] - before[2]) / elapsed)
    return figures


def time_to_window(xserver, start, matches, shaped=True, timeout=30):
    """Seconds from starting a program to its window being mapped (and shaped),
    and what start() returned."""
    t0 = time.monotonic()
    handle = start()
    found = poll(lambda: (w := top_level(xserver, matches)) and ready(xserver, w, shaped), timeout,
                    0.002)
    elapsed = time.monotonic() - t0
    if not found:
        raise RuntimeError('no mapped, shaped window within %ss' % timeout)
    return elapsed, handle


def gone(xserver, matches):
    # One copy only: the next start must not find this one still there.
    poll(lambda: not top_level(xserver, matches), 10)


DRAG_PHASES = ('moving', 'held still', 'after')


def drag_phases(xserver, g, pid, alive, seconds, rate=500):
    """{phase: (the program's CPU seconds, the server's, the program's wake-ups a
    second)} while the face is dragged by its forehead and just after."""
    x0, y0 = g.to_screen(FOREHEAD)
    move(xserver, x0, y0)
    time.sleep(0.3)
    press(xserver)
    time.sleep(0.3)
    figures = {}
    pressed = True
    try:
        for name in DRAG_PHASES:
            if name == 'after':
                release(xserver)
                pressed = False
                time.sleep(0.5)  # the drag's end settled
            server = xserver.xvfb.pid
            before = (cpu_seconds(pid), cpu_seconds(server), switches(pid))
            start = time.monotonic()
            if name == 'moving':
                for k in range(int(seconds * rate)):
                    turn = 2 * math.pi * k / rate
                    move(xserver, x0 + 60 * (math.cos(turn) - 1), y0 + 60 * math.sin(turn))
                    wait = start + (k + 1) / rate - time.monotonic()
                    if wait > 0:
                        time.sleep(wait)
            else:
                time.sleep(seconds)
            after = (cpu_seconds(pid), cpu_seconds(server), switches(pid))
            elapsed = time.monotonic() - start
            if not alive():
                raise RuntimeError(f'process {pid} ended in the drag\'s {name} phase')
            figures[name] = (after[0] - before[0], after[1] - before[1], (after[2] - before[2]) / elapsed)
    finally:
        if pressed:
            release(xserver)
    return figures


def run_drag(xserver, exe, seconds):
    with Glimmerkin(xserver, exe=exe) as g:
        proc = g.start()
        g.wait_window()
        time.sleep(1)
        return drag_phases(xserver, g, proc.pid, lambda: proc.poll() is None, seconds)


def measure_drags(programs, seconds, runs):
    """{(program, where): [figures of each run]}: the program's own drag and openbox's move."""
    results = {}
    for where, manager in (('own drag', False), ('openbox', 'openbox')):
        with XServer(wine=False, window_manager=manager) as x:
            for run in range(runs):
                for name, exe in programs.items():
                    results.setdefault((name, where), []).append(run_drag(x, exe, seconds))
            print(f'  drags {where} done', flush=True)
    return results


def print_drags(results, seconds, runs):
    print()
    print(f'dragged: medians of {runs}, phases of {seconds:g} s')
    print(f'{"":34} {"CPU (ms)":>9} {"server (ms)":>12} {"wake-ups (/s)":>14}')
    for (name, where), figures in results.items():
        for phase in DRAG_PHASES:
            cpu = statistics.median(f[phase][0] for f in figures) * 1000
            server = statistics.median(f[phase][1] for f in figures) * 1000
            wakeups = statistics.median(f[phase][2] for f in figures)
            label = f'{name}, {where}, {phase}'
            print(f'{label:34} {cpu:9.1f} {server:12.1f} {wakeups:14.1f}')


def bus_loaded(pid):
    """Whether the process has sd-bus's library mapped: loaded only in a Wayland session."""
    return 'libsystemd.so' in Path(f'/proc/{pid}/maps').read_text()


def run_ours(xserver, exe, seconds, servers=None, kwin=None, env=None):
    """kwin: the session whose bus the program joins, its script beside it; env changes the
    program's environment."""
    glimmerkin = Glimmerkin(xserver, exe=exe, env=kwin.program_env() if kwin else None)
    with with_kwin_script(glimmerkin, exe) if kwin else glimmerkin as g:
        started, proc = time_to_window(xserver, lambda: g.start(env=env), named(WINDOW_NAME))
        g.wait_window()
        time.sleep(1)  # start-up done with
        if kwin and not bus_loaded(proc.pid):
            raise RuntimeError('the program did not load sd-bus under KWin: ' + g.log())
        figures = phases(xserver, proc.pid, lambda: proc.poll() is None, seconds, servers)
        rss = memory_kib(proc.pid)
    gone(xserver, named(WINDOW_NAME))
    return figures, rss, started


def run_toy(xserver, command, matches, seconds, shaped=True, servers=None):
    toy = None

    def start():
        nonlocal toy
        toy = Toy(xserver, command)
        return toy
    try:
        started, _ = time_to_window(xserver, start, matches, shaped)
        time.sleep(1)
        figures = phases(xserver, toy.pid, toy.alive, seconds, servers)
        rss = memory_kib(toy.pid)
    finally:
        if toy:
            toy.close()
    gone(xserver, matches)
    return figures, rss, started


POLLER = '#include <poll.h>\nint main() { for (;;) poll(nullptr, 0, 70); }\n'
ASKER = """#include <poll.h>
#include <stdlib.h>
#include <xcb/xcb.h>
int main()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    for (;;) {
        poll(nullptr, 0, 490);
        free(xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr));
    }
}
"""


def build_floor(folder, name, text, libraries=()):
    """What waking every 70 ms costs this machine by itself, or asking for the pointer every
    490 ms."""
    compiler = shutil.which('c++') or shutil.which('g++')
    if not compiler:
        sys.exit('no C++ compiler for the floors: apt-get install -y g++')
    source, exe = Path(folder) / f'{name}.cpp', Path(folder) / name
    source.write_text(text)
    subprocess.run([compiler, '-O2', '-o', str(exe), str(source), *libraries], check=True)
    return exe


def run_poller(xserver, exe, seconds):
    toy = Toy(xserver, [str(exe)])
    try:
        time.sleep(1)
        figures = phases(xserver, toy.pid, toy.alive, seconds)
        rss = memory_kib(toy.pid)
    finally:
        toy.close()
    return figures, rss, math.nan


def summarise(runs, idle):
    """{program: {figure: median over the runs}}; a server's CPU less its own in the run."""
    table = {}
    for name, results in runs.items():
        row = {}
        for phase, _ in PHASES:
            row[f'cpu {phase}'] = statistics.median(r[0][phase][0] for r in results) * 1000
            row[f'server {phase}'] = statistics.median(
                r[0][phase][1] - i[phase][1] for r, i in zip(results, idle)) * 1000
            row[f'wake-ups {phase}'] = statistics.median(r[0][phase][2] for r in results)
            # The spread: the lowest and the highest of the runs.
            for key, values in ((f'cpu {phase}', [r[0][phase][0] * 1000 for r in results]),
                                (f'wake-ups {phase}', [r[0][phase][2] for r in results])):
                row[key + ' range'] = (min(values), max(values))
        for kind in ('peak RSS', 'PSS', 'USS'):
            row[kind] = statistics.median(r[1][kind] for r in results)
        row['start-up'] = statistics.median(r[2] for r in results) * 1000
        table[name] = row
    return table


def print_table(table, idle, targets, title, server_name='server'):
    names = list(table)
    units = {'cpu': 'ms CPU', 'server': f'ms {server_name} CPU', 'peak RSS': 'KiB', 'PSS': 'KiB', 'USS': 'KiB',
             'start-up': 'ms'}
    print()
    print(title)
    print(f'{"":30} ' + ' '.join(f'{name:>11}' for name in names) + f'  {"ratio":>6} {"target":>7}')
    for key, (other, target) in targets.items():
        unit = units[key.split()[0]] if key.split()[0] in units else units[key]
        values = [table[name][key] for name in names]
        mine, theirs = table['glimmerkin'][key], table[other][key]
        ratio = mine / theirs if theirs > 0 else math.inf
        verdict = 'ok' if ratio <= target else 'over'
        print(f'{key + " (" + unit + ")":30} ' + ' '.join(f'{v:11.1f}' if not math.isnan(v) else f'{"-":>11}'
                                                       for v in values)
              + f'  {ratio:6.2f} {"<=" + format(target, "g") + "x " + other:>7} {verdict}')
    for key in ('peak RSS', 'PSS', 'USS'):
        if key not in targets:
            print(f'{key + " (KiB)":30} ' + ' '.join(f'{table[name][key]:11.1f}' for name in names))
    for phase, _ in PHASES:
        key = f'wake-ups {phase}'
        line = f'{key + " (/s)":30} ' + ' '.join(f'{table[name][key]:11.1f}' for name in names)
        if phase == 'still':
            verdict = 'ok' if table['glimmerkin'][key] <= STILL_WAKEUPS else 'over'
            line += f'  {"":6} {"<=" + str(STILL_WAKEUPS) + "/s":>7} {verdict}'
        print(line)
    for phase, _ in PHASES:
        for what in ('cpu', 'wake-ups'):
            key = f'{what} {phase} range'
            print(f'{key + " (low-high)":30} '
                  + ' '.join(f'{table[name][key][0]:5.1f}-{table[name][key][1]:<5.1f}' for name in names))
    print(f'{server_name} CPU with no program (ms): '
          + ', '.join(f'{phase} ' + ' '.join(f'{i[phase][1] * 1000:.1f}' for i in idle)
                      for phase, _ in PHASES))


# Under KWin: CPU and wake-ups as on X11; memory is the bus's cost, reported, not a target.
KWIN_TARGETS = {
    'cpu moving': ('oneko', 0.8),
    'cpu still': ('oneko', 0.15),
    'server moving': ('oneko', 1.0),
    'server still': ('oneko', 1.0),
}


def measure_kwin(exe, oneko, seconds, runs_wanted):
    """The program with its bus and script, the same without the session (as in an X11
    session), oneko and xeyes, in turn under one KWin's Xwayland: the pointer over the empty
    desktop, where Xwayland does not see it, and then over an X window that fills the output,
    where it does."""
    with Compositor('kwin', output_size=(1280, 1024)) as kwin:
        def stack():
            pids = [kwin.kwin_pid, kwin.xwayland_pid(), kwin.x.xvfb.pid, *session_buses(kwin.session.pid)]
            return [pid for pid in pids if pid]
        x = kwin.x
        programs = {
            'glimmerkin': lambda: run_ours(x, exe, seconds, stack, kwin=kwin),
            'no session': lambda: run_ours(x, exe, seconds, stack,
                                           env={'WAYLAND_DISPLAY': None, 'DBUS_SESSION_BUS_ADDRESS': None}),
            'oneko': lambda: run_toy(x, [oneko, '-time', '70000'], named(oneko, Path(oneko).name), seconds,
                                     shaped=False, servers=stack),
            'xeyes': lambda: run_toy(x, ['xeyes'], of_class('XEyes'), seconds, servers=stack),
        }
        tables = {}
        for where in ('over the desktop', 'over an X window'):
            backdrop = x.plain_window(0, 0, *x.size, managed=True) if where == 'over an X window' else None
            runs = {name: [] for name in programs}
            idle = []
            print(f'under KWin, {where}: {runs_wanted} runs of each, in turn; phases of {seconds:g} s',
                  flush=True)
            for run in range(runs_wanted):
                idle.append(phases(x, None, None, seconds, stack))
                for name, go in programs.items():
                    runs[name].append(go())
                print(f'  run {run + 1} done', flush=True)
            if backdrop:
                x.destroy_window(backdrop)
            tables[where] = (summarise(runs, idle), idle)
    for where, (table, idle) in tables.items():
        print_table(table, idle, KWIN_TARGETS,
                    f'under KWin, the pointer {where}: medians of {runs_wanted}, phases of {seconds:g} s', 'session')
        mine, before = table['glimmerkin'], table['no session']
        print('the session bus costs (KiB): '
              + ', '.join(f'{kind} {mine[kind] - before[kind]:+.0f}' for kind in ('peak RSS', 'PSS', 'USS')))


def session_buses(leader):
    """The dbus-daemon of the session that leader leads."""
    found = []
    for entry in os.listdir('/proc'):
        if entry.isdigit():
            try:
                stat = Path(f'/proc/{entry}/stat').read_text()
            except OSError:
                continue
            fields = stat[stat.rindex(')') + 2:].split()
            if stat[stat.index('(') + 1:stat.rindex(')')] == 'dbus-daemon' and int(fields[3]) == leader:
                found.append(int(entry))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--exe', default=os.environ.get('GLIMMERKIN_EXE') or DEFAULT_NATIVE,
                        help='the native program (default: GLIMMERKIN_EXE or %(default)s)')
    parser.add_argument('--before', help='an older build of the native program, measured beside it')
    parser.add_argument('--seconds', type=float, default=10, help='length of each phase')
    parser.add_argument('--runs', type=int, default=5, help='runs of each program, in turn')
    which = parser.add_mutually_exclusive_group()
    which.add_argument('--drag-only', action='store_true', help='only the phases of a drag')
    which.add_argument('--no-drag', action='store_true', help='no phases of a drag')
    session = parser.add_mutually_exclusive_group()
    session.add_argument('--kwin-only', action='store_true', help='only the phases in a KWin session')
    session.add_argument('--no-kwin', action='store_true', help='no phases in a KWin session')
    args = parser.parse_args()

    exe = program(args.exe)
    if args.drag_only:
        mine = {'glimmerkin': exe}
        if args.before:
            mine = {'before': program(args.before), **mine}
        print_drags(measure_drags(mine, args.seconds, args.runs), args.seconds, args.runs)
        return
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
    if args.kwin_only:
        measure_kwin(exe, oneko, args.seconds, args.runs)
        return

    folder = tempfile.TemporaryDirectory(prefix='bench-')
    poller = build_floor(folder.name, 'poller', POLLER)
    asker = build_floor(folder.name, 'asker', ASKER, ['-lxcb'])
    programs = {
        'glimmerkin': lambda x: run_ours(x, exe, args.seconds),
        'oneko': lambda x: run_toy(x, [oneko, '-time', '70000'],
                                   named(oneko, Path(oneko).name), args.seconds, shaped=False),
        'xeyes': lambda x: run_toy(x, ['xeyes'], of_class('XEyes'), args.seconds),
        'poller': lambda x: run_poller(x, poller, args.seconds),
        'asker': lambda x: run_poller(x, asker, args.seconds),
    }
    if args.before:
        before = program(args.before)
        if not before.is_file():
            sys.exit(f'{before}: no such program')
        programs = {'before': lambda x: run_ours(x, before, args.seconds), **programs}
    runs = {name: [] for name in programs}
    idle = []
    with XServer(wine=False) as x:
        print(f'{args.runs} runs of each, in turn; phases of {args.seconds:g} s', flush=True)
        for run in range(args.runs):
            idle.append(phases(x, None, None, args.seconds))
            for name, go in programs.items():  # in turn, so that drift hits all alike
                runs[name].append(go(x))
            print(f'  run {run + 1} done', flush=True)
    folder.cleanup()

    table = summarise(runs, idle)
    print_table(table, idle, TARGETS, f'medians of {args.runs}, phases of {args.seconds:g} s')
    for name, what in (('poller', 'the 70 ms poller'), ('asker', 'the 490 ms asker')):
        floor = table[name]['cpu still'] / table['oneko']['cpu still']
        print(f'{what} alone costs {floor:.2f}x oneko\'s CPU while the pointer is still')
    if not args.no_kwin:
        measure_kwin(exe, oneko, args.seconds, args.runs)
    if not args.no_drag:
        mine = {'glimmerkin': exe}
        if args.before:
            mine = {'before': program(args.before), **mine}
        print_drags(measure_drags(mine, args.seconds, args.runs), args.seconds, args.runs)

if __name__ == '__main__':
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(130)  # all it started is closed by now
