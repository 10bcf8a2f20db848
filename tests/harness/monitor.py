"""A RandR monitor of chosen geometry on the test X server, for as long as a `with` lasts.

Xvfb has a single output, so it cannot show two monitors to GTK (GTK lists only monitors
that carry an output). It can show that output as one monitor anywhere on the screen, which
is what a second monitor looks like to an app: an origin away from (0, 0) and a size that is
not the screen's. The server drops a client's monitors when its connection closes, so the
screen returns to normal even if the test process dies."""

import ctypes
import ctypes.util
from contextlib import contextmanager

from .xerrors import ERROR_HANDLER, errors, keep_error


class _MonitorInfo(ctypes.Structure):
    _fields_ = [
        ("name", ctypes.c_ulong),
        ("primary", ctypes.c_int),
        ("automatic", ctypes.c_int),
        ("noutput", ctypes.c_int),
        ("x", ctypes.c_int),
        ("y", ctypes.c_int),
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("mwidth", ctypes.c_int),
        ("mheight", ctypes.c_int),
        ("outputs", ctypes.POINTER(ctypes.c_ulong)),
    ]


def _libraries():
    xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xrandr = ctypes.CDLL(ctypes.util.find_library("Xrandr") or "libXrandr.so.2")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xrandr.XRRGetMonitors.restype = ctypes.POINTER(_MonitorInfo)
    xrandr.XRRGetMonitors.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                      ctypes.POINTER(ctypes.c_int)]
    xrandr.XRRAllocateMonitor.restype = ctypes.POINTER(_MonitorInfo)
    xrandr.XRRAllocateMonitor.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xrandr.XRRSetMonitor.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                     ctypes.POINTER(_MonitorInfo)]
    xrandr.XRRFreeMonitors.argtypes = [ctypes.POINTER(_MonitorInfo)]
    xrandr.XRRDeleteMonitor.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
    xlib.XSetErrorHandler.restype = ctypes.c_void_p
    xlib.XSetErrorHandler.argtypes = [ERROR_HANDLER]
    return xlib, xrandr


def _check(xlib, display, what):
    errors.clear()
    xlib.XSync(display, 0)
    if errors:
        raise RuntimeError(f"{what} failed with X errors (code, request, minor): {errors}")


@contextmanager
def moved_monitor(geometry):
    """Shows the screen's output as one monitor with `geometry` (inside the screen) until the
    block ends; yields the geometry."""
    xlib, xrandr = _libraries()
    display = xlib.XOpenDisplay(None)
    if not display:
        raise RuntimeError("cannot open the X display")
    previous_handler = xlib.XSetErrorHandler(keep_error)
    name = 0
    try:
        root = xlib.XDefaultRootWindow(display)
        count = ctypes.c_int()
        current = xrandr.XRRGetMonitors(display, root, 0, ctypes.byref(count))
        if count.value != 1 or current[0].noutput != 1:
            raise RuntimeError(f"expected one monitor with one output, found {count.value}")
        output = current[0].outputs[0]
        millimetres = (current[0].mwidth, current[0].mheight)
        xrandr.XRRFreeMonitors(current)

        name = xlib.XInternAtom(display, b"MURMEL_TEST", 0)
        monitor = xrandr.XRRAllocateMonitor(display, 1)
        monitor[0].name = name
        monitor[0].primary = 1
        monitor[0].x, monitor[0].y = geometry.x, geometry.y
        monitor[0].width, monitor[0].height = geometry.width, geometry.height
        monitor[0].mwidth, monitor[0].mheight = millimetres
        monitor[0].outputs[0] = output
        xrandr.XRRSetMonitor(display, root, monitor)
        xrandr.XRRFreeMonitors(monitor)
        _check(xlib, display, f"setting the monitor {geometry}")
        yield geometry
    finally:
        # Deleted at once rather than on disconnect, which the server may handle after the
        # next client has already asked for a monitor of the same name.
        if name:
            xrandr.XRRDeleteMonitor(display, xlib.XDefaultRootWindow(display), name)
            errors.clear()
            xlib.XSync(display, 0)
        xlib.XCloseDisplay(display)
        xlib.XSetErrorHandler(ctypes.cast(previous_handler, ERROR_HANDLER))
