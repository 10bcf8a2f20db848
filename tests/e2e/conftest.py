"""Fixtures: one Session (PulseAudio, SNI watcher, optionally a window manager) per run, and a
fresh app per test.

`--window-manager` runs the session under a real compositing window manager and selects only
the tests marked `window_manager`: those of windows, placement, focus, dialogs and the tray."""

import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

from harness import page as page_module  # noqa: E402
from harness.app import App, build_setting  # noqa: E402
from harness.audio import Recording  # noqa: E402
from harness.capture_server import CaptureServer  # noqa: E402
from harness.lofi_server import LofiMedia, LofiServer  # noqa: E402
from harness.session import Session  # noqa: E402


# Modules that run under the window manager as a whole (the rest mark single tests).
WINDOW_MANAGER_MODULES = {"test_windows.py", "test_dispatch.py", "test_tray_menu.py",
                          "test_autostart_and_quit.py", "test_volume_popup.py"}


def pytest_addoption(parser):
    parser.addoption("--window-manager", action="store_true",
                     help="run under a compositing window manager (xfwm4); only the tests "
                          "marked window_manager")


def pytest_configure(config):
    config.addinivalue_line(
        "markers", "window_manager: also runs under a real window manager (--window-manager)")


def pytest_collection_modifyitems(config, items):
    for item in items:
        if item.path.name in WINDOW_MANAGER_MODULES:
            item.add_marker(pytest.mark.window_manager)
    if not config.getoption("--window-manager"):
        return
    selected = [item for item in items if item.get_closest_marker("window_manager")]
    deselected = [item for item in items if not item.get_closest_marker("window_manager")]
    if deselected:
        config.hook.pytest_deselected(items=deselected)
        items[:] = selected


class Running:
    """A started app with its tray and, when asked for, its main page."""

    def __init__(self, app):
        self.app = app
        self.driver = None
        self.page = None

    @property
    def tray(self):
        return self.app.tray()


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    setattr(item, f"report_{report.when}", report)


@pytest.fixture(scope="session")
def session(tmp_path_factory, request):
    window_manager = request.config.getoption("--window-manager")
    with Session(tmp_path_factory.mktemp("session"), window_manager=window_manager) as running:
        yield running


@pytest.fixture
def recording(session):
    """The session's sink as it sounds, recorded from its monitor for the test's length."""
    with Recording(session.monitor_source, env=session.env()) as running:
        yield running


@pytest.fixture(scope="session")
def managed(session):
    """True when a window manager manages the windows (it may frame and place them)."""
    return session.window_manager is not None


@pytest.fixture(scope="session")
def version():
    return build_setting("MURMEL_VERSION", "0.4.5")


@pytest.fixture
def capture():
    """The test build's analytics host on 127.0.0.1:18432, decoding what the app sends:
    `capture.wait_for_event("app_started")` returns the decoded events. Ask for it before
    `launch` or `murmel`, so it listens before the app starts."""
    with CaptureServer() as server:
        yield server


@pytest.fixture(scope="session")
def lofi_media(tmp_path_factory):
    """The lo-fi host's certificate and songs, made once per run."""
    return LofiMedia(tmp_path_factory.mktemp("lofi")).make()


@pytest.fixture
def lofi(lofi_media):
    """The test build's lo-fi host on https://127.0.0.1:18433 (harness/lofi_server.py). Start
    the app with `launch(env=lofi.app_env)`, so that it trusts the host's certificate; ask for
    it before `launch`, so it listens before the app starts."""
    with LofiServer(lofi_media) as server:
        yield server


@pytest.fixture
def launch(session, tmp_path, request):
    """launch(lang=..., page=False, prepare=None) starts the app and waits for its tray item
    (unless tray=False, for a session without a tray host); page=True also attaches WebDriver
    to the main page. prepare(app) runs before the start (to seed the data folder, for
    instance)."""
    started = []

    def start(lang="en_US.UTF-8", page=False, prepare=None, env=None, tray=True, arguments=()):
        if page and build_setting("MURMEL_AUTOMATION", "OFF").upper() not in ("ON", "TRUE", "1"):
            pytest.skip("the build has no WebDriver automation (cmake -DMURMEL_AUTOMATION=ON)")
        folder = tmp_path / f"app{len(started)}"
        app = App(session, folder, lang=lang, env=env, automation=page, arguments=arguments)
        running = Running(app)
        started.append(running)
        if prepare:
            prepare(app)
        app.start()
        if tray:
            app.tray()
        if page:
            running.driver, running.page = page_module.attach(app, folder / "webdriver.log")
        return running

    yield start

    failed = getattr(request.node, "report_call", None) is not None and request.node.report_call.failed
    for running in reversed(started):
        # No session delete: WebKitWebDriver then waits ~10 s on the app to close its view.
        if running.driver:
            running.driver.close()
        status = running.app.stop()
        if failed:
            print(f"app in {running.app.root} ended with {status}\n{running.app.output_tail()}")


@pytest.fixture
def murmel(launch):
    """An English app with its main page attached, synced with the tray."""
    running = launch(page=True)
    running.tray.wait_for_label("Focus History", timeout=60)
    return running
