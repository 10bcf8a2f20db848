"""A key combination grabbed by another X client (this test process on its own display
connection) while a `with` block lasts, as another application's shortcut would be."""

import ctypes
import ctypes.util
from contextlib import contextmanager

from .xerrors import errors, keep_error

SHIFT_MASK, CONTROL_MASK, MOD1_MASK, MOD2_MASK = 1 << 0, 1 << 2, 1 << 3, 1 << 4
MODIFIER_MASKS = {"shift": SHIFT_MASK, "ctrl": CONTROL_MASK, "alt": MOD1_MASK,
                  "numlock": MOD2_MASK}
GRAB_MODE_ASYNC = 1


def _xlib():
    lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    lib.XOpenDisplay.restype = ctypes.c_void_p
    lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    lib.XDefaultRootWindow.restype = ctypes.c_ulong
    lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    lib.XStringToKeysym.restype = ctypes.c_ulong
    lib.XStringToKeysym.argtypes = [ctypes.c_char_p]
    lib.XKeysymToKeycode.restype = ctypes.c_ubyte
    lib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    lib.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong,
                             ctypes.c_int, ctypes.c_int, ctypes.c_int]
    lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    lib.XSetErrorHandler.restype = ctypes.c_void_p
    lib.XSetErrorHandler.argtypes = [ctypes.c_void_p]
    return lib


@contextmanager
def grabbed(key, *modifiers):
    """Grabs `key` (an X key symbol name such as "k") with exactly `modifiers` (names of
    MODIFIER_MASKS) on the root window until the block ends."""
    xlib = _xlib()
    display = xlib.XOpenDisplay(None)
    if not display:
        raise RuntimeError("cannot open the X display")
    previous = xlib.XSetErrorHandler(ctypes.cast(keep_error, ctypes.c_void_p))
    try:
        keycode = xlib.XKeysymToKeycode(display, xlib.XStringToKeysym(key.encode()))
        if keycode == 0:
            raise RuntimeError(f"no key code for {key!r}")
        mask = 0
        for name in modifiers:
            mask |= MODIFIER_MASKS[name]
        errors.clear()
        xlib.XGrabKey(display, keycode, mask, xlib.XDefaultRootWindow(display), 1,
                      GRAB_MODE_ASYNC, GRAB_MODE_ASYNC)
        xlib.XSync(display, 0)
        if errors:
            raise RuntimeError(f"grabbing {modifiers} {key} failed with X errors {errors}")
        yield
    finally:
        xlib.XCloseDisplay(display)  # the server drops the grab with the connection
        xlib.XSetErrorHandler(previous)
