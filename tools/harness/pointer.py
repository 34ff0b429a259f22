"""The pointer, moved and pressed through XTest as a user's hand would, on the server that shows
the screen (under Weston, the Xvfb that its output window is on)."""

import time

from Xlib import X
from Xlib.ext import xtest


def move(server, x, y):
    hand = server.screen_display
    xtest.fake_input(hand, X.MotionNotify, x=int(x), y=int(y))
    hand.sync()


def press(server, button=1):
    hand = server.screen_display
    xtest.fake_input(hand, X.ButtonPress, button)
    hand.sync()


def release(server, button=1):
    hand = server.screen_display
    xtest.fake_input(hand, X.ButtonRelease, button)
    hand.sync()


def click(server, x, y, hold=0.05):
    move(server, x, y)
    time.sleep(0.02)
    press(server)
    time.sleep(hold)
    release(server)


def double_click(server, x, y):
    """Two left clicks, as close in time as a user's double-click."""
    move(server, x, y)
    time.sleep(0.1)
    for _ in range(2):
        press(server)
        time.sleep(0.05)
        release(server)
        time.sleep(0.1)


def drag(server, start, delta, steps=20, step_time=0.03, button=1):
    """Presses at start, moves by delta in even steps, releases at the end."""
    x0, y0 = start
    dx, dy = delta
    move(server, x0, y0)
    time.sleep(0.1)
    press(server, button)
    time.sleep(0.15)
    for i in range(1, steps + 1):
        move(server, x0 + dx * i / steps, y0 + dy * i / steps)
        time.sleep(step_time)
    time.sleep(0.15)
    release(server, button)


def align(server):
    """Under Weston: its pointer put where Xvfb's is. Weston's X11 backend moves its pointer by
    the difference between one motion and the one before, so it drifts from Xvfb's wherever it
    met the edge of the screen; a pointer that comes into its window anew it takes where it is.
    Not while a button is held."""
    if server.screen_display is server.d:
        return
    width, height = server.size
    cover = server.screen_root.create_window(0, 0, width, height, 0, 0, X.InputOnly,
                                             X.CopyFromParent, override_redirect=True)
    cover.map()
    server.screen_display.sync()
    cover.destroy()
    server.screen_display.sync()
