"""A real EWMH window manager with compositing (xfwm4) in the test X session.

start() returns once the manager says it manages the screen (_NET_SUPPORTING_WM_CHECK on the
root window names a live window that names itself the same way) and, when compositing, once
it owns the compositing manager selection _NET_WM_CM_S<screen>."""

import ctypes
import ctypes.util
import os
import shutil
import subprocess

from .wait import wait_until

NAME = "xfwm4"


class WindowManagerError(RuntimeError):
    pass


class _Xlib:
    """The few Xlib calls the readiness checks need, on one display connection."""

    def __init__(self):
        lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        lib.XDefaultScreen.argtypes = [ctypes.c_void_p]
        lib.XInternAtom.restype = ctypes.c_ulong
        lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        lib.XGetSelectionOwner.restype = ctypes.c_ulong
        lib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.lib = lib
        self.display = lib.XOpenDisplay(None)
        if not self.display:
            raise WindowManagerError("cannot open the X display")

    def close(self):
        self.lib.XCloseDisplay(self.display)

    def selection_owner(self, name):
        atom = self.lib.XInternAtom(self.display, name.encode(), 0)
        return self.lib.XGetSelectionOwner(self.display, atom)

    def screen(self):
        return self.lib.XDefaultScreen(self.display)


def _supporting_window(window="-root"):
    """The window id in _NET_SUPPORTING_WM_CHECK of the root (or of `window`), or None."""
    target = ["-root"] if window == "-root" else ["-id", str(window)]
    out = subprocess.run(["xprop", *target, "_NET_SUPPORTING_WM_CHECK"], capture_output=True,
                         text=True).stdout
    if "window id #" not in out:
        return None
    return int(out.rsplit("#", 1)[1].split()[0], 16)


def managing():
    """True when an EWMH window manager manages the screen (checks the child window too, as
    a stale property may outlive its manager)."""
    child = _supporting_window()
    return child is not None and _supporting_window(child) == child


class WindowManager:
    """xfwm4 with its compositor, private settings and output to a log file."""

    def __init__(self, root, compositing=True):
        self.root = root
        self.compositing = compositing
        self.process = None
        self.log_file = root / f"{NAME}.log"

    def start(self, timeout=30):
        if not shutil.which(NAME):
            raise WindowManagerError(f"{NAME} not installed (apt {NAME})")
        if managing():
            raise WindowManagerError("another window manager already manages the screen")
        env = {
            **os.environ,
            "HOME": str(self.root / "wm-home"),
            "XDG_CONFIG_HOME": str(self.root / "wm-config"),
            "XDG_CACHE_HOME": str(self.root / "wm-cache"),
            "NO_AT_BRIDGE": "1",
        }
        with open(self.log_file, "wb") as log:
            self.process = subprocess.Popen(
                [NAME, "--sm-client-disable",
                 "--compositor=" + ("on" if self.compositing else "off")],
                env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        xlib = _Xlib()
        try:
            selection = f"_NET_WM_CM_S{xlib.screen()}"

            def ready():
                if self.process.poll() is not None:
                    raise WindowManagerError(
                        f"{NAME} exited with {self.process.returncode}; see {self.log_file}")
                return managing() and (not self.compositing or xlib.selection_owner(selection))

            wait_until(ready, timeout=timeout, interval=0.1,
                       what=f"{NAME} to manage the screen" + (" and composite" if self.compositing
                                                              else ""))
        except BaseException:
            self.stop()
            raise
        finally:
            xlib.close()
        return self

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
