"""A plain coloured X window beneath everything else, to see what a window lets through.

Override-redirect, so no window manager frames or moves it, and lowered to the bottom of the
stack. It lives while the `with` lasts (its X connection holds it)."""

import ctypes
import ctypes.util

from .xwin import XWindow


class _SetWindowAttributes(ctypes.Structure):
    _fields_ = [
        ("background_pixmap", ctypes.c_ulong),
        ("background_pixel", ctypes.c_ulong),
        ("border_pixmap", ctypes.c_ulong),
        ("border_pixel", ctypes.c_ulong),
        ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int),
        ("backing_store", ctypes.c_int),
        ("backing_planes", ctypes.c_ulong),
        ("backing_pixel", ctypes.c_ulong),
        ("save_under", ctypes.c_int),
        ("event_mask", ctypes.c_long),
        ("do_not_propagate_mask", ctypes.c_long),
        ("override_redirect", ctypes.c_int),
        ("colormap", ctypes.c_ulong),
        ("cursor", ctypes.c_ulong),
    ]


_CW_BACK_PIXEL = 1 << 1
_CW_OVERRIDE_REDIRECT = 1 << 9
_INPUT_OUTPUT = 1
_COPY_FROM_PARENT = 0


class Backdrop:
    """A window of one 24-bit colour (0xRRGGBB) over `geometry` of the root."""

    def __init__(self, geometry, colour):
        self.geometry = geometry
        self.colour = colour
        self.window = None
        self._xlib = None
        self._display = None

    @property
    def rgb(self):
        return bytes(((self.colour >> 16) & 0xFF, (self.colour >> 8) & 0xFF, self.colour & 0xFF))

    def __enter__(self):
        xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        xlib.XOpenDisplay.restype = ctypes.c_void_p
        xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        xlib.XCreateWindow.restype = ctypes.c_ulong
        xlib.XCreateWindow.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
            ctypes.c_uint, ctypes.c_uint, ctypes.c_int, ctypes.c_uint, ctypes.c_void_p,
            ctypes.c_ulong, ctypes.POINTER(_SetWindowAttributes)]
        for name in ("XMapWindow", "XLowerWindow", "XDestroyWindow"):
            getattr(xlib, name).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        display = xlib.XOpenDisplay(None)
        if not display:
            raise RuntimeError("cannot open the X display")
        self._xlib, self._display = xlib, display
        attributes = _SetWindowAttributes(background_pixel=self.colour, override_redirect=1)
        g = self.geometry
        wid = xlib.XCreateWindow(display, xlib.XDefaultRootWindow(display), g.x, g.y, g.width,
                                 g.height, 0, _COPY_FROM_PARENT, _INPUT_OUTPUT, None,
                                 _CW_BACK_PIXEL | _CW_OVERRIDE_REDIRECT,
                                 ctypes.byref(attributes))
        xlib.XMapWindow(display, wid)
        xlib.XLowerWindow(display, wid)
        xlib.XSync(display, 0)
        self.window = XWindow(wid)
        self.window.wait_viewable()
        return self

    def __exit__(self, *exc):
        self._xlib.XDestroyWindow(self._display, self.window.id)
        self._xlib.XSync(self._display, 0)
        self._xlib.XCloseDisplay(self._display)
