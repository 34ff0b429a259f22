#!/usr/bin/python3
"""Build face/assets/face.bmp, face/assets/face.ico and the icon's PNGs for
the hicolor theme (face/assets/icons/NxN.png) from the same photograph: the
icon is the face, cut to the same outline.

The face comes from scikit-image's copy of the NASA portrait of astronaut
Eileen Collins (public domain). Run from anywhere:

    /usr/bin/python3 tools/make_assets.py

Output is byte-for-byte reproducible: no timestamps, no randomness, and the
files are written field by field rather than through an image library.
"""

import math
import struct
import zlib
from pathlib import Path

import numpy as np
from PIL import Image, ImageFilter
from scipy import ndimage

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

# The head's outline, in face.bmp coordinates, clockwise from the top of the hair. The hair
# runs on past the window at the top and sides, so there the outline cuts through it as a dome;
# it leaves out the deep shadow at the top left of the hair, which on a light desktop reads as a
# hole. Round the ears and the neck it lies a little outside the head, and the colours decide
# where the head ends (see face_mask); across the neck it runs just below the collar's edge.
OUTLINE = [
    (78, 3), (98, 4), (117, 9), (131, 19), (140, 33), (145, 52), (147, 76), (147, 102),
    (145, 126), (140, 170), (128, 200), (118, 205), (95, 210), (60, 209), (44, 205), (34, 198),
    (33, 178), (30, 162), (16, 148), (6, 133), (2, 112), (2, 90), (5, 68), (12, 49), (22, 34),
    (34, 24), (44, 13), (60, 5),
]

# The backdrop is a light grey with hardly any colour; hair and skin are warm (red well above
# blue). Below the chin the suit's collar is dark.
BACKDROP_BRIGHTNESS, BACKDROP_WARMTH = 120, 28
COLLAR_FROM_ROW, COLLAR_BRIGHTNESS = 185, 60
# The shadow where neck meets collar, lighter than the collar but as dark on a light desktop.
NECK_SHADOW_FROM_ROW, NECK_SHADOW_BRIGHTNESS = 200, 95

def similarity(src_a, src_b, dst_a, dst_b):
    """Return complex (m, t) with dst = m * src + t mapping a->a and b->b.

    A complex multiplier is exactly uniform scale plus rotation, which is
    all a two-point fit can determine without shearing the face.
    """
    sa, sb = complex(*src_a), complex(*src_b)
    da, db = complex(*dst_a), complex(*dst_b)
    m = (db - da) / (sb - sa)
    return m, da - m * sa


def warp_photo(photo, m, t, size, resample=Image.BICUBIC):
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
                           resample=resample)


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


def face_mask(rgb):
    """True on the head: inside the outline, less whatever of the backdrop, the collar and the
    shadow above it reaches the outline's edge. Smoothed so that the edge has no single-pixel
    notches or spurs, one piece with no holes."""
    height, width, _ = rgb.shape
    inside = polygon_mask(catmull_rom_closed(OUTLINE), width, height)
    colour = rgb.astype(float)
    brightness = colour.mean(axis=2)
    warmth = colour[..., 0] - colour[..., 2]
    rows = np.arange(height)[:, None]
    surround = ((brightness > BACKDROP_BRIGHTNESS) & (warmth < BACKDROP_WARMTH)
                | (rows >= COLLAR_FROM_ROW) & (brightness < COLLAR_BRIGHTNESS)
                | (rows >= NECK_SHADOW_FROM_ROW) & (brightness < NECK_SHADOW_BRIGHTNESS))
    # Only the surround that reaches the outside: the teeth and the whites of the eyes are as
    # light and grey as the backdrop.
    pieces, _ = ndimage.label(surround | ~inside)
    outside = np.isin(pieces, np.unique(pieces[~inside]))
    head = ~outside
    round5 = np.array([[0, 1, 1, 1, 0]] + [[1] * 5] * 3 + [[0, 1, 1, 1, 0]], dtype=bool)
    head = ndimage.binary_closing(ndimage.binary_opening(head, round5), round5) & inside
    pieces, count = ndimage.label(head)
    sizes = ndimage.sum(head, pieces, range(1, count + 1))
    head = ndimage.binary_fill_holes(pieces == 1 + int(np.argmax(sizes)))
    # The window shape is taken from these rows; keep them clear regardless.
    head[0, :] = False
    head[height - 2:, :] = False
    return head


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


# The icon is the face, cut to the same outline: a square of the picture from the fringe to the
# chin, so that at 16 pixels the eyes and the smile still show.
ICON_CROP = (-12.0, 30.0, 174.0)  # left, top and side in face.bmp pixels
ICON_SUPERSAMPLE = 4
ICO_SIZES = (16, 24, 32, 48)  # the sizes Windows asks an executable's icon for
# Explorer's large views take the executable's 256 pixel image, which an ICO holds as a PNG:
# the theme's own, byte for byte.
ICO_PNG_SIZE = 256
# The usual sizes of the hicolor theme's apps folders.
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def icon_rgba(photo, m, t, mask, size):
    """The icon at size x size as straight (not premultiplied) RGBA rows.

    Drawn straight from the photograph, so that the large sizes have its detail, at
    ICON_SUPERSAMPLE times the size and then averaged down; the outline is the face's mask,
    interpolated, so that its edge is smooth at every size.
    """
    left, top, side = ICON_CROP
    big = size * ICON_SUPERSAMPLE
    scale = big / side
    rgb = np.asarray(warp_photo(photo, m * scale, (t - complex(left, top)) * scale, (big, big)),
                     dtype=float)
    identity = complex(1, 0)
    coverage = warp_photo(Image.fromarray(mask.astype(np.uint8) * 255), identity * scale,
                          complex(-left, -top) * scale, (big, big), resample=Image.BILINEAR)
    alpha = np.asarray(coverage, dtype=float) / 255
    shape = (size, ICON_SUPERSAMPLE, size, ICON_SUPERSAMPLE)
    weighted = (rgb * alpha[..., None]).reshape(shape + (3,)).sum(axis=(1, 3))
    alpha = alpha.reshape(shape).mean(axis=(1, 3))
    covered = alpha * ICON_SUPERSAMPLE ** 2
    colour = np.where(covered[..., None] > 0, weighted / np.maximum(covered, 1e-9)[..., None], 0)
    alpha = np.rint(alpha * 255)
    colour[alpha == 0] = 0  # nothing left behind where it cannot be seen
    if size <= 32:
        # Averaging softens the eyes and the mouth into the skin at the small sizes.
        sharp = Image.fromarray(np.rint(colour).astype(np.uint8)).filter(
            ImageFilter.UnsharpMask(radius=1, percent=80, threshold=0))
        colour = np.where(alpha[..., None] > 0, np.asarray(sharp, dtype=float), 0)
    return np.dstack([np.rint(colour), alpha]).astype(np.uint8)


def ico_image(rgba):
    """One icon image: a 32-bit BGRA bitmap with its alpha, and the 1-bit AND mask that
    systems without alpha go by, both bottom-up."""
    height, width, _ = rgba.shape
    bgra = rgba[:, :, [2, 1, 0, 3]]
    xor = b"".join(bgra[y].tobytes() for y in range(height - 1, -1, -1))
    and_stride = ((width + 31) // 32) * 4
    clear = rgba[..., 3] == 0
    and_rows = []
    for y in range(height - 1, -1, -1):
        bits = np.packbits(clear[y].astype(np.uint8)).tobytes()
        and_rows.append(bits + b"\0" * (and_stride - len(bits)))
    and_mask = b"".join(and_rows)
    # biHeight counts the XOR and AND bitmaps together.
    info = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0,
                       len(xor) + len(and_mask), 0, 0, 0, 0)
    return info + xor + and_mask


def write_ico(path, images, png, png_side):
    """An ICO holding each of the square RGBA images as a bitmap, then the PNG file of
    png_side pixels."""
    parts = [(rgba.shape[1], ico_image(rgba)) for rgba in images] + [(png_side, png)]
    directory = struct.pack("<HHH", 0, 1, len(parts))
    offset = 6 + 16 * len(parts)
    entries, data = b"", b""
    for side, image in parts:
        # 0 in the directory means 256.
        entries += struct.pack("<BBBBHHII", side % 256, side % 256, 0, 0, 1, 32,
                               len(image), offset + len(data))
        data += image
    path.write_bytes(directory + entries + data)


def write_png(path, rgba):
    """8-bit RGBA PNG, each row filtered by its left neighbour (Sub), no ancillary chunks:
    reproducible."""
    height, width, _ = rgba.shape

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data)))

    left = np.zeros_like(rgba)
    left[:, 1:] = rgba[:, :-1]
    sub = (rgba.astype(np.int16) - left) % 256
    raw = b"".join(b"\1" + sub[y].astype(np.uint8).tobytes() for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                     + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    m, t = similarity(PHOTO_EYE_LEFT, PHOTO_EYE_RIGHT,
                      FACE_EYE_LEFT, FACE_EYE_RIGHT)
    photo = Image.open(PHOTO).convert("RGB")
    rgb = np.asarray(warp_photo(photo, m, t, (FACE_W, FACE_H)))
    mask = face_mask(rgb)
    face = compose_face(rgb, mask)

    ASSETS.mkdir(parents=True, exist_ok=True)
    write_bmp(ASSETS / "face.bmp", face)
    icons = {size: icon_rgba(photo, m, t, mask, size) for size in set(ICON_SIZES + ICO_SIZES)}
    (ASSETS / "icons").mkdir(exist_ok=True)
    for size in ICON_SIZES:
        write_png(ASSETS / "icons" / f"{size}x{size}.png", icons[size])
    write_ico(ASSETS / "face.ico", [icons[size] for size in ICO_SIZES],
              (ASSETS / "icons" / f"{ICO_PNG_SIZE}x{ICO_PNG_SIZE}.png").read_bytes(), ICO_PNG_SIZE)
    print("scale %.4f, rotation %.3f deg"
          % (abs(m), math.degrees(math.atan2(m.imag, m.real))))


if __name__ == "__main__":
    main()
