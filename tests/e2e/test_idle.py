"""The native program while nothing moves: its ticks rest, the first motion is answered at once,
a warp (which makes no raw event) is followed by the question it still asks, and a repaint is
made. (Xvfb cannot be started without XInput 2: tests/unit/x11/idle_test.cpp covers that.)"""

import math
import statistics
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / 'tools'))
from harness.face import pupil  # noqa: E402
from harness.pointer import move  # noqa: E402
from harness.processes import switches  # noqa: E402
from harness.program import native  # noqa: E402
from harness.screenshots import screenshot  # noqa: E402
from harness.servers import XServer  # noqa: E402
from harness.sessions import Glimmerkin  # noqa: E402
from harness.waiting import poll  # noqa: E402

SECTION = "[Tarvell's Glimmerkin]"
PLACE = f'{SECTION}\r\nTop=1500\r\nLeft=3000\r\n'  # (200, 100)
LEFT_EYE = (48, 94)


def wakeups_per_second(pid, seconds):
    before, start = switches(pid), time.monotonic()
    time.sleep(seconds)
    return (switches(pid) - before) / (time.monotonic() - start)


@unittest.skipUnless(native(), 'the native build rests; Windows keeps its own timers')
class Idle(unittest.TestCase):

    def start(self):
        x = XServer()
        self.addCleanup(x.close)
        g = Glimmerkin(x)
        g.ini.write_text(PLACE, newline='')
        self.addCleanup(g.close)
        proc = g.start()
        g.wait_window()
        return x, g, proc

    def pupil_at(self, x, g):
        ox, oy = g.position()
        found = pupil(screenshot(x, ox, oy, 150, 225), LEFT_EYE)
        return (found[0], found[1]) if found else None

    def wait_for_pupil_to_leave(self, x, g, where, timeout):
        """Seconds until the left pupil is no longer at where; None when it stays."""
        start = time.perf_counter()
        while time.perf_counter() - start < timeout:
            now = self.pupil_at(x, g)
            if now and math.dist(now, where) > 1:
                return time.perf_counter() - start
        return None

    def rest(self, x, at, seconds):
        move(x, *at)
        time.sleep(seconds)

    def test_at_rest_it_sleeps_and_the_first_motion_is_answered_at_once(self):
        x, g, proc = self.start()
        self.rest(x, (700, 600), 1.0)
        # Only the question for a warp wakes it, its answer held by the server until it is
        # due: about one wake-up every 490 ms (two where asked then).
        self.assertLessEqual(wakeups_per_second(proc.pid, 3.0), 3.5)
        delays = []
        # Left of the face, then right of it: the pupils turn round each time.
        for rest_at, move_to in (((0, 194), (1200, 194)), ((1200, 194), (0, 194)), ((0, 194), (1200, 194))):
            self.rest(x, rest_at, 2.0)
            where = self.pupil_at(x, g)
            move(x, *move_to)
            delay = self.wait_for_pupil_to_leave(x, g, where, 0.5)
            self.assertIsNotNone(delay, 'the pupil did not follow the pointer')
            delays.append(delay)
        # A tick waited for would take up to 70 ms; the motion itself wakes it.
        self.assertLessEqual(statistics.median(delays), 0.015, f'delays {delays}')

    def test_a_warp_without_raw_events_is_followed_within_half_a_second(self):
        x, g, _ = self.start()
        self.rest(x, (700, 600), 2.0)
        where = self.pupil_at(x, g)
        # XWarpPointer moves the pointer without a raw event, as another program's warp does.
        x.root.warp_pointer(0, 0)
        x.d.sync()
        delay = self.wait_for_pupil_to_leave(x, g, where, 1.0)
        self.assertIsNotNone(delay, 'the warp was not followed')
        self.assertLessEqual(delay, 0.5)

    def test_a_window_uncovering_the_face_while_it_rests_is_repainted(self):
        x, g, _ = self.start()
        self.rest(x, (700, 600), 1.0)
        ox, oy = g.position()
        before = screenshot(x, ox, oy, 150, 225)
        cover = x.plain_window(ox, oy, 150, 225, colour=(200, 40, 40))
        x.d.sync()
        time.sleep(0.3)
        x.destroy_window(cover)
        x.d.sync()
        self.assertTrue(poll(lambda: screenshot(x, ox, oy, 150, 225).tobytes() == before.tobytes(), 1.0),
                        'the face was not repainted')


if __name__ == '__main__':
    unittest.main()
