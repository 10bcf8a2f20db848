"""A stand-in org.freedesktop.Notifications for the session bus: it records every Notify and
CloseNotification, and on a test's word invokes an action or closes a notification the way a
server does (signals from the name's owner). It can also leave out the "actions" capability
and hold its answers back, as servers that refuse actions or answer slowly do.

Run as a program: `python3 notification_server.py [--no-actions]` prints "ready" once the
name is owned. The test side talks to it through `NotificationServer` below.
"""

import json
import signal
import subprocess
import sys
from pathlib import Path

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
CONTROL = "org.deskview.test.NotificationControl"

INTROSPECTION = f"""
<node>
  <interface name="{NAME}">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{{sv}}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
  <interface name="{CONTROL}">
    <method name="Calls"><arg type="s" direction="out"/></method>
    <method name="Invoke"><arg type="u" direction="in"/><arg type="s" direction="in"/></method>
    <method name="Close"><arg type="u" direction="in"/></method>
    <method name="Hold"><arg type="b" direction="in"/></method>
  </interface>
</node>
"""


class Server:
    def __init__(self, connection, actions):
        self.connection = connection
        self.actions = actions
        self.calls = []
        self.next_id = 1
        self.holding = False
        self.held = []
        for info in Gio.DBusNodeInfo.new_for_xml(INTROSPECTION).interfaces:
            connection.register_object(PATH, info, self.on_call, None, None)

    def on_call(self, connection, sender, path, interface, method, params, invocation):
        if method == "GetCapabilities":
            capabilities = ["body"] + (["actions"] if self.actions else [])
            self.answer(invocation, GLib.Variant("(as)", (capabilities,)))
        elif method == "Notify":
            app, replaces, icon, summary, body, actions, hints, timeout = params.unpack()
            notification_id = replaces or self.next_id
            if not replaces:
                self.next_id += 1
            self.calls.append({"method": "Notify", "app": app, "replaces_id": replaces,
                               "id": notification_id, "summary": summary, "body": body,
                               "actions": actions, "hints": sorted(hints)})
            self.answer(invocation, GLib.Variant("(u)", (notification_id,)))
        elif method == "CloseNotification":
            self.calls.append({"method": "CloseNotification", "id": params.unpack()[0]})
            invocation.return_value(None)
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("stand-in", "murmel-tests", "1", "1.2")))
        elif method == "Calls":
            invocation.return_value(GLib.Variant("(s)", (json.dumps(self.calls),)))
        elif method == "Invoke":
            notification_id, action = params.unpack()
            self.emit("ActionInvoked", GLib.Variant("(us)", (notification_id, action)))
            invocation.return_value(None)
        elif method == "Close":
            self.emit("NotificationClosed", GLib.Variant("(uu)", (params.unpack()[0], 2)))
            invocation.return_value(None)
        elif method == "Hold":
            (self.holding,) = params.unpack()
            if not self.holding:
                for held, value in self.held:
                    held.return_value(value)
                self.held = []
            invocation.return_value(None)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def answer(self, invocation, value):
        if self.holding:
            self.held.append((invocation, value))
        else:
            invocation.return_value(value)

    def emit(self, name, params):
        self.connection.emit_signal(None, PATH, NAME, name, params)


def main():
    loop = GLib.MainLoop()
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    server = Server(connection, actions="--no-actions" not in sys.argv)  # noqa: F841

    def on_lost(_connection, _name):
        print(f"could not own {NAME}", file=sys.stderr, flush=True)
        loop.quit()

    Gio.bus_own_name_on_connection(connection, NAME, Gio.BusNameOwnerFlags.NONE,
                                   lambda *_: print("ready", flush=True), on_lost)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()


class NotificationServer:
    """The stand-in as a test drives it: a process of its own on the session bus."""

    def __init__(self, log_path, actions=True):
        arguments = [sys.executable, str(Path(__file__))] + ([] if actions else ["--no-actions"])
        self.process = subprocess.Popen(arguments, stdout=subprocess.PIPE,
                                        stderr=open(log_path, "ab"), text=True)
        line = self.process.stdout.readline().strip()
        if line != "ready":
            self.stop()
            raise RuntimeError(f"the stand-in notification server did not start ({line!r})")
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def control(self, method, params=None, reply="()"):
        return self.bus.call_sync(NAME, PATH, CONTROL, method, params, GLib.VariantType(reply),
                                  Gio.DBusCallFlags.NONE, 10_000, None).unpack()

    def calls(self, method="Notify"):
        return [c for c in json.loads(self.control("Calls", reply="(s)")[0])
                if c["method"] == method]

    def invoke(self, notification_id, action):
        self.control("Invoke", GLib.Variant("(us)", (notification_id, action)))

    def close_notification(self, notification_id):
        self.control("Close", GLib.Variant("(u)", (notification_id,)))

    def hold(self, holding):
        self.control("Hold", GLib.Variant("(b)", (holding,)))

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)


if __name__ == "__main__":
    main()
