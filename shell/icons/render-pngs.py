#!/usr/bin/python3
"""Renders the PNGs of shell/icons from their SVGs; run it after editing an SVG.

tray-light.png is a near-white tray glyph for dark panels, tray-dark.png a black one for light
panels (and for hosts that draw a template image from its alpha). app-icon-<size>.png are the
application icon at the hicolor theme's fixed sizes, for desktops and window lists that do not
scale the SVG, and for the windows' own icon."""

from pathlib import Path

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

HERE = Path(__file__).resolve().parent
SYMBOLIC_COLOUR = "#bebebe"
RENDERS = {"tray-light.png": "#ffffff", "tray-dark.png": "#000000"}
APP_ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)


def render(svg_text, colour, target):
    loader = GdkPixbuf.PixbufLoader.new_with_type("svg")
    loader.write(svg_text.replace(SYMBOLIC_COLOUR, colour).encode())
    loader.close()
    loader.get_pixbuf().savev(str(target), "png", [], [])


def render_app_icon(size):
    pixbuf = GdkPixbuf.Pixbuf.new_from_file_at_size(str(HERE / "app-icon.svg"), size, size)
    pixbuf.savev(str(HERE / f"app-icon-{size}.png"), "png", [], [])


def main():
    svg_text = (HERE / "tray-symbolic.svg").read_text()
    assert svg_text.count(SYMBOLIC_COLOUR) == 1, "the glyph's colour is set in one place"
    for name, colour in RENDERS.items():
        render(svg_text, colour, HERE / name)
    for size in APP_ICON_SIZES:
        render_app_icon(size)


if __name__ == "__main__":
    main()
