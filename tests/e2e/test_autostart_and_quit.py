"""Start at Login (autostart entry, output lines, result dialog) and Quit."""

import configparser

import pytest

from harness import xwin
from harness.dialogs import wait_answerable
from harness.wait import wait_until

DIALOG_SIZE = (396, 296)
SCREEN = (1920, 1080)


def start_at_login_checked(tray):
    return tray.items()[5].checked


def desktop_entry(path):
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str  # keys are case-sensitive
    parser.read_string(path.read_text())
    return parser["Desktop Entry"]


def result_dialog(app, title="Success"):
    return xwin.find_one(pid=app.pid, title=title, viewable=True, timeout=60)


def answer_with_return(dialog):
    wait_answerable(dialog).key("Return")
    wait_until(lambda: not dialog.exists(), timeout=60, what=f"{dialog!r} to close")


def stdout_lines(app):
    return app.stdout().splitlines()


def test_start_at_login_writes_and_removes_the_entry(launch):
    running = launch()
    app, tray = running.app, running.tray
    assert not app.autostart_file.exists()
    assert not start_at_login_checked(tray)

    tray.activate(tray.items()[5])
    wait_until(lambda: "Autostart enabled successfully" in stdout_lines(app),
               what="the enable lines on stdout")
    lines = stdout_lines(app)
    assert lines.index("Enabling autostart...") < lines.index("Autostart enabled successfully")
    entry = desktop_entry(app.autostart_file)
    assert entry["Exec"] == str(app.binary)
    assert entry.get("Type") == "Application"
    tray.wait_for(start_at_login_checked, what="Start at Login checked")

    dialog = result_dialog(app)
    geometry = dialog.geometry()
    assert (geometry.width, geometry.height) == DIALOG_SIZE
    assert abs(geometry.x - (SCREEN[0] - DIALOG_SIZE[0]) // 2) <= 1
    assert abs(geometry.y - (SCREEN[1] - DIALOG_SIZE[1]) // 2) <= 1
    assert not dialog.decorated()
    assert "ABOVE" in dialog.net_wm_state()
    answer_with_return(dialog)

    tray.activate(tray.items()[5])
    wait_until(lambda: "Autostart disabled successfully" in stdout_lines(app),
               what="the disable lines on stdout")
    lines = stdout_lines(app)
    assert lines.index("Disabling autostart...") < lines.index("Autostart disabled successfully")
    assert not app.autostart_file.exists()
    tray.wait_for(lambda t: not start_at_login_checked(t), what="Start at Login unchecked")
    answer_with_return(result_dialog(app))
    app.assert_running()


def test_start_at_login_is_checked_when_the_entry_exists(launch):
    def enabled_before(app):
        app.autostart_file.parent.mkdir(parents=True)
        app.autostart_file.write_text(
            f"[Desktop Entry]\nType=Application\nName=Murmel\nExec={app.binary}\n"
        )

    tray = launch(prepare=enabled_before).tray
    tray.wait_for(start_at_login_checked, what="Start at Login checked at start")


def occupy_the_autostart_folder(app):
    app.config_home.mkdir(parents=True)
    (app.config_home / "autostart").write_text("a file where the folder belongs\n")


def make_the_entry_a_folder(app):
    # It reads as an entry, so Start at Login is on, but it cannot be unlinked.
    (app.autostart_file / "inside").mkdir(parents=True)


FAILED_SWITCHES = {
    "enable": (occupy_the_autostart_folder, False, "Enabling autostart...",
               "Failed to enable autostart: "),
    "disable": (make_the_entry_a_folder, True, "Disabling autostart...",
                "Failed to disable autostart: "),
}


@pytest.mark.parametrize("switch", FAILED_SWITCHES)
def test_a_failed_switch_reports_the_error_and_keeps_the_mark(launch, switch):
    prepare, was_on, announce, failed = FAILED_SWITCHES[switch]
    running = launch(prepare=prepare)
    app, tray = running.app, running.tray
    tray.wait_for(lambda t: start_at_login_checked(t) == was_on, what="the mark at start")

    tray.activate(tray.items()[5])
    line = wait_until(
        lambda: next((l for l in stdout_lines(app) if l.startswith(failed)), None),
        what=f"a line starting {failed!r} on stdout",
    )
    lines = stdout_lines(app)
    assert lines.index(announce) < lines.index(line)
    assert str(app.autostart_file.parent) in line, f"the error names what failed: {line!r}"
    assert not any("successfully" in l for l in lines), lines

    # The mark is decided before the dialog opens: once it shows, the mark is final.
    result_dialog(app, title="Error")
    assert start_at_login_checked(tray) == was_on, "the shell changed the mark after a failure"
    app.assert_running()


def test_quit_exits_with_status_zero(launch):
    running = launch()
    running.tray.activate(running.tray.items()[-1])
    assert running.app.wait_exit() == 0


def test_quit_exits_with_status_zero_while_a_dialog_is_open(launch):
    running = launch()
    tray = running.tray
    tray.activate(tray.items()[5])
    result_dialog(running.app)
    tray.activate(tray.items()[-1])
    assert running.app.wait_exit() == 0
    # The dialog's caller woke when its window went: nothing was left waiting at exit.
    log = running.app.log_file.read_text()
    assert "background tasks still running at exit" not in log, log
