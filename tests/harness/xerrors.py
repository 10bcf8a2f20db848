"""Xlib errors kept for the caller: Xlib's own handler ends the process on any error, so the
harness's ctypes clients install `keep_error` and read `errors` after an XSync."""

import ctypes


class XErrorEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("resourceid", ctypes.c_ulong),
        ("serial", ctypes.c_ulong),
        ("error_code", ctypes.c_ubyte),
        ("request_code", ctypes.c_ubyte),
        ("minor_code", ctypes.c_ubyte),
    ]


ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(XErrorEvent))

# (error code, request code, minor code) of each error since the last clear().
errors = []


@ERROR_HANDLER
def keep_error(_display, event):
    errors.append((event.contents.error_code, event.contents.request_code,
                   event.contents.minor_code))
    return 0
