"""A plain coloured X window beneath everything else, to see what a window lets through: its
pixels, and the mouse presses that reach it (`presses()`).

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


class _ButtonEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("root", ctypes.c_ulong),
        ("subwindow", ctypes.c_ulong),
        ("time", ctypes.c_ulong),
        ("x", ctypes.c_int),
        ("y", ctypes.c_int),
        ("x_root", ctypes.c_int),
        ("y_root", ctypes.c_int),
        ("state", ctypes.c_uint),
        ("button", ctypes.c_uint),
        ("same_screen", ctypes.c_int),
    ]


class _Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("button", _ButtonEvent), ("pad", ctypes.c_long * 24)]


_CW_BACK_PIXEL = 1 << 1
_CW_OVERRIDE_REDIRECT = 1 << 9
_CW_EVENT_MASK = 1 << 11
_BUTTON_PRESS_MASK = 1 << 2
_BUTTON_PRESS = 4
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
        xlib.XPending.argtypes = [ctypes.c_void_p]
        xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_Event)]
        xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        display = xlib.XOpenDisplay(None)
        if not display:
            raise RuntimeError("cannot open the X display")
        self._xlib, self._display = xlib, display
        attributes = _SetWindowAttributes(background_pixel=self.colour, override_redirect=1,
                                          event_mask=_BUTTON_PRESS_MASK)
        g = self.geometry
        wid = xlib.XCreateWindow(display, xlib.XDefaultRootWindow(display), g.x, g.y, g.width,
                                 g.height, 0, _COPY_FROM_PARENT, _INPUT_OUTPUT, None,
                                 _CW_BACK_PIXEL | _CW_OVERRIDE_REDIRECT | _CW_EVENT_MASK,
                                 ctypes.byref(attributes))
        xlib.XMapWindow(display, wid)
        xlib.XLowerWindow(display, wid)
        xlib.XSync(display, 0)
        self.window = XWindow(wid)
        self.window.wait_viewable()
        return self

    def presses(self):
        """The mouse presses that reached the window since the last call, as root (x, y)."""
        self._xlib.XSync(self._display, 0)
        found = []
        event = _Event()
        while self._xlib.XPending(self._display):
            self._xlib.XNextEvent(self._display, ctypes.byref(event))
            if event.type == _BUTTON_PRESS:
                found.append((event.button.x_root, event.button.y_root))
        return found

    def __exit__(self, *exc):
        self._xlib.XDestroyWindow(self._display, self.window.id)
        self._xlib.XSync(self._display, 0)
        self._xlib.XCloseDisplay(self._display)
