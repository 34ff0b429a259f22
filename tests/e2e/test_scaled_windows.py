"""The Windows build on screens of 120 to 192 dots per inch, in Wine: drawn at the screen's
resolution, at the same place in the program's own pixels, and storing the same numbers."""

import math
import subprocess
import sys
import unittest
from pathlib import Path

from PIL import Image

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / 'tools'))
from harness.face import EYE_WHITE, EYES, pupil  # noqa: E402
from harness.pointer import double_click  # noqa: E402
from harness.program import native, ROOT  # noqa: E402
from harness.screenshots import screenshot  # noqa: E402
from harness.servers import inside, XServer  # noqa: E402
from harness.sessions import Glimmerkin  # noqa: E402
from harness.waiting import poll  # noqa: E402

FACE_PICTURE = ROOT / 'face' / 'assets' / 'face.bmp'
SECTION = "[Tarvell's Glimmerkin]"


def screen_edge(edge, scale):
    """Where the program's pixel edge falls on the screen: the first screen pixel whose centre
    lies past it."""
    return math.ceil(edge * scale - 0.5)


def program_pixel(screen, scale):
    return math.floor((screen + 0.5) / scale)


@unittest.skipIf(native(), 'the native build leaves the scaling of a scaled desktop to test_monitors')
class ScaledScreens(unittest.TestCase):
    """One X server and Wine prefix for each screen's DPI (Wine's LogPixels)."""

    def run_at(self, dpi):
        scale = dpi / 96
        with XServer(wine=True) as x:
            env = dict(x.env(), WINEPREFIX=str(x.prefix))
            subprocess.run(['wine', 'reg', 'add', r'HKCU\Control Panel\Desktop', '/v', 'LogPixels',
                            '/t', 'REG_DWORD', '/d', str(dpi), '/f'],
                           env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            subprocess.run(['wineserver', '-w'], env=env, check=True)  # the registry written back
            # Stored at 96 dpi as (200, 100); written back in Windows' own form on the double-click.
            ini = f'{SECTION}\r\nTop=1500.0\r\nLeft=3000.0\r\n'
            with Glimmerkin(x, ini=ini, scale=scale) as g:
                g.start()
                window = g.wait_window(timeout=60)
                self.check_window(x, g, window, scale)
                double_click(x, *g.to_screen((round(75 * scale), round(65 * scale))))
                poll(lambda: not g.running(), 10)
                self.assertFalse(g.running(), 'a double-click ends it')
                self.assertEqual(g.ini.read_bytes().decode('latin-1'),
                                 f'{SECTION}\r\nTop=1500\r\nLeft=3000\r\n',
                                 'the same logical place is stored back')

    def check_window(self, x, g, window, scale):
        self.assertEqual(x.origin(window), (screen_edge(200, scale), screen_edge(100, scale)),
                         'the stored place, in the screen pixels of the program\'s (200, 100)')
        width, height = screen_edge(150, scale), screen_edge(225, scale)
        self.assertEqual(x.size_of(window), (width, height))
        rects = x.bounding_rectangles(window)
        self.assertIsNotNone(rects, 'the window has no shape')

        picture = Image.open(FACE_PICTURE).convert('RGB').load()
        key = picture[0, 0]
        # The shape covers exactly the screen pixels over the photograph's face.
        wrong = [(sx, sy) for sy in range(height) for sx in range(width)
                 if inside(rects, (sx, sy)) != (picture[program_pixel(sx, scale), program_pixel(sy, scale)] != key)]
        self.assertEqual(wrong[:10], [], 'the shape is not the face at the screen\'s resolution')

        shown = screenshot(x, *x.origin(window), width, height).load()
        eyes = [((ex + 0.5) * scale - 0.5, (ey + 0.5) * scale - 0.5) for ex, ey in EYES]
        fringe = []
        for sy in range(height):
            for sx in range(width):
                if not inside(rects, (sx, sy)) or any(math.dist((sx, sy), e) <= 7 * scale for e in eyes):
                    continue
                # Each channel between those of the face's own pixels around: none of the
                # backdrop is mixed in, no white is left where the picture does not reach.
                px, py = program_pixel(sx, scale), program_pixel(sy, scale)
                around = [picture[ax, ay] for ay in range(max(py - 1, 0), min(py + 2, 225))
                          for ax in range(max(px - 1, 0), min(px + 2, 150)) if picture[ax, ay] != key]
                if any(not min(c[i] for c in around) - 2 <= shown[sx, sy][i] <= max(c[i] for c in around) + 2
                       for i in range(3)):
                    fringe.append(((sx, sy), shown[sx, sy]))
        self.assertEqual(fringe[:10], [], f'{len(fringe)} pixels of the face are not the photograph\'s')

        # The eyes at the screen's resolution: a white disc of 6 pixels of the program's, its
        # pupil of 3 inside it.
        image = screenshot(x, *x.origin(window), width, height)
        for ex, ey in eyes:
            centre = (round(ex), round(ey))
            found = pupil(image, centre, radius=math.ceil(6 * scale))
            self.assertIsNotNone(found, f'no pupil in the eye at {centre}')
            self.assertAlmostEqual(found[2], math.pi * (3 * scale) ** 2, delta=0.35 * math.pi * (3 * scale) ** 2,
                                   msg='the pupil is drawn at the screen\'s resolution')
            self.assertLessEqual(math.dist(found[:2], (ex, ey)), 3 * scale + 1, 'the pupil is off its eye')
            whites = sum(1 for dy in range(-6, 7) for dx in range(-6, 7)
                         if image.getpixel((centre[0] + round(dx * scale), centre[1] + round(dy * scale))) == EYE_WHITE)
            self.assertGreater(whites, 40, 'the eye\'s white is there')

    def test_at_96_dpi(self):
        self.run_at(96)

    def test_at_120_dpi(self):
        self.run_at(120)

    def test_at_144_dpi(self):
        self.run_at(144)

    def test_at_192_dpi(self):
        self.run_at(192)


if __name__ == '__main__':
    unittest.main()
