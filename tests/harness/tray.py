"""The app's tray icon as a panel sees it: the StatusNotifierItem found through the watcher,
its properties, and its menu over com.canonical.dbusmenu.

dbusmenu ids change from build to build, so items are found by label: a path of labels
reaches into submenus, e.g. tray.item("Language", "English")."""

import time
from dataclasses import dataclass, field

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from .wait import wait_until  # noqa: E402

WATCHER_NAME = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM_INTERFACE = "org.kde.StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"
CALL_TIMEOUT_MS = 5000


def session_bus():
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def _call(bus_name, path, interface, method, params=None, reply_type=None):
    reply = session_bus().call_sync(
        bus_name,
        path,
        interface,
        method,
        params,
        GLib.VariantType.new(reply_type) if reply_type else None,
        Gio.DBusCallFlags.NONE,
        CALL_TIMEOUT_MS,
        None,
    )
    return reply.unpack() if reply is not None else None


def _get_property(bus_name, path, interface, name):
    (value,) = _call(
        bus_name,
        path,
        "org.freedesktop.DBus.Properties",
        "Get",
        GLib.Variant("(ss)", (interface, name)),
        "(v)",
    )
    return value


def registered_items():
    """The watcher's items as (bus name, object path) pairs."""
    entries = _get_property(WATCHER_NAME, WATCHER_PATH, WATCHER_NAME, "RegisteredStatusNotifierItems")
    pairs = []
    for entry in entries:
        slash = entry.index("/")
        pairs.append((entry[:slash], entry[slash:]))
    return pairs


def connection_pid(bus_name):
    (pid,) = _call(
        "org.freedesktop.DBus",
        "/org/freedesktop/DBus",
        "org.freedesktop.DBus",
        "GetConnectionUnixProcessID",
        GLib.Variant("(s)", (bus_name,)),
        "(u)",
    )
    return pid


def item_of_pid(pid):
    """The (bus name, path) of the item that process pid registered, or None."""
    for bus_name, path in registered_items():
        try:
            if connection_pid(bus_name) == pid:
                return bus_name, path
        except GLib.Error:
            continue  # its owner just left the bus
    return None


@dataclass
class MenuItem:
    id: int
    label: str = ""
    enabled: bool = True
    visible: bool = True
    type: str = "standard"
    toggle_type: str = ""
    toggle_state: int = -1
    shortcut: list = field(default_factory=list)  # e.g. [["Control", "Shift", "space"]]
    children_display: str = ""
    children: list = field(default_factory=list)

    @property
    def is_separator(self):
        return self.type == "separator"

    @property
    def checked(self):
        return self.toggle_state == 1

    def describe(self):
        """A compact text form, handy in assertion messages."""
        if self.is_separator:
            return "---"
        text = self.label
        if self.toggle_type:
            text = f"[{'x' if self.checked else ' '}] {text}"
        if not self.enabled:
            text += " (disabled)"
        if self.shortcut:
            text += f" <{'+'.join(self.shortcut[0])}>"
        return text


def _strip_mnemonic(label):
    # "_" marks the mnemonic; "__" is a literal underscore.
    return label.replace("__", "\0").replace("_", "").replace("\0", "_")


def _parse_layout(node):
    item_id, props, children = node
    item = MenuItem(
        id=item_id,
        label=_strip_mnemonic(props.get("label", "")),
        enabled=props.get("enabled", True),
        visible=props.get("visible", True),
        type=props.get("type", "standard"),
        toggle_type=props.get("toggle-type", ""),
        toggle_state=props.get("toggle-state", -1),
        shortcut=[list(keys) for keys in props.get("shortcut", [])],
        children_display=props.get("children-display", ""),
    )
    item.children = [_parse_layout(child) for child in children]
    return item


class Tray:
    def __init__(self, bus_name, item_path):
        self.bus_name = bus_name
        self.item_path = item_path

    def sni_property(self, name):
        return _get_property(self.bus_name, self.item_path, ITEM_INTERFACE, name)

    @property
    def menu_path(self):
        return self.sni_property("Menu")

    def _menu_call(self, method, params, reply_type):
        return _call(self.bus_name, self.menu_path, MENU_INTERFACE, method, params, reply_type)

    def root(self):
        """The whole menu, read fresh; root.children are the top-level items."""
        _revision, layout = self._menu_call(
            "GetLayout", GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))"
        )
        return _parse_layout(layout)

    def items(self):
        """The visible top-level items, separators included."""
        return [item for item in self.root().children if item.visible]

    def find(self, *labels, root=None):
        """The item at the path of labels, or None."""
        node = root or self.root()
        for label in labels:
            node = next((c for c in node.children if c.visible and c.label == label), None)
            if node is None:
                return None
        return node

    def item(self, *labels):
        found = self.find(*labels)
        if found is None:
            raise LookupError(f"no tray item {' > '.join(labels)!r}; menu: {self.describe()}")
        return found

    def describe(self, root=None):
        def lines(node, depth):
            for child in node.children:
                if child.visible:
                    yield "  " * depth + child.describe()
                    yield from lines(child, depth + 1)

        return "\n" + "\n".join(lines(root or self.root(), 0))

    def click(self, *labels):
        """Opens the menu path and activates the last item, as a panel does."""
        root = self.root()
        self._about_to_show(0)
        node = root
        for label in labels[:-1]:
            node = self.find(label, root=node)
            if node is None:
                raise LookupError(f"no tray submenu {label!r}; menu: {self.describe(root)}")
            self._about_to_show(node.id)
        target = self.find(labels[-1], root=node)
        if target is None:
            raise LookupError(f"no tray item {' > '.join(labels)!r}; menu: {self.describe(root)}")
        self._event(target.id)

    def activate(self, item):
        """Activates a top-level item read earlier (its id holds for the menu's lifetime)."""
        self._about_to_show(0)
        self._event(item.id)

    def _event(self, item_id):
        try:
            self._menu_call(
                "Event",
                GLib.Variant("(isvu)", (item_id, "clicked", GLib.Variant("i", 0),
                                        int(time.time()))),
                None,
            )
        except GLib.Error as error:
            # An item such as Quit may end the app before its reply leaves; the caller checks
            # what the click did.
            if not error.matches(Gio.dbus_error_quark(), Gio.DBusError.NO_REPLY):
                raise

    def _about_to_show(self, item_id):
        self._menu_call("AboutToShow", GLib.Variant("(i)", (item_id,)), "(b)")

    def wait_for(self, predicate, timeout=10, what="the tray menu to change"):
        """Re-reads the menu every 50 ms until predicate(tray) holds; returns its value."""

        def probe():
            return predicate(self)

        try:
            return wait_until(probe, timeout=timeout, interval=0.05, what=what)
        except AssertionError as error:
            raise AssertionError(f"{error}; menu now: {self.describe()}") from None

    def wait_for_label(self, *labels, timeout=10):
        return self.wait_for(
            lambda tray: tray.find(*labels), timeout=timeout, what=f"tray item {labels!r}"
        )
