"""`cmake --install` of the build: the executable, desktop entry, metainfo and icons in the
standard places under the prefix, and the installed app running from there as its entry
describes it."""

import os
import subprocess

import pytest

from harness import xwin
from harness.app import DEFAULT_IDENTIFIER, binary_path, build_setting
from test_autostart_and_quit import desktop_entry, result_dialog, start_at_login_checked

IDENTIFIER = build_setting("MURMEL_IDENTIFIER", DEFAULT_IDENTIFIER)
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)
INSTALLED_FILES = [
    "bin/murmel",
    f"share/applications/{IDENTIFIER}.desktop",
    f"share/metainfo/{IDENTIFIER}.metainfo.xml",
    f"share/icons/hicolor/scalable/apps/{IDENTIFIER}.svg",
    f"share/icons/hicolor/symbolic/apps/{IDENTIFIER}-symbolic.svg",
    *(f"share/icons/hicolor/{size}x{size}/apps/{IDENTIFIER}.png" for size in ICON_SIZES),
]


def cmake_install(prefix, destdir=None):
    env = {**os.environ, "DESTDIR": str(destdir)} if destdir else {
        key: value for key, value in os.environ.items() if key != "DESTDIR"}
    subprocess.run(["cmake", "--install", str(binary_path().parent), "--prefix", str(prefix)],
                   env=env, check=True, capture_output=True, timeout=300)


@pytest.fixture(scope="module")
def prefix(tmp_path_factory):
    folder = tmp_path_factory.mktemp("install") / "prefix"
    cmake_install(folder)
    return folder


def installed_entry(root):
    return desktop_entry(root / f"share/applications/{IDENTIFIER}.desktop")


def icon_lookup(prefix, name, size):
    """The file GTK's hicolor theme picks for name at size, with the prefix's icons first (the
    theme's index.theme comes from the system, as the hicolor-icon-theme package installs it)."""
    script = ("import sys, gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk\n"
              "theme = Gtk.IconTheme.new(); theme.set_custom_theme('hicolor')\n"
              "theme.set_search_path([sys.argv[1], '/usr/share/icons'])\n"
              "info = theme.lookup_icon(sys.argv[2], int(sys.argv[3]), 0)\n"
              "print(info.get_filename() if info else '')")
    done = subprocess.run(["/usr/bin/python3", "-c", script, str(prefix / "share/icons"), name,
                           str(size)], check=True, capture_output=True, text=True, timeout=60)
    return done.stdout.strip()


def test_the_files_land_in_the_standard_places_and_validate(prefix):
    missing = [path for path in INSTALLED_FILES if not (prefix / path).is_file()]
    assert not missing
    assert os.access(prefix / "bin/murmel", os.X_OK)
    subprocess.run(["desktop-file-validate", str(prefix / INSTALLED_FILES[1])], check=True,
                   timeout=60)
    subprocess.run(["appstreamcli", "validate", "--no-net", str(prefix / INSTALLED_FILES[2])],
                   check=True, capture_output=True, timeout=60)
    entry = installed_entry(prefix)
    assert entry["Exec"] == str(prefix / "bin/murmel")
    assert entry["Icon"] == IDENTIFIER
    assert f"<launchable type=\"desktop-id\">{IDENTIFIER}.desktop</launchable>" in (
        prefix / INSTALLED_FILES[2]).read_text()


@pytest.mark.parametrize("size, expected", [
    (48, f"hicolor/48x48/apps/{IDENTIFIER}.png"),
    (22, f"hicolor/22x22/apps/{IDENTIFIER}.png"),
    (96, f"hicolor/scalable/apps/{IDENTIFIER}.svg"),
])
def test_the_icon_theme_finds_the_app_icon(prefix, size, expected):
    assert icon_lookup(prefix, IDENTIFIER, size).endswith(expected)


def test_the_icon_theme_finds_the_symbolic_glyph(prefix):
    assert icon_lookup(prefix, f"{IDENTIFIER}-symbolic", 16).endswith(
        f"hicolor/symbolic/apps/{IDENTIFIER}-symbolic.svg")


@pytest.mark.parametrize("install_prefix, exec_line", [
    ("/usr", "/usr/bin/murmel"),
    ("/opt/My Apps", '"/opt/My Apps/bin/murmel"'),
    ("/opt/50%", "/opt/50%%/bin/murmel"),
], ids=["usr", "blank", "percent"])
def test_a_staged_install_names_the_executable_under_the_prefix(tmp_path, install_prefix,
                                                                exec_line):
    stage = tmp_path / "stage"
    cmake_install(install_prefix, destdir=stage)
    root = stage / install_prefix.lstrip("/")
    assert (root / "bin/murmel").is_file()
    assert installed_entry(root)["Exec"] == exec_line
    subprocess.run(["desktop-file-validate", str(root / INSTALLED_FILES[1])], check=True,
                   timeout=60)


def glib_launch_line(entry):
    """How GLib reads the entry: the Exec value through the key-file rules, and the command line
    a launch through GDesktopAppInfo splits into arguments."""
    script = ("import sys, gi; gi.require_version('Gio', '2.0')\n"
              "from gi.repository import Gio, GLib\n"
              "keys = GLib.KeyFile(); keys.load_from_file(sys.argv[1], GLib.KeyFileFlags.NONE)\n"
              "keys.get_string('Desktop Entry', 'Exec')\n"  # raises on a value it cannot read
              "info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])\n"
              "print('\\0'.join(GLib.shell_parse_argv(info.get_commandline())[1]))")
    done = subprocess.run(["/usr/bin/python3", "-c", script, str(entry)], capture_output=True,
                          text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    return done.stdout.rstrip("\n").split("\0")


# GLib loads an entry only when the executable it names exists, so these install for real.
@pytest.mark.parametrize("folder", ["p$x", "p`q", "My Apps", "My $x", "My `q", "a$b`c d"],
                         ids=["dollar", "backquote", "blank", "blank-dollar", "blank-backquote",
                              "all"])
def test_glib_launches_the_installed_executable_from_any_prefix(tmp_path, folder):
    install_prefix = tmp_path / folder
    cmake_install(install_prefix)
    entry = install_prefix / INSTALLED_FILES[1]
    subprocess.run(["desktop-file-validate", str(entry)], check=True, timeout=60)
    assert glib_launch_line(entry) == [str(install_prefix / "bin/murmel")]


def test_the_installed_app_runs_and_starts_at_login_as_its_entry(launch, prefix):
    def run_installed(app):
        app.binary = prefix / "bin/murmel"

    running = launch(prepare=run_installed)
    app, tray = running.app, running.tray
    assert os.readlink(f"/proc/{app.pid}/exe") == str(prefix / "bin/murmel")
    entry = installed_entry(prefix)
    window = xwin.find_one(pid=app.pid, title="Murmel", viewable=True)
    assert window.wm_class()[1] == entry["StartupWMClass"]
    assert window.prop("_NET_WM_ICON")  # window lists and Alt+Tab show the app icon

    tray.activate(tray.items()[5])  # Start at Login
    tray.wait_for(start_at_login_checked, what="Start at Login checked")
    result_dialog(app)
    autostart = desktop_entry(app.autostart_file)
    assert {key: autostart.get(key) for key in ("Name", "Icon", "Exec")} == {
        key: entry[key] for key in ("Name", "Icon", "Exec")}


def test_without_an_icon_theme_the_windows_still_carry_the_icon(launch, tmp_path):
    # No hicolor theme and no icons anywhere the desktop would look: the windows' icon is
    # compiled in, and the tray's glyph is a file of the app's own.
    nothing = tmp_path / "no-data-dirs"
    nothing.mkdir()
    running = launch(env={"XDG_DATA_DIRS": str(nothing), "GTK_THEME": "Adwaita"})
    running.tray.wait_for_label("Focus History", timeout=60)
    window = xwin.find_one(pid=running.app.pid, title="Murmel", viewable=True)
    assert window.prop("_NET_WM_ICON")
    running.app.assert_running()
