"""A private system bus with a stand-in for logind's Manager: it records each Inhibit (what,
who, why, mode, and whether its descriptor is still held open) and signals PrepareForSleep on
a test's word. It only records and signals; the protocol is logind's.

Run as a program on the bus in DBUS_SYSTEM_BUS_ADDRESS: prints "ready" once the name is owned.
The test side starts the bus and the stand-in with `SystemBus` below.
"""

import json
import os
import select
import signal
import subprocess
import sys
from pathlib import Path

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

NAME = "org.freedesktop.login1"
PATH = "/org/freedesktop/login1"
MANAGER = "org.freedesktop.login1.Manager"
CONTROL = "org.deskview.test.LogindControl"

INTROSPECTION = f"""
<node>
  <interface name="{MANAGER}">
    <method name="Inhibit">
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="h" direction="out"/>
    </method>
    <signal name="PrepareForSleep"><arg type="b"/></signal>
  </interface>
  <interface name="{CONTROL}">
    <method name="Inhibitors"><arg type="s" direction="out"/></method>
    <method name="PrepareForSleep"><arg type="b" direction="in"/></method>
  </interface>
</node>
"""


def still_open(read_end):
    """The other end of the pipe is held by someone as long as reading would block."""
    readable, _, _ = select.select([read_end], [], [], 0)
    return not readable


class Logind:
    def __init__(self, connection):
        self.connection = connection
        self.inhibitors = []  # (record, read end of its pipe)
        for info in Gio.DBusNodeInfo.new_for_xml(INTROSPECTION).interfaces:
            connection.register_object(PATH, info, self.on_call, None, None)

    def on_call(self, connection, sender, path, interface, method, params, invocation):
        if method == "Inhibit":
            what, who, why, mode = params.unpack()
            read_end, write_end = os.pipe()
            fds = Gio.UnixFDList.new()
            index = fds.append(write_end)
            os.close(write_end)
            self.inhibitors.append(({"what": what, "who": who, "why": why, "mode": mode},
                                    read_end))
            invocation.return_value_with_unix_fd_list(GLib.Variant("(h)", (index,)), fds)
        elif method == "Inhibitors":
            records = [dict(record, held=still_open(read_end))
                       for record, read_end in self.inhibitors]
            invocation.return_value(GLib.Variant("(s)", (json.dumps(records),)))
        elif method == "PrepareForSleep":
            connection.emit_signal(None, PATH, MANAGER, "PrepareForSleep",
                                   GLib.Variant("(b)", params.unpack()))
            invocation.return_value(None)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)


def main():
    loop = GLib.MainLoop()
    connection = Gio.bus_get_sync(Gio.BusType.SYSTEM, None)
    logind = Logind(connection)  # noqa: F841
    Gio.bus_own_name_on_connection(connection, NAME, Gio.BusNameOwnerFlags.NONE,
                                   lambda *_: print("ready", flush=True), lambda *_: loop.quit())
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()


class SystemBus:
    """A dbus-daemon of its own as the system bus, with the logind stand-in on it (unless
    `logind=False`); `env` is what the app needs to use it."""

    def __init__(self, folder, logind=True):
        folder.mkdir(parents=True, exist_ok=True)
        self.address = f"unix:path={folder / 'system_bus_socket'}"
        self.daemon = subprocess.Popen(
            ["dbus-daemon", "--session", f"--address={self.address}", "--nofork",
             "--print-address"], stdout=subprocess.PIPE, stderr=open(folder / "bus.log", "ab"),
            text=True)
        self.daemon.stdout.readline()  # the address, once it listens
        self.env = {"DBUS_SYSTEM_BUS_ADDRESS": self.address}
        self.logind = None
        self.bus = Gio.DBusConnection.new_for_address_sync(
            self.address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        if logind:
            self.logind = subprocess.Popen(
                [sys.executable, str(Path(__file__))], stdout=subprocess.PIPE,
                stderr=open(folder / "logind.log", "ab"), text=True,
                env={**os.environ, **self.env})
            line = self.logind.stdout.readline().strip()
            if line != "ready":
                self.stop()
                raise RuntimeError(f"the logind stand-in did not start ({line!r})")

    def control(self, method, params=None, reply="()"):
        return self.bus.call_sync(NAME, PATH, CONTROL, method, params, GLib.VariantType(reply),
                                  Gio.DBusCallFlags.NONE, 10_000, None).unpack()

    def inhibitors(self):
        return json.loads(self.control("Inhibitors", reply="(s)")[0])

    def prepare_for_sleep(self, sleeping):
        self.control("PrepareForSleep", GLib.Variant("(b)", (sleeping,)))

    def stop(self):
        for process in (self.logind, self.daemon):
            if process is not None and process.poll() is None:
                process.terminate()
                process.wait(timeout=10)


if __name__ == "__main__":
    main()
