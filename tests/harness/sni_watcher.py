"""A stand-in org.kde.StatusNotifierWatcher for a bare session bus.

AppIndicator registers its StatusNotifierItem only while some client owns the watcher name;
without one it falls back to an XEmbed icon that no test can read. This watcher records every
item as "<sender><object path>" and forgets it when the sender leaves the bus.

Run as a program: `python3 sni_watcher.py` prints "ready" once the name is owned.
"""

import signal
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER_NAME = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
WATCHER_INTERFACE = "org.kde.StatusNotifierWatcher"
# For tests only: the watcher answers the next registrations without recording them, as if
# the item had never asked, which is what a lost registration looks like from outside.
CONTROL_INTERFACE = "org.deskview.test.WatcherControl"

INTROSPECTION = f"""
<node>
  <interface name="{WATCHER_INTERFACE}">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
  <interface name="{CONTROL_INTERFACE}">
    <method name="IgnoreRegistrations"><arg name="count" type="i" direction="in"/></method>
  </interface>
</node>
"""

DEFAULT_ITEM_PATH = "/StatusNotifierItem"


class Watcher:
    def __init__(self, connection):
        self.connection = connection
        self.items = []  # "<unique name><path>", registration order
        self.name_watches = {}  # unique name -> watch id
        self.ignore_registrations = 0
        for info in Gio.DBusNodeInfo.new_for_xml(INTROSPECTION).interfaces:
            connection.register_object(
                WATCHER_PATH, info, self.on_call, self.on_get_property, None
            )

    def on_call(self, connection, sender, path, interface, method, params, invocation):
        if method == "IgnoreRegistrations":
            (self.ignore_registrations,) = params.unpack()
            invocation.return_value(None)
        elif method == "RegisterStatusNotifierItem" and self.ignore_registrations > 0:
            self.ignore_registrations -= 1
            invocation.return_value(None)
        elif method == "RegisterStatusNotifierItem":
            (service,) = params.unpack()
            # The argument is an object path (Ayatana) or a bus name (other toolkits).
            if service.startswith("/"):
                item = sender + service
            else:
                item = service + DEFAULT_ITEM_PATH
            self.add(item, sender)
            invocation.return_value(None)
        elif method == "RegisterStatusNotifierHost":
            invocation.return_value(None)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def on_get_property(self, connection, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", self.items)
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        if name == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None

    def add(self, item, sender):
        if item not in self.items:
            self.items.append(item)
        if sender not in self.name_watches:
            self.name_watches[sender] = Gio.bus_watch_name_on_connection(
                self.connection, sender, Gio.BusNameWatcherFlags.NONE, None, self.on_vanished
            )
        self.emit("StatusNotifierItemRegistered", GLib.Variant("(s)", (item,)))
        self.emit_items_changed()

    def on_vanished(self, connection, name):
        Gio.bus_unwatch_name(self.name_watches.pop(name))
        gone = [item for item in self.items if item.startswith(name + "/")]
        self.items = [item for item in self.items if item not in gone]
        for item in gone:
            self.emit("StatusNotifierItemUnregistered", GLib.Variant("(s)", (item,)))
        if gone:
            self.emit_items_changed()

    def emit(self, signal, params):
        self.connection.emit_signal(None, WATCHER_PATH, WATCHER_INTERFACE, signal, params)

    def emit_items_changed(self):
        changed = {"RegisteredStatusNotifierItems": GLib.Variant("as", self.items)}
        self.connection.emit_signal(
            None,
            WATCHER_PATH,
            "org.freedesktop.DBus.Properties",
            "PropertiesChanged",
            GLib.Variant("(sa{sv}as)", (WATCHER_INTERFACE, changed, [])),
        )


def main():
    loop = GLib.MainLoop()
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    watcher = Watcher(connection)  # noqa: F841 - lives as long as the loop

    def on_acquired(_connection, _name):
        print("ready", flush=True)

    def on_lost(_connection, _name):
        print(f"could not own {WATCHER_NAME}", file=sys.stderr, flush=True)
        loop.quit()

    Gio.bus_own_name_on_connection(
        connection, WATCHER_NAME, Gio.BusNameOwnerFlags.NONE, on_acquired, on_lost
    )
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()


if __name__ == "__main__":
    main()
