"""The screen's pixels, read back from the server that shows the screen."""

from PIL import Image, ImageDraw
from Xlib import X

from .face import WINDOW_SIZE


def screenshot(server, x=0, y=0, width=None, height=None):
    """The screen's pixels in the box, black where it leaves the screen."""
    sw, sh = server.size
    width = sw if width is None else width
    height = sh if height is None else height
    image = Image.new('RGB', (width, height))
    left, top = max(x, 0), max(y, 0)
    right, bottom = min(x + width, sw), min(y + height, sh)
    if right > left and bottom > top:
        reply = server.screen_root.get_image(left, top, right - left, bottom - top,
                                             X.ZPixmap, 0xffffffff)
        part = Image.frombytes('RGB', (right - left, bottom - top), reply.data, 'raw', 'BGRX')
        image.paste(part, (left - x, top - y))
    return image


def crop_around(server, window_origin, size=(400, 320)):
    """A screenshot of size centred on the face."""
    x, y = window_origin
    w, h = size
    left = x + WINDOW_SIZE[0] // 2 - w // 2
    top = y + WINDOW_SIZE[1] // 2 - h // 2
    return screenshot(server, left, top, w, h)


def draw_pointer(image, x, y):
    """Screenshots leave the cursor out: draws an arrow with its tip at (x, y)."""
    arrow = [(0, 0), (0, 16), (4, 12), (7, 19), (10, 18), (7, 11), (12, 11)]
    ImageDraw.Draw(image).polygon([(x + ax, y + ay) for ax, ay in arrow],
                                  fill=(255, 255, 255), outline=(0, 0, 0))


# A row of the face's picture through the nose, clear of the eyes, and the part of it looked for.
FACE_ROW, FACE_SPAN = 130, (30, 120)


def face_on_screen(xserver, picture):
    """Where the screen shows the face's top-left corner, found by a row of its picture (a path
    or an image); None when nowhere."""
    picture = Image.open(picture).convert('RGB') if not isinstance(picture, Image.Image) else picture
    left, right = FACE_SPAN
    row = picture.crop((left, FACE_ROW, right, FACE_ROW + 1)).tobytes()
    shot = screenshot(xserver)
    data, stride = shot.tobytes(), shot.width * 3
    for y in range(shot.height):
        at = data.find(row, y * stride, (y + 1) * stride)
        if at >= 0 and (at - y * stride) % 3 == 0:
            return (at - y * stride) // 3 - left, y - FACE_ROW
    return None
