#!/usr/bin/python3
"""Renders the tray glyph's PNG fallbacks from tray-symbolic.svg; run it after editing the SVG.

tray-light.png is a near-white glyph for dark panels, tray-dark.png a black one for light
panels (and for hosts that draw a template image from its alpha)."""

from pathlib import Path

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

HERE = Path(__file__).resolve().parent
SYMBOLIC_COLOUR = "#bebebe"
RENDERS = {"tray-light.png": "#ffffff", "tray-dark.png": "#000000"}


def render(svg_text, colour, target):
    loader = GdkPixbuf.PixbufLoader.new_with_type("svg")
    loader.write(svg_text.replace(SYMBOLIC_COLOUR, colour).encode())
    loader.close()
    loader.get_pixbuf().savev(str(target), "png", [], [])


def main():
    svg_text = (HERE / "tray-symbolic.svg").read_text()
    assert svg_text.count(SYMBOLIC_COLOUR) == 1, "the glyph's colour is set in one place"
    for name, colour in RENDERS.items():
        render(svg_text, colour, HERE / name)


if __name__ == "__main__":
    main()
