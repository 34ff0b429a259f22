#!/usr/bin/python3
"""Build face/assets/face.bmp, face/assets/face.ico and the icon's PNGs for
the hicolor theme (face/assets/icons/NxN.png) from the same drawing.

The face comes from scikit-image's copy of the NASA portrait of astronaut
Eileen Collins (public domain). Run from anywhere:

    /usr/bin/python3 tools/make_assets.py

Output is byte-for-byte reproducible: no timestamps, no randomness, and both
files are written field by field rather than through an image library.
"""

import math
import struct
import zlib
from pathlib import Path

import numpy as np
from PIL import Image

ROOT = Path(__file__).resolve().parent.parent
ASSETS = ROOT / "face" / "assets"
PHOTO = Path("/usr/lib/python3/dist-packages/skimage/data/astronaut.png")

FACE_W, FACE_H = 150, 226

# Iris centres in the 512x512 photo, in pixel-index coordinates (pixel (i, j)
# has its centre at (i, j)). Read off 10x crops and checked by fitting a
# radius-3 dark disc to each iris; the catchlights sit a bit up and left of
# these points, so the points are the iris centres, not the bright spots.
PHOTO_EYE_LEFT = (202.8, 100.4)   # her left eye as seen on screen
PHOTO_EYE_RIGHT = (246.3, 102.3)

# Where the program draws the pupils; the photo's eyes must land here.
FACE_EYE_LEFT = (48.0, 94.0)
FACE_EYE_RIGHT = (106.0, 92.0)

# Head outline in face.bmp coordinates, clockwise from the top of the hair.
# It cuts through the hair at the top and sides (the hair is wider than the
# window), hugs the left ear, follows the jaw, and closes across the neck
# just above the collar.
# Each side only ever goes downwards, so every row is a single run.
OUTLINE = [
    (75, 3), (105, 5), (129, 13), (142, 29), (147, 55), (147, 85),
    (145, 110), (140, 127), (131, 143), (128, 160), (126, 178),
    (123, 194), (119, 203), (108, 208), (93, 210), (77, 211), (61, 210),
    (47, 207), (38, 201), (35, 190), (33, 175), (29, 158), (25, 147),
    (21, 139), (15, 133), (12, 126), (9, 118), (4, 107), (3, 90), (3, 60),
    (8, 35), (23, 16), (46, 6),
]


def similarity(src_a, src_b, dst_a, dst_b):
    """Return complex (m, t) with dst = m * src + t mapping a->a and b->b.

    A complex multiplier is exactly uniform scale plus rotation, which is
    all a two-point fit can determine without shearing the face.
    """
    sa, sb = complex(*src_a), complex(*src_b)
    da, db = complex(*dst_a), complex(*dst_b)
    m = (db - da) / (sb - sa)
    return m, da - m * sa


def warp_photo(photo, m, t, size):
    """Resample the photo so that face pixel p shows photo point (p - t) / m."""
    inv = 1 / m
    ti = -t * inv
    # Inverse map in index coordinates: src = A @ dst + c.
    a, b, c = inv.real, -inv.imag, ti.real
    d, e, f = inv.imag, inv.real, ti.imag
    # PIL puts pixel centres at i + 0.5; shift both sides by half a pixel.
    c += 0.5 - 0.5 * (a + b)
    f += 0.5 - 0.5 * (d + e)
    return photo.transform(size, Image.AFFINE, (a, b, c, d, e, f),
                           resample=Image.BICUBIC)


def catmull_rom_closed(points, steps=24):
    """Sample a closed centripetal Catmull-Rom spline through points.

    Centripetal parametrisation keeps the curve from overshooting or looping
    between unevenly spaced points, which would break the one-run-per-row
    property of the outline.
    """
    p = [np.asarray(q, dtype=float) for q in points]
    n = len(p)
    out = []
    for i in range(n):
        p0, p1, p2, p3 = p[i - 1], p[i], p[(i + 1) % n], p[(i + 2) % n]
        t0 = 0.0
        t1 = t0 + np.linalg.norm(p1 - p0) ** 0.5
        t2 = t1 + np.linalg.norm(p2 - p1) ** 0.5
        t3 = t2 + np.linalg.norm(p3 - p2) ** 0.5
        for k in range(steps):
            t = t1 + (t2 - t1) * k / steps
            a1 = (t1 - t) / (t1 - t0) * p0 + (t - t0) / (t1 - t0) * p1
            a2 = (t2 - t) / (t2 - t1) * p1 + (t - t1) / (t2 - t1) * p2
            a3 = (t3 - t) / (t3 - t2) * p2 + (t - t2) / (t3 - t2) * p3
            b1 = (t2 - t) / (t2 - t0) * a1 + (t - t0) / (t2 - t0) * a2
            b2 = (t3 - t) / (t3 - t1) * a2 + (t - t1) / (t3 - t1) * a3
            out.append((t2 - t) / (t2 - t1) * b1 + (t - t1) / (t2 - t1) * b2)
    return np.array(out)


def polygon_mask(poly, width, height):
    """Even-odd fill tested at pixel centres; True means inside."""
    ys, xs = np.mgrid[0:height, 0:width].astype(float)
    inside = np.zeros((height, width), dtype=bool)
    x0, y0 = poly[:, 0], poly[:, 1]
    x1, y1 = np.roll(x0, -1), np.roll(y0, -1)
    for ax, ay, bx, by in zip(x0, y0, x1, y1):
        if ay == by:
            continue
        crosses = (ay > ys) != (by > ys)
        x_at = ax + (ys - ay) * (bx - ax) / (by - ay)
        inside ^= crosses & (xs < x_at)
    return inside


def outline_mask(width, height):
    mask = polygon_mask(catmull_rom_closed(OUTLINE), width, height)
    # The window shape is taken from these rows; keep them clear regardless.
    mask[0, :] = False
    mask[height - 2:, :] = False
    return mask


def compose_face(rgb, mask):
    """Black outside the outline; never pure black inside it.

    Pure black is the transparency key, so a dark pixel inside the face
    would punch a hole in the window.
    """
    out = np.where(mask[..., None], rgb, 0).astype(np.uint8)
    holes = mask & (out.max(axis=2) == 0)
    out[holes, 0] = 1
    return out


def write_bmp(path, rgb):
    """24-bit BI_RGB bottom-up BMP with a BITMAPINFOHEADER and no palette."""
    height, width, _ = rgb.shape
    stride = (width * 3 + 3) & ~3
    pad = b"\0" * (stride - width * 3)
    bgr = rgb[:, :, ::-1]
    pixels = b"".join(bgr[y].tobytes() + pad for y in range(height - 1, -1, -1))
    offset = 14 + 40
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0,
                              offset)
    info_header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0,
                              len(pixels), 2835, 2835, 0, 0)
    path.write_bytes(file_header + info_header + pixels)


# Icon palette (RGB). Index 0 doubles as the colour under transparent pixels.
ICON_PALETTE = [
    (0, 0, 0),          # 0 pupil / transparent
    (255, 255, 255),    # 1 eyeball
    (40, 110, 210),     # 2 iris
    (20, 50, 120),      # 3 iris rim
    (60, 60, 70),       # 4 eyeball outline
    (200, 220, 240),    # 5 eyeball shading
] + [(0, 0, 0)] * 10


def icon_pixels(size=32):
    """Two eyes side by side; returns (palette indices, transparent mask).

    The drawing is made for 32 pixels; other sizes sample the same shapes.
    """
    ys, xs = (np.mgrid[0:size, 0:size].astype(float) + 0.5) * (32 / size)
    index = np.zeros((size, size), dtype=np.uint8)
    clear = np.ones((size, size), dtype=bool)
    for cx in (8.0, 24.0):
        cy = 16.0
        ball = ((xs - cx) / 7.6) ** 2 + ((ys - cy) / 10.5) ** 2
        r = np.hypot(xs - cx, ys - cy)
        clear &= ball > 1.0
        index[ball <= 1.0] = 4
        index[ball <= 0.72] = 5
        index[ball <= 0.60] = 1
        index[r <= 4.6] = 3
        index[r <= 3.7] = 2
        index[r <= 2.0] = 0
        # Catchlight, up and left of the pupil.
        index[(np.abs(xs - (cx - 1.5)) < 0.6) & (np.abs(ys - (cy - 1.5)) < 0.6)] = 1
    index[clear] = 0
    return index, clear


def write_ico(path, index, clear):
    """Single-image ICO: 4 bpp XOR bitmap plus 1 bpp AND mask, bottom-up."""
    height, width = index.shape
    xor_rows = []
    for y in range(height - 1, -1, -1):
        row = index[y]
        xor_rows.append(bytes((int(row[x]) << 4) | int(row[x + 1])
                              for x in range(0, width, 2)))
    and_stride = ((width + 31) // 32) * 4
    and_rows = []
    for y in range(height - 1, -1, -1):
        bits = np.packbits(clear[y].astype(np.uint8)).tobytes()
        and_rows.append(bits + b"\0" * (and_stride - len(bits)))
    xor = b"".join(xor_rows)
    and_mask = b"".join(and_rows)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0)
                       for r, g, b in ICON_PALETTE)
    # biHeight counts the XOR and AND bitmaps together.
    info = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 4, 0,
                       len(xor) + len(and_mask), 0, 0, 16, 0)
    dib = info + palette + xor + and_mask
    icondir = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", width, height, 16, 0, 1, 4, len(dib),
                        6 + 16)
    path.write_bytes(icondir + entry + dib)


# The usual sizes of the hicolor theme's apps folders.
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
SUPERSAMPLE = 4  # above 32 pixels the edges are smoothed


def icon_rgba(size):
    """The icon as RGBA rows; from 48 pixels on, each pixel averages a
    SUPERSAMPLE x SUPERSAMPLE grid of samples (alpha-weighted)."""
    samples = SUPERSAMPLE if size > 32 else 1
    index, clear = icon_pixels(size * samples)
    palette = np.array(ICON_PALETTE, dtype=float)
    alpha = (~clear).astype(float)
    colour = palette[index] * alpha[..., None]
    shape = (size, samples, size, samples)
    alpha = alpha.reshape(shape).mean(axis=(1, 3))
    colour = colour.reshape(shape + (3,)).mean(axis=(1, 3))
    rgb = np.where(alpha[..., None] > 0, colour / np.maximum(alpha, 1e-9)[..., None], 0)
    rgba = np.dstack([np.rint(rgb), np.rint(alpha * 255)])
    return rgba.astype(np.uint8)


def write_png(path, rgba):
    """8-bit RGBA PNG, no filtering, no ancillary chunks: reproducible."""
    height, width, _ = rgba.shape

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data)))

    raw = b"".join(b"\0" + rgba[y].tobytes() for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                     + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    m, t = similarity(PHOTO_EYE_LEFT, PHOTO_EYE_RIGHT,
                      FACE_EYE_LEFT, FACE_EYE_RIGHT)
    photo = Image.open(PHOTO).convert("RGB")
    rgb = np.asarray(warp_photo(photo, m, t, (FACE_W, FACE_H)))
    face = compose_face(rgb, outline_mask(FACE_W, FACE_H))

    ASSETS.mkdir(parents=True, exist_ok=True)
    write_bmp(ASSETS / "face.bmp", face)
    write_ico(ASSETS / "face.ico", *icon_pixels())
    (ASSETS / "icons").mkdir(exist_ok=True)
    for size in ICON_SIZES:
        write_png(ASSETS / "icons" / f"{size}x{size}.png", icon_rgba(size))
    print("scale %.4f, rotation %.3f deg"
          % (abs(m), math.degrees(math.atan2(m.imag, m.real))))


if __name__ == "__main__":
    main()
