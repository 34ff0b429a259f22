#!/usr/bin/python3
"""KDE Plasma's compositor, kwin_wayland with Xwayland, nested in an Xvfb of the test's own with
several outputs and scales (tools/harness/compositors.py): the program's KWin script tells it the
pointer in KWin's logical coordinates, and the pupils turn exactly toward it on every output.
What every compositor's lane checks is in test_wayland.py.

Run from this folder: /usr/bin/python3 -m unittest -v test_kwin (GLIMMERKIN_EXE: the native
program)."""

import math
import os
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / 'tools'))
from harness.compositors import Compositor, Pushes, with_kwin_script  # noqa: E402
from harness.face import EYES, pupil, pupils_toward, WINDOW_SIZE  # noqa: E402
from harness.pointer import move  # noqa: E402
from harness.program import native  # noqa: E402
from harness.screenshots import screenshot  # noqa: E402
from harness.sessions import Glimmerkin  # noqa: E402
from harness.waiting import poll  # noqa: E402


# (what, outputs, scale, X programs scale themselves): each output 640 x 480 logical pixels, side
# by side, the primary on the left.
SETUPS = (
    ('two outputs', 2, 1, False),
    ('two outputs scaled by two by the compositor', 2, 2, False),
    ('two outputs scaled by two, X programs scaling themselves', 2, 2, True),
    ('two outputs at one and a half, X programs scaling themselves', 2, 1.5, True),
)
OUTPUT_SIZE = (640, 480)


class PositionsUnderKWin(unittest.TestCase):
    """KWin tells the pointer in its logical coordinates: on every output of a desktop of
    several and at every scale the pupils turn exactly toward it, as the user sees them on the
    outputs' pixels. Where KWin scales X programs itself, the program draws at one scale and
    KWin magnifies what it drew; where they scale themselves, Xwayland has the outputs in
    device pixels and the program draws at the scale Xft.dpi tells."""

    @classmethod
    def setUpClass(cls):
        if not native():
            raise unittest.SkipTest('Wine keeps its windows to itself: the native program\'s lane')

    def test_the_pupils_point_at_the_pointer_on_every_output_at_every_scale(self):
        for what, outputs, scale, themselves in SETUPS:
            with self.subTest(what), Compositor('kwin', outputs, scale, OUTPUT_SIZE, themselves) as kwin, \
                    with_kwin_script(Glimmerkin(kwin.x, env=kwin.program_env())) as g, \
                    Pushes(kwin) as pushes:
                g.start()
                self.check_pupils(kwin, g, pushes, outputs, scale, themselves)

    def check_pupils(self, kwin, g, pushes, outputs, scale, themselves):
        window = g.wait_window()
        # Xwayland's pixels are the outputs' where X programs scale themselves, else logical ones.
        per_pixel = 1 if themselves else scale
        face = tuple(v * per_pixel for v in kwin.x.origin(window))
        # The output's pixels per program pixel: the program's own whole scale (Xft.dpi over 96,
        # a half up), or KWin's magnification of what it drew at one.
        drawn = math.floor(scale + 0.5) if themselves else scale
        size = (WINDOW_SIZE[0] * drawn, WINDOW_SIZE[1] * drawn)
        centres = [((ex + 0.5) * drawn - 0.5, (ey + 0.5) * drawn - 0.5) for ex, ey in EYES]
        width, height = (round(v * scale) for v in OUTPUT_SIZE)
        told = set()
        for k in range(outputs):
            # Far from the face, in each output's window on the outer server.
            for ox, oy in ((30, height - 30), (width * 3 // 4, 40), (width - 20, height // 2)):
                previous = pushes.latest
                move(kwin.x, k * width + ox, oy)
                # Where KWin has the pointer, as its script tells it, is where the user sees it.
                # Nested and scaled, KWin 5.27 puts a motion at offset e in a second output's
                # window at (e + the output's logical left) / scale, not e / scale + left: the
                # outer pointer alone would not say where KWin has it.
                self.assertTrue(poll(lambda: pushes.latest != previous, 3, 0.02), 'KWin told no position')
                logical, monitor = pushes.latest
                told.add(monitor)
                pointer = kwin.device(logical)
                expected = pupils_toward(face, pointer, drawn)

                def looking():
                    image = screenshot(kwin.x, *face, *size)
                    found = [pupil(image, (round(cx), round(cy)), math.ceil(6 * drawn)) for cx, cy in centres]
                    ok = all(p and math.dist(p[:2], e) <= 1.0 for p, e in zip(found, expected))
                    return found if ok else None
                if not poll(looking, 3, 0.05):
                    path = kwin.x.tmp.parent / f'glimmerkin-kwin-{os.getpid()}.png'
                    screenshot(kwin.x).save(path)
                    image = screenshot(kwin.x, *face, *size)
                    found = [pupil(image, (round(cx), round(cy)), math.ceil(6 * drawn)) for cx, cy in centres]
                    self.fail(f'KWin\'s pointer at {logical} on {monitor}, {pointer} on the outputs, face at '
                              f'{face}: pupils {found}, expected {expected}; see {path}')
        self.assertEqual(len(told), outputs, f'the pointer was not on every output: {told}')


if __name__ == '__main__':
    unittest.main()
