"""Windows as the X server holds them, read with xdotool, xwininfo and xprop.

Both with and without a window manager: geometry() is the client window's own area relative
to the root (a manager may reparent it into a frame), outer_geometry() adds the frame the
manager draws (_NET_FRAME_EXTENTS). Without a manager _NET_WM_STATE is what the client set
before mapping; with one it is what the manager made of it. Closing a window means sending it
WM_DELETE_WINDOW, as a manager's close button does (close())."""

import ctypes
import ctypes.util
import os
import re
import subprocess
from dataclasses import dataclass

from .wait import wait_until


def _run(*args):
    # A UTF-8 locale makes xprop print titles as text rather than escapes.
    env = {**os.environ, "LC_ALL": "C.UTF-8"}
    result = subprocess.run(args, capture_output=True, text=True, env=env)
    return result.returncode, result.stdout


def search(title=None, wm_class=None, pid=None):
    """Ids of the windows that match every given criterion (title and class: exact)."""
    args = ["xdotool", "search", "--all"]
    if pid is not None:
        args += ["--pid", str(pid)]
    if title is not None:
        args += ["--name", f"^{re.escape(title)}$"]
    if wm_class is not None:
        args += ["--class", f"^{re.escape(wm_class)}$"]
    if pid is None and title is None and wm_class is None:
        args += ["--name", ""]
    _code, out = _run(*args)  # exit 1 just means no match
    return [XWindow(int(line)) for line in out.split()]


@dataclass(frozen=True)
class Geometry:
    x: int
    y: int
    width: int
    height: int


class XWindow:
    def __init__(self, wid):
        self.id = wid

    def __repr__(self):
        return f"XWindow(0x{self.id:x})"

    def __eq__(self, other):
        return isinstance(other, XWindow) and other.id == self.id

    def __hash__(self):
        return self.id

    def exists(self):
        code, _ = _run("xwininfo", "-id", str(self.id))
        return code == 0

    def _info(self):
        code, out = _run("xwininfo", "-id", str(self.id))
        if code != 0:
            raise LookupError(f"{self!r} does not exist")
        return out

    def _info_field(self, out, name):
        match = re.search(rf"^\s*{re.escape(name)}:\s*(.+)$", out, re.MULTILINE)
        if not match:
            raise ValueError(f"xwininfo has no {name!r} for {self!r}")
        return match.group(1).strip()

    def geometry(self):
        out = self._info()
        return Geometry(
            x=int(self._info_field(out, "Absolute upper-left X")),
            y=int(self._info_field(out, "Absolute upper-left Y")),
            width=int(self._info_field(out, "Width")),
            height=int(self._info_field(out, "Height")),
        )

    def frame_extents(self):
        """(left, right, top, bottom) of the frame a window manager draws around it."""
        value = self.prop("_NET_FRAME_EXTENTS")
        return tuple(int(part) for part in value.split(",")) if value else (0, 0, 0, 0)

    def outer_geometry(self):
        """The area of the window with its frame, relative to the root."""
        inner = self.geometry()
        left, right, top, bottom = self.frame_extents()
        return Geometry(inner.x - left, inner.y - top, inner.width + left + right,
                        inner.height + top + bottom)

    def desktop(self):
        """_NET_WM_DESKTOP: the workspace number, 0xFFFFFFFF for all of them, or None."""
        value = self.prop("_NET_WM_DESKTOP")
        return int(value) if value else None

    def map_state(self):
        """"IsViewable", "IsUnMapped" or "IsUnviewable"."""
        return self._info_field(self._info(), "Map State")

    def viewable(self):
        return self.map_state() == "IsViewable"

    def override_redirect(self):
        return self._info_field(self._info(), "Override Redirect State") == "yes"

    def prop(self, name):
        """The raw xprop value text of a property, or None when it is not set."""
        code, out = _run("xprop", "-id", str(self.id), name)
        if code != 0:
            raise LookupError(f"{self!r} does not exist")
        match = re.match(rf"^{re.escape(name)}\([^)]*\)\s*[=:]\s*(.*)$", out.strip(), re.DOTALL)
        return match.group(1) if match else None

    def title(self):
        value = self.prop("_NET_WM_NAME") or self.prop("WM_NAME")
        return _unquote(value) if value else None

    def wm_class(self):
        """(instance, class) from WM_CLASS."""
        value = self.prop("WM_CLASS")
        return tuple(_unquote(part) for part in value.split(", ")) if value else ()

    def net_wm_state(self):
        """The _NET_WM_STATE atoms without their prefix, e.g. {"ABOVE", "SKIP_TASKBAR"}."""
        value = self.prop("_NET_WM_STATE") or ""
        return {atom.strip().removeprefix("_NET_WM_STATE_") for atom in value.split(",") if atom.strip()}

    def decorated(self):
        """False when _MOTIF_WM_HINTS asks for no decorations."""
        value = self.prop("_MOTIF_WM_HINTS")
        if not value:
            return True
        flags, _functions, decorations = (int(part, 0) for part in value.split(",")[:3])
        return not (flags & 0x2) or decorations != 0

    def wait_viewable(self, viewable=True, timeout=30):
        state = "viewable" if viewable else "unmapped"
        return wait_until(
            lambda: self.viewable() == viewable, timeout=timeout, what=f"{self!r} to be {state}"
        )

    def move(self, x, y):
        """Asks for the window's client area at that root position."""
        subprocess.run(["xdotool", "windowmove", "--sync", str(self.id), str(x), str(y)],
                       check=True, capture_output=True, timeout=10)

    def close(self):
        """Sends WM_DELETE_WINDOW, as a window manager does for the close button."""
        _send_delete_window(self.id)

    def key(self, *keys):
        """Focuses the window and presses the keys (xdotool names: Return, alt+F4...)."""
        subprocess.run(["xdotool", "windowfocus", "--sync", str(self.id)], check=True,
                       capture_output=True, timeout=10)
        subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True,
                       capture_output=True, timeout=10)


def _unquote(text):
    text = text.strip()
    if len(text) >= 2 and text[0] == '"' and text[-1] == '"':
        text = text[1:-1].replace('\\"', '"')
    return text


def focused():
    """The window holding the X input focus, or None (focus on the root or nothing)."""
    code, out = _run("xdotool", "getwindowfocus")
    return XWindow(int(out.split()[0])) if code == 0 and out.split() else None


def screen_geometry():
    """The whole X screen as a Geometry at the origin."""
    out = subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True, text=True,
                         check=True).stdout.split()
    return Geometry(0, 0, int(out[0]), int(out[1]))


def viewable_windows(pid):
    return {window for window in search(pid=pid) if window.viewable()}


def wait_new_window(pid, before, timeout=30):
    """The one window of pid that became viewable since the set before was taken."""

    def probe():
        new = viewable_windows(pid) - set(before)
        return next(iter(new)) if len(new) == 1 else None

    return wait_until(probe, timeout=timeout, what=f"a new window of pid {pid}")


def find_one(timeout=30, viewable=None, **criteria):
    """Waits for exactly one window matching criteria (and viewable state, when given)."""

    def probe():
        found = [w for w in search(**criteria) if viewable is None or w.viewable() == viewable]
        return found[0] if len(found) == 1 else None

    return wait_until(probe, timeout=timeout, what=f"one window with {criteria}")


# WM_DELETE_WINDOW needs a ClientMessage, which none of the command-line tools here sends
# without a window manager, so it goes straight through Xlib.
class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


_CLIENT_MESSAGE = 33
_CURRENT_TIME = 0


def _send_delete_window(wid):
    xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                ctypes.POINTER(_XEvent)]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = xlib.XOpenDisplay(None)
    if not display:
        raise RuntimeError("cannot open the X display")
    try:
        event = _XEvent()
        event.xclient.type = _CLIENT_MESSAGE
        event.xclient.window = wid
        event.xclient.message_type = xlib.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = xlib.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = _CURRENT_TIME
        if not xlib.XSendEvent(display, wid, 0, 0, ctypes.byref(event)):
            raise RuntimeError(f"XSendEvent to 0x{wid:x} failed")
        xlib.XFlush(display)
    finally:
        xlib.XCloseDisplay(display)
