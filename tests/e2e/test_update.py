"""Self-update end to end: the startup check in the tray and the player's notice, the install
flow's dialogs, the download's progress, the swap of the installed tree and the restart.

Each test installs a copy of the built binary in a folder of its own (an update replaces the
folder that holds the executable) and serves releases made with tools/release/make-release.sh
from 127.0.0.1:18431, the update endpoint of the test build. The release key pair is the one
`make test` generates into BUILD_DIR/update-key/."""

import base64
import datetime
import hashlib
import json
import re
import time

import pytest

from harness import xwin
from harness.app import binary_path, build_setting
from harness.dialogs import wait_answerable
from harness.tray import Tray, item_of_pid
from harness.update_server import (
    MANIFEST_PATH,
    PORT,
    UpdateServer,
    copy_tree,
    make_release,
    manifest_for,
    tampered_copy,
)
from harness.wait import wait_until

NEW_VERSION = "2.0.0"
ENDPOINT = f"http://127.0.0.1:{PORT}{MANIFEST_PATH}"
DOWNLOADING = re.compile(r"^⬇ Downloading: (\d+)%$")
NOTICE = '[data-testid="update-notice"]'


# --- set-up ----------------------------------------------------------------------------------


@pytest.fixture(scope="module")
def update_endpoint():
    if build_setting("MURMEL_UPDATE_ENDPOINT", "") != ENDPOINT:
        pytest.skip(f"the build's MURMEL_UPDATE_ENDPOINT is not {ENDPOINT}")


@pytest.fixture(scope="module")
def release_key(update_endpoint):
    folder = binary_path().parent / "update-key"
    secret, public = folder / "murmel.key", folder / "murmel.pub"
    if not secret.exists() or not public.exists():
        pytest.skip(f"no release key pair in {folder} (make test generates it)")
    if build_setting("MURMEL_UPDATE_PUBKEY", "") != base64.b64encode(public.read_bytes()).decode():
        pytest.skip(f"the build's MURMEL_UPDATE_PUBKEY is not the key in {folder}")
    return secret, public


@pytest.fixture(scope="module")
def release(release_key, version, tmp_path_factory):
    """Version 2.0.0: the built binary stamped 2.0.0, packaged, signed and described."""
    secret, public = release_key
    return make_release(binary_path(), version, NEW_VERSION, secret, public,
                        tmp_path_factory.mktemp("release"))


@pytest.fixture
def installed(launch, tmp_path):
    """start(page=False) runs a copy of the build installed as opt/murmel/murmel, as a release
    package installs it (as_release=False: copied in by hand, without its file list)."""
    executable = tmp_path / "opt" / "murmel" / "murmel"

    def start(page=False, as_release=True, beside=()):
        copy_tree(binary_path(), executable.parent, as_release=as_release)
        for name, text in beside:
            (executable.parent / name).write_text(text)

        def run_the_copy(app):
            app.binary = executable

        return launch(page=page, prepare=run_the_copy)

    start.executable = executable
    return start


def sha256(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


# --- the tray --------------------------------------------------------------------------------


def update_items(tray):
    """(Update status, Version, Check for Updates): the status sits above Version."""
    items = tray.items()
    index = next(i for i, item in enumerate(items) if item.label.startswith("Version "))
    return items[index - 1], items[index], items[index + 1]


def wait_update_texts(tray, status, action, timeout=20):
    def shown(t):
        current_status, _version, current_action = update_items(t)
        return current_status.label == status and current_action.label == action and (
            current_status, current_action)

    return tray.wait_for(shown, timeout=timeout, what=f"update texts {status!r} / {action!r}")


def available_texts(version):
    return f"⬆ Update available: v{version}", f"Install update (v{version})"


def tray_after_restart(app, old_tray, timeout=30):
    """The tray item the restarted process registers (the same pid: the restart is an exec)."""

    def registered():
        app.assert_running()
        found = item_of_pid(app.pid)
        return found if found and found[0] != old_tray.bus_name else None

    return Tray(*wait_until(registered, timeout=timeout, what="the restarted app's tray item"))


# --- the page and the dialogs ----------------------------------------------------------------


def wait_bar_mounted(page):
    script = "return !!document.querySelector('[data-testid=floating-bar]')"
    wait_until(lambda: page.execute(script), timeout=20, what="the floating bar")


def notice_state(page):
    return page.execute(
        f"const n = document.querySelector('{NOTICE}');"
        "return n && { text: n.textContent, opacity: getComputedStyle(n).opacity };"
    )


def wait_notice_shown(page):
    return wait_until(lambda: (s := notice_state(page)) and s["opacity"] == "1" and s,
                      timeout=20, what="the update notice to show")


def emit_install(page):
    page.execute("window.__DESKVIEW__.emit('trigger-update-install', null); return null;")


def dialogs(app, title):
    return [window for window in xwin.search(pid=app.pid, title=title) if window.viewable()]


def wait_dialog(app, title, timeout=20):
    return xwin.find_one(pid=app.pid, title=title, viewable=True, timeout=timeout)


def answer(dialog, *keys):
    wait_answerable(dialog)
    dialog.key(*keys)
    wait_until(lambda: not dialog.viewable() if dialog.exists() else True, timeout=10,
               what=f"{dialog!r} to close")


USER_FILES = (("other-tool", "#!/bin/sh\n"), ("notes.txt", "my notes"))
INSTALL = ("Return",)  # the focused primary button
LATER = ("Tab", "Return")  # Tab moves from the primary button to Later


def main_window_height(app):
    return xwin.find_one(pid=app.pid, title="Murmel", viewable=True).geometry().height


# --- the startup check -----------------------------------------------------------------------


@pytest.mark.parametrize(
    "manifest, status, action",
    [
        (lambda running: manifest_for(running), "✓ Up to date", "Check for Updates"),
        (lambda running: manifest_for(f"{running}-rc.1"), "✓ Up to date", "Check for Updates"),
        (lambda running: b"<html>maintenance</html>", "⚠ Update check failed",
         "Retry update check"),
        (None, "⚠ Update check failed", "Retry update check"),
    ],
    ids=["same-version", "older-pre-release", "not-a-manifest", "no-server"],
)
def test_startup_check_without_an_update(launch, update_endpoint, version, manifest, status,
                                         action):
    if manifest is None:
        tray = launch().tray
        wait_update_texts(tray, status, action)
    else:
        with UpdateServer(manifest(version)) as server:
            tray = launch().tray
            wait_update_texts(tray, status, action)
            assert server.paths() == [MANIFEST_PATH]
    status_item, version_item, action_item = update_items(tray)
    assert not status_item.enabled
    assert action_item.enabled
    assert version_item.label == f"Version {version}"


def test_offered_version_shows_in_the_tray_and_the_notice(installed, release):
    with UpdateServer(release.manifest, release.package.parent) as server:
        # The page must be listening when the startup check announces the version.
        server.hold_manifest()
        running = installed(page=True)
        wait_bar_mounted(running.page)
        height_before = main_window_height(running.app)
        server.release_manifest()

        wait_update_texts(running.tray, *available_texts(NEW_VERSION))
        assert wait_notice_shown(running.page)["text"] == f"v{NEW_VERSION}Update"
        wait_until(lambda: main_window_height(running.app) == height_before + 28,
                   what="the main window to grow by 28 points")

        running.page.session.find(f'{NOTICE} button[aria-label="Close"]').click()
        wait_until(lambda: notice_state(running.page) is None, what="the notice to leave")
        wait_until(lambda: main_window_height(running.app) == height_before,
                   what="the main window to shrink back")
        record = running.page.execute("return localStorage.getItem('update-toast-dismissed')")
        today = datetime.datetime.now(datetime.timezone.utc).date().isoformat()
        assert json.loads(record) == {"date": today, "ver": NEW_VERSION}
        # Closing the notice installs nothing.
        assert server.paths() == [MANIFEST_PATH]


# --- the install flow ------------------------------------------------------------------------


def record_download(app, tray, until_title, timeout=90):
    """Tray (status, action enabled) pairs, each change once, until a dialog titled
    until_title shows."""
    seen = []
    deadline = time.monotonic() + timeout
    while not dialogs(app, until_title):
        app.assert_running()
        if time.monotonic() > deadline:
            raise AssertionError(f"no {until_title!r} dialog within {timeout}s; tray: {seen}")
        status, _version, action = update_items(tray)
        if not seen or seen[-1] != (status.label, action.enabled):
            seen.append((status.label, action.enabled))
        time.sleep(0.03)
    return seen


def test_install_downloads_with_progress_and_restarts_as_the_new_version(installed, release):
    with UpdateServer(release.manifest, release.package.parent) as server:
        # About 80 steps of a few dozen milliseconds each, so the percents can be watched.
        server.throttle(release.package.stat().st_size // 80 + 1, 0.04)
        server.hold_manifest()
        # Files of the user's and of other programs in the installed folder outlive the update.
        running = installed(page=True, beside=USER_FILES)
        app, tray = running.app, running.tray
        wait_bar_mounted(running.page)
        server.release_manifest()
        wait_update_texts(tray, *available_texts(NEW_VERSION))
        wait_notice_shown(running.page)

        running.page.session.find(f"{NOTICE} button:not([aria-label])").click()
        answer(wait_dialog(app, "Update Available"), *INSTALL)
        seen = record_download(app, tray, "Update Ready")

        downloading = [(int(m.group(1)), enabled) for label, enabled in seen
                       if (m := DOWNLOADING.match(label))]
        percents = [percent for percent, _enabled in downloading]
        assert len(percents) >= 5, f"too few percents seen: {seen}"
        assert percents == sorted(set(percents)), f"percents did not only rise: {seen}"
        assert percents[-1] == 100
        assert not any(enabled for _percent, enabled in downloading), seen
        assert seen[-1][0] == "⬇ Downloading: 100%"
        # The new tree is in place before the result is shown; the restart only starts it.
        assert sha256(installed.executable) == release.executable_sha256
        assert sorted(p.name for p in installed.executable.parent.parent.iterdir()) == ["murmel"]
        for name, text in USER_FILES:
            assert (installed.executable.parent / name).read_text() == text, name

        old_pid = app.pid
        answer(wait_dialog(app, "Update Ready"), "Return")
        new_tray = tray_after_restart(app, tray)
        assert app.pid == old_pid
        new_tray.wait_for_label(f"Version {NEW_VERSION}", timeout=20)
        # The restarted app checks again and finds itself current.
        wait_update_texts(new_tray, "✓ Up to date", "Check for Updates")
        assert server.paths().count(f"/releases/{release.package.name}") == 1


def test_later_keeps_the_update_available(installed, release):
    with UpdateServer(release.manifest, release.package.parent) as server:
        running = installed(page=True)
        wait_update_texts(running.tray, *available_texts(NEW_VERSION))
        emit_install(running.page)
        answer(wait_dialog(running.app, "Update Available"), *LATER)
        # A flow that went on after Later would have asked for the package long before the
        # next flow has checked and opened its dialog.
        emit_install(running.page)
        answer(wait_dialog(running.app, "Update Available"), "Escape")
        status, _version, action = update_items(running.tray)
        assert (status.label, action.label) == available_texts(NEW_VERSION)
        assert action.enabled
        assert not any(path.startswith("/releases/") for path in server.paths())
        running.app.assert_running()


def test_tampered_package_reports_an_error_and_keeps_the_old_version(installed, release,
                                                                     tmp_path, version):
    tampered_dir = tmp_path / "tampered"
    tampered_dir.mkdir()
    tampered_copy(release.package, tampered_dir)
    with UpdateServer(release.manifest, tampered_dir) as server:
        running = installed(page=True)
        app = running.app
        original = sha256(installed.executable)
        wait_update_texts(running.tray, *available_texts(NEW_VERSION))
        emit_install(running.page)
        answer(wait_dialog(app, "Update Available"), *INSTALL)
        answer(wait_dialog(app, "Update Error", timeout=60), "Return")

        app.assert_running()
        assert update_items(running.tray)[1].label == f"Version {version}"
        assert sha256(installed.executable) == original
        assert sorted(p.name for p in installed.executable.parent.parent.iterdir()) == ["murmel"]
        assert server.paths().count(f"/releases/{release.package.name}") == 1
        # The old version still answers its page.
        assert running.page.invoke("app|version") == version


def test_a_copy_no_release_installed_is_not_replaced(installed, release, version):
    """A binary copied into a folder with other files (a build folder, ~/.local/bin) is never
    replaced: the error dialog says so and nothing is downloaded or removed."""
    with UpdateServer(release.manifest, release.package.parent) as server:
        running = installed(page=True, as_release=False, beside=USER_FILES)
        original = sha256(installed.executable)
        wait_update_texts(running.tray, *available_texts(NEW_VERSION))
        emit_install(running.page)
        answer(wait_dialog(running.app, "Update Available"), *INSTALL)
        answer(wait_dialog(running.app, "Update Error", timeout=60), "Return")
        running.app.assert_running()
        assert not any(path.startswith("/releases/") for path in server.paths())
        assert sha256(installed.executable) == original
        assert sorted(p.name for p in installed.executable.parent.iterdir()) == sorted(
            ["murmel", *(name for name, _text in USER_FILES)])
        assert running.page.invoke("app|version") == version


def test_two_install_requests_open_two_dialogs(installed, release):
    with UpdateServer(release.manifest, release.package.parent) as server:
        running = installed(page=True)
        app = running.app
        wait_update_texts(running.tray, *available_texts(NEW_VERSION))
        emit_install(running.page)
        emit_install(running.page)
        wait_until(lambda: len(dialogs(app, "Update Available")) == 2, timeout=20,
                   what="two Update Available dialogs")
        # The startup check and one check per request.
        assert server.paths().count(MANIFEST_PATH) == 3
        for dialog in dialogs(app, "Update Available"):
            answer(dialog, "Escape")
        assert dialogs(app, "Update Available") == []
        status, _version, _action = update_items(running.tray)
        assert status.label == available_texts(NEW_VERSION)[0]
