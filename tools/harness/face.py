"""The face as the screen shows it: its window's name and size, where its eyes and forehead
are, and its pupils found in a picture."""

import math

WINDOW_NAME = 'Form1'
WINDOW_SIZE = (150, 225)
EYES = ((48, 94), (106, 92))
EYE_WHITE = (248, 248, 255)
# Inside the face, clear of the eyes: a press here grabs the face.
FOREHEAD = (75, 65)


def pupil(image, centre, radius=6):
    """The black pupil inside the eye disc around centre (image coordinates):
    (centroid_x, centroid_y, pixel_count), or None if none is there."""
    cx, cy = centre
    xs = ys = n = 0
    for y in range(cy - radius, cy + radius + 1):
        for x in range(cx - radius, cx + radius + 1):
            if (x - cx) ** 2 + (y - cy) ** 2 > radius * radius:
                continue
            if max(image.getpixel((x, y))) < 40:
                xs, ys, n = xs + x, ys + y, n + 1
    return (xs / n, ys / n, n) if n else None


def off_white(image, centre, pupil_centre, radius=6):
    """Pixels of the eye disc, clear of the pupil and its edge, that are not the
    eye's white; empty when the white around the pupil is right."""
    cx, cy = centre
    px, py = pupil_centre
    wrong = []
    for y in range(cy - radius, cy + radius + 1):
        for x in range(cx - radius, cx + radius + 1):
            if (x - cx) ** 2 + (y - cy) ** 2 > (radius - 1) ** 2:
                continue  # the rim may blend with the photograph
            if (x - px) ** 2 + (y - py) ** 2 <= 4.5 ** 2:
                continue
            if image.getpixel((x, y)) != EYE_WHITE:
                wrong.append(((x, y), image.getpixel((x, y))))
    return wrong


def pupils_toward(corner, pointer, scale=1):
    """Where each pupil's centre should be, in the window's screen pixels, for a face whose
    top-left corner is at corner and a pointer at pointer (both on the screen): 3 program
    pixels from its eye's centre toward the pointer, centred when on it."""
    result = []
    for ex, ey in EYES:
        # The centre of the program's pixel, on the screen.
        cx, cy = (ex + 0.5) * scale - 0.5, (ey + 0.5) * scale - 0.5
        dx, dy = pointer[0] - (corner[0] + cx), pointer[1] - (corner[1] + cy)
        length = math.hypot(dx, dy)
        shift = 3 * scale / length if length else 0
        result.append((cx + dx * shift, cy + dy * shift))
    return result


def pupils_at(image, expected):
    """The pupils found in a picture of the window, when each is within a pixel of where
    expected says; else None."""
    found = [pupil(image, eye) for eye in EYES]
    return found if all(p and math.dist(p[:2], e) <= 1.0 for p, e in zip(found, expected)) else None
