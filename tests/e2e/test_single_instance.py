"""Starting the app while it runs: the later start hands over to the running instance, which
shows and focuses its bar, and ends; there is only ever one process on the same folders."""

import json
import os
import signal
import subprocess
from pathlib import Path

import pytest

from harness import xwin
from harness.app import App
from harness.wait import wait_until

SESSION = {"mode": "timer", "targetSeconds": 1500, "actualSeconds": 1500, "completed": True,
           "startedAt": 1_760_000_000_000, "endedAt": 1_760_001_500_000,
           "activeSounds": ["rain"], "id": "0b7a6c1e-3f4d-4c2a-9e55-2f1f4a3b6d7e"}
# A session bus nobody listens on: GLib neither connects nor starts one of its own.
NO_BUS = {"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent/murmel-test-bus"}


class Starts:
    """Apps started one after another on the same folders, as a user starting Murmel again."""

    def __init__(self, session, root):
        self.session, self.root = session, root
        self.apps = []

    def start(self, env=None, prepare=None):
        app = App(self.session, self.root, env=env)
        self.apps.append(app)
        if prepare:
            prepare(app)
        return app.start()

    def later(self, *arguments, env=None):
        """A start while one runs, to its end: (exit status, standard output and error)."""
        app = App(self.session, self.root, env=env)
        done = subprocess.run([str(app.binary), *arguments], env=app.environment(), cwd=self.root,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=120)
        return done.returncode, done.stdout + done.stderr

    def stop_all(self):
        for app in reversed(self.apps):
            app.stop()


@pytest.fixture
def starts(session, tmp_path):
    running = Starts(session, tmp_path / "app")
    yield running
    running.stop_all()


def seed_stores(app):
    app.data_dir.mkdir(parents=True, exist_ok=True)
    (app.data_dir / "timer-sessions.json").write_text(json.dumps({"sessions": [SESSION]}))
    (app.data_dir / "app-settings.json").write_text(
        json.dumps({"settings": {"activeSounds": ["rain"], "language": "en"}}))


def instances(app):
    """Pids of the app processes that run on this app's data folder."""
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if Path(os.readlink(entry / "exe")) != app.binary:
                continue
            environ = (entry / "environ").read_bytes().split(b"\0")
        except OSError:
            continue
        if f"XDG_DATA_HOME={app.data_home}".encode() in environ:
            found.append(int(entry.name))
    return sorted(found)


def main_window(app, viewable=None):
    return xwin.find_one(pid=app.pid, title="Murmel", viewable=viewable, timeout=60)


def kill(app):
    os.killpg(app.pid, signal.SIGKILL)
    app.wait_exit()


def assert_stores_intact(app):
    assert json.loads((app.data_dir / "timer-sessions.json").read_text()) == {
        "sessions": [SESSION]}
    assert json.loads((app.data_dir / "app-settings.json").read_text())["settings"][
        "activeSounds"] == ["rain"]
    assert not [path.name for path in app.data_dir.iterdir() if ".corrupt-" in path.name]


@pytest.mark.window_manager
@pytest.mark.parametrize("before", ["nothing", "an instance killed with SIGKILL"])
def test_a_later_start_shows_and_focuses_the_running_bar_and_ends(starts, before):
    if before != "nothing":
        killed = starts.start()
        killed.tray()  # it owns the bus name and holds the lock by now
        kill(killed)
    first = starts.start(prepare=seed_stores)
    tray = first.tray()
    window = main_window(first, viewable=True)
    tray.click("Show Window")
    window.wait_viewable(False)

    status, output = starts.later("--no-such-option")
    assert status == 0, output
    assert "ignoring unknown arguments: --no-such-option" in output
    assert "it was asked to show its window" in output
    window.wait_viewable(True)
    wait_until(lambda: xwin.focused() == window, what=f"{window!r} to have the focus")
    first.assert_running()
    assert instances(first) == [first.pid]
    assert_stores_intact(first)
    # It answers another start in the same way, here one from a launcher with startup
    # notification; its tray still works.
    tray.click("Show Window")
    window.wait_viewable(False)
    assert starts.later(env={"DESKTOP_STARTUP_ID": "launcher-1234_TIME0"})[0] == 0
    window.wait_viewable(True)
    first.assert_running()
    assert instances(first) == [first.pid]


def test_without_a_session_bus_the_lock_keeps_one_instance(starts):
    first = starts.start(env=NO_BUS, prepare=seed_stores)
    main_window(first, viewable=True)

    status, output = starts.later(env=NO_BUS)
    assert status == 0, output
    assert "no D-Bus session bus" in output
    assert "cannot be asked to show its window" in output
    first.assert_running()
    assert instances(first) == [first.pid]
    assert_stores_intact(first)
    wait_until(lambda: "single instance: no D-Bus session bus" in first.log_file.read_text(),
               what="the lock fallback in the running instance's log")

    # The kernel drops the lock with the process: after SIGKILL the next start runs.
    kill(first)
    again = starts.start(env=NO_BUS)
    main_window(again, viewable=True)
    again.assert_running()
    assert instances(again) == [again.pid]


def test_an_instance_without_the_bus_keeps_a_start_on_the_bus_from_running(starts):
    # The bus name is free, yet the stores have a writer: the lock says so.
    first = starts.start(env=NO_BUS)
    main_window(first, viewable=True)
    status, output = starts.later()
    assert status == 0, output
    assert "cannot be asked to show its window" in output
    assert instances(first) == [first.pid]


# Owns a session-bus name and answers nothing on it, as a hung instance or another program
# would; prints "owned" once the name is its own.
SQUATTER = """
import sys
from gi.repository import Gio, GLib
loop = GLib.MainLoop()
Gio.bus_own_name(Gio.BusType.SESSION, sys.argv[1], Gio.BusNameOwnerFlags.DO_NOT_QUEUE,
                 None, lambda *a: print("owned", flush=True), lambda *a: loop.quit())
loop.run()
"""


@pytest.fixture
def squatter(session, starts):
    app = App(session, starts.root)
    process = subprocess.Popen(["/usr/bin/python3", "-c", SQUATTER, app.identifier],
                               env=app.environment(), stdout=subprocess.PIPE, text=True)
    try:
        assert process.stdout.readline().strip() == "owned"
        yield process
    finally:
        process.kill()
        process.wait()


def test_a_name_owner_that_does_not_answer_leaves_the_lock_to_decide(starts, squatter):
    first = starts.start()
    first.tray()
    wait_until(lambda: "does not answer Activate" in first.log_file.read_text(),
               what="the unanswered hand-over in the log")
    assert "holds " in first.log_file.read_text()

    status, output = starts.later()
    assert status == 0, output
    assert "cannot be asked to show its window" in output
    assert instances(first) == [first.pid]


@pytest.fixture
def other_bus():
    """A session bus of its own, as a start from another login session of the user has."""
    daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                              stdout=subprocess.PIPE, text=True)
    try:
        address = daemon.stdout.readline().strip()
        assert address, "dbus-daemon printed no address"
        yield {"DBUS_SESSION_BUS_ADDRESS": address}
    finally:
        daemon.kill()
        daemon.wait()


def lock_file(app):
    return app.runtime_dir / f"{app.identifier}.lock"


def assert_refused(status, output, log_file, lock):
    """The start ended with status 1, saying why and, in the log, how to recover."""
    assert status == 1, output
    assert "Murmel does not start" in output
    assert "so another instance may be writing the same files" in output
    wait_until(lambda: f"To recover: remove {lock}" in log_file.read_text(),
               what="the way to recover in the log")


def test_a_lock_file_replaced_by_a_link_keeps_a_start_on_another_bus_from_running(
        starts, other_bus, tmp_path):
    first = starts.start(prepare=seed_stores)
    first.tray()
    lock, away = lock_file(first), tmp_path / "elsewhere"
    lock.unlink()
    lock.symlink_to(away)

    status, output = starts.later(env=other_bus)
    assert_refused(status, output, first.log_file, lock)
    assert f"the lock file {lock} is a link" in output
    assert not away.exists()
    first.assert_running()
    assert instances(first) == [first.pid]
    assert_stores_intact(first)


def plant_link(lock, away):
    away.write_text("")
    lock.symlink_to(away)


PLANTED = {
    "a link to a file": plant_link,
    "a link to nothing": lambda lock, away: lock.symlink_to(away),
    "a folder": lambda lock, away: lock.mkdir(),
}


@pytest.mark.parametrize("planted", PLANTED)
def test_a_lock_file_that_cannot_be_taken_keeps_the_app_from_running_until_it_is_removed(
        starts, tmp_path, planted):
    app = App(starts.session, starts.root)
    app.runtime_dir.mkdir(parents=True, mode=0o700)
    lock, away = lock_file(app), tmp_path / "elsewhere"
    PLANTED[planted](lock, away)
    before = away.exists()

    status, output = starts.later()
    assert_refused(status, output, app.log_file, lock)
    assert away.exists() == before

    # What the log says to do is enough for the next start to run.
    if lock.is_dir() and not lock.is_symlink():
        lock.rmdir()
    else:
        lock.unlink()
    again = starts.start()
    main_window(again, viewable=True)
    again.assert_running()
    assert instances(again) == [again.pid]
