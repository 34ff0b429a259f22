#!/usr/bin/python3
"""Records the face on a virtual screen while the pointer circles it and
passes over the eyes; writes an animated GIF and prints its path.

    tools/demo.py [OUT.gif]    (default build/glimmerkin-demo.gif)

GLIMMERKIN_EXE names the program (default build/windows/Glimmerkin.exe)."""

import math
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness.face import EYES, WINDOW_SIZE  # noqa: E402
from harness.pointer import move  # noqa: E402
from harness.program import ROOT  # noqa: E402
from harness.screenshots import draw_pointer, screenshot  # noqa: E402
from harness.servers import XServer  # noqa: E402
from harness.sessions import Glimmerkin  # noqa: E402

FRAME = 0.1      # seconds between frames
LENGTH = 6.0     # seconds recorded
CROP = (400, 320)
BACKGROUND = (58, 110, 165)
# Left so the face sits in the middle of the screen, away from the top edge.
PLACE = (565, 350)


def path(t, face_centre, eyes):
    """The pointer at time t: a loop round the face, then along the eyes and
    onto each of them, then back to where the loop started."""
    cx, cy = face_centre
    rx, ry = CROP[0] / 2 - 25, CROP[1] / 2 - 25
    if t < 3.0:
        a = 2 * math.pi * t / 3.0
        return cx + rx * math.cos(a), cy + ry * math.sin(a)
    (lx, ly), (rx_, ry_) = eyes
    stops = [(cx + rx, cy), (lx - 120, ly), (lx, ly), (lx, ly), (rx_, ry_), (rx_, ry_),
             (rx_ + 120, ry_), (cx, cy + ry), (cx + rx, cy)]
    u = (t - 3.0) / (LENGTH - 3.0) * (len(stops) - 1)
    i = min(int(u), len(stops) - 2)
    f = u - i
    f = f * f * (3 - 2 * f)  # ease in and out between stops
    (x0, y0), (x1, y1) = stops[i], stops[i + 1]
    return x0 + (x1 - x0) * f, y0 + (y1 - y0) * f


def record(out):
    with XServer() as x:
        x.plain_window(0, 0, *x.size, colour=BACKGROUND)
        ini = "[Tarvell's Glimmerkin]\r\nTop=%d\r\nLeft=%d\r\n" % (PLACE[1] * 15, PLACE[0] * 15)
        with Glimmerkin(x, ini=ini) as g:
            g.start()
            g.wait_window()
            wx, wy = g.position()
            w, h = WINDOW_SIZE
            left, top = wx + w // 2 - CROP[0] // 2, wy + h // 2 - CROP[1] // 2
            centre = (wx + w // 2, wy + h // 2)
            eyes = [(wx + ex, wy + ey) for ex, ey in EYES]
            frames = []
            start = time.monotonic()
            for k in range(int(LENGTH / FRAME)):
                px, py = path(k * FRAME, centre, eyes)
                move(x, px, py)
                # Grab just before the next frame, so the eyes have had their turn.
                wait = start + (k + 0.9) * FRAME - time.monotonic()
                if wait > 0:
                    time.sleep(wait)
                frame = screenshot(x, left, top, *CROP)
                draw_pointer(frame, round(px) - left, round(py) - top)
                frames.append(frame)
                wait = start + (k + 1) * FRAME - time.monotonic()
                if wait > 0:
                    time.sleep(wait)
    out.parent.mkdir(parents=True, exist_ok=True)
    frames[0].save(out, save_all=True, append_images=frames[1:],
                   duration=int(FRAME * 1000), loop=0)


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / 'build' / 'glimmerkin-demo.gif')
    record(out.resolve())
    print(out)


if __name__ == '__main__':
    main()
