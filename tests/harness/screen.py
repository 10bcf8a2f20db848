"""Pixels of the screen as a user sees them (with a compositor: what it composed)."""

import subprocess


def capture(geometry):
    """RGB bytes of the root window's area `geometry` (an xwin.Geometry)."""
    g = geometry
    pixels = subprocess.run(
        ["import", "-window", "root", "-crop", f"{g.width}x{g.height}+{g.x}+{g.y}", "+repage",
         "-depth", "8", "rgb:-"], check=True, capture_output=True, timeout=60).stdout
    if len(pixels) != 3 * g.width * g.height:
        raise RuntimeError(f"{len(pixels)} bytes captured for {g}")
    return pixels


def pixel(pixels, width, x, y):
    """The RGB bytes of one pixel of a capture `width` pixels wide."""
    start = 3 * (y * width + x)
    return pixels[start:start + 3]


def save_png(geometry, pixels, path):
    subprocess.run(["convert", "-size", f"{geometry.width}x{geometry.height}", "-depth", "8",
                    "rgb:-", str(path)], input=pixels, check=True, capture_output=True,
                   timeout=60)
    return path
