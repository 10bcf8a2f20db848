"""The app's message dialogs as a user meets them: a key pressed at the sight of the buttons
reaches the focused primary button.

The dialog page keeps its button row transparent until the primary button holds the keyboard
focus, so the moment the primary button's light fill shows in the window's pixels (read from
the X server) the dialog is answerable."""

import re
import subprocess

from .wait import wait_until

# A button is far wider than any glyph stroke of the white title text.
MIN_RUN = 60
# A run of the primary button's fill (#f5f5f5), or of its hover fill (#dedede) when the pointer
# happens to rest on it, give or take a little for blending.
_PRIMARY_RUN = re.compile(
    rb"(?:[\xef-\xfb]{3}){%d}|(?:[\xd8-\xe4]{3}){%d}" % (MIN_RUN, MIN_RUN))


def window_pixels(window):
    """(width, height, RGB bytes) of the window's contents."""
    ppm = subprocess.run(
        ["import", "-window", str(window.id), "-depth", "8", "ppm:-"],
        check=True, capture_output=True, timeout=20,
    ).stdout
    # P6 header: magic, width, height, maxval, each followed by one whitespace byte.
    fields, at = [], 0
    while len(fields) < 4:
        while ppm[at:at + 1].isspace():
            at += 1
        end = at
        while not ppm[end:end + 1].isspace():
            end += 1
        fields.append(ppm[at:end])
        at = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError(f"unexpected image from import: {fields!r}")
    width, height = int(fields[1]), int(fields[2])
    return width, height, ppm[at + 1:at + 1 + width * height * 3]


def primary_button_shown(window):
    """Whether some row of the window holds a long run of the primary button's fill."""
    width, height, pixels = window_pixels(window)
    stride = width * 3
    return any(_PRIMARY_RUN.search(pixels, y * stride, (y + 1) * stride) for y in range(height))


def wait_answerable(dialog, timeout=60):
    """Returns dialog (an xwin.XWindow) once it is viewable and its primary button holds the
    focus, so keys sent with dialog.key() answer it. The timeout only catches "never"."""
    wait_until(lambda: dialog.viewable() and primary_button_shown(dialog), timeout=timeout,
               interval=0.1, what=f"{dialog!r} to show its focused buttons")
    return dialog
