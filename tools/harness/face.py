"""The face as the screen shows it: its window's name and size, where its eyes and forehead
are, and its pupils found in a picture."""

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
