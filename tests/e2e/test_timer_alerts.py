"""The timer's notifications and its away side in the real app: a countdown's end reaches the
desktop's notification server (a stand-in that records and invokes, and the real
notification-daemon), "+5 min" chosen there extends the run, a missing, slow or vanishing server
costs the page nothing; on a private system bus with a stand-in for logind, a countdown stands
across a suspend and the keep-awake inhibitor is held only while sounds can be heard; the bar's
done state in both languages."""

import json
import os
import subprocess
import time

import pytest
from gi.repository import Gio, GLib

from harness import screen, xwin
from harness.logind_stand_in import SystemBus
from harness.notification_server import NAME as NOTIFICATIONS, PATH as NOTIFICATIONS_PATH
from harness.notification_server import NotificationServer
from harness.page import BridgeRejected
from harness.wait import wait_until
from test_player import BAR, button, main_window, painted_capture
from test_timer import (caption, exists, open_timer_settings, shown_time,
                        start_one_minute_countdown, wait_counting)

FINISHED_ACTIONS = ["default", "", "start-break", "Start break", "extend", "+5 min"]


@pytest.fixture
def notifications(tmp_path):
    server = NotificationServer(tmp_path / "notification-server.log")
    yield server
    server.stop()


def stored_sessions(app):
    try:
        return json.loads((app.data_dir / "timer-sessions.json").read_text())["sessions"] or None
    except (OSError, ValueError, KeyError):
        return None


def test_a_finished_countdown_is_notified_and_plus_five_from_the_server_extends_it(
        launch, notifications):
    running = launch(page=True)
    page = running.page
    running.tray.wait_for_label("Focus History", timeout=60)
    start_one_minute_countdown(page)
    wait_counting(page)

    [notice] = wait_until(notifications.calls, timeout=120, what="the countdown's notification")
    assert (notice["app"], notice["summary"], notice["body"], notice["replaces_id"]) == (
        "Murmel", "Focus session complete", "1 min", 0)
    assert notice["actions"] == FINISHED_ACTIONS
    assert "desktop-entry" in notice["hints"]
    wait_until(lambda: caption(page) == "Done", what="the bar's done state")
    assert exists(page, f'{BAR} button[aria-label="+5 min"]')

    # Only the server's own signal is heard: the same action sent by another client first
    # would extend the run twice (to 10 minutes).
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.emit_signal(None, NOTIFICATIONS_PATH, NOTIFICATIONS, "ActionInvoked",
                    GLib.Variant("(us)", (notice["id"], "extend")))
    bus.flush_sync(None)
    notifications.invoke(notice["id"], "extend")
    wait_until(lambda: (shown_time(page) or "").startswith("04:"), timeout=30,
               what="five more minutes counting in the bar")
    assert caption(page) == "Timer"

    # The minute before the extension was kept as a completed run of its own.
    [stored] = wait_until(lambda: stored_sessions(running.app), timeout=30,
                          what="the completed run in timer-sessions.json")
    assert (stored["targetSeconds"], stored["actualSeconds"], stored["completed"]) == (
        60, 60, True)

    # A click on the notification shows the bar.
    page.invoke("window|hide")
    wait_until(lambda: page.invoke("window|is_visible") is False, what="the bar hidden")
    notifications.invoke(notice["id"], "default")
    wait_until(lambda: page.invoke("window|is_visible") is True, what="the bar shown by the click")


def log_lines(app, text):
    try:
        return [line for line in app.log_file.read_text().splitlines() if text in line]
    except OSError:
        return []


def notify(page, tag, summary):
    return page.invoke("notifications|notify", {"tag": tag, "summary": summary, "body": "",
                                                "actions": [{"id": "extend", "label": "+5 min"}]})


def test_a_slow_missing_or_vanishing_server_never_holds_up_the_page(launch, tmp_path):
    running = launch(page=True)
    page = running.page
    app = running.app

    # Actions the page cannot name: the click's own, an empty id, one without a label.
    for actions in ([{"id": "default", "label": "x"}], [{"id": "", "label": "x"}],
                    [{"id": "extend"}], ["extend"]):
        with pytest.raises(BridgeRejected, match="action"):
            page.invoke("notifications|notify",
                        {"tag": "a", "summary": "s", "body": "", "actions": actions})

    # No server: the calls are answered, and the log says once why nothing shows.
    assert notify(page, "a", "first") is None
    assert notify(page, "a", "second") is None
    wait_until(lambda: log_lines(app, "notifications are off"), what="the log's reason")
    assert notify(page, "b", "third") is None
    page.invoke("app|version")  # every call before it has been handled
    assert len(log_lines(app, "notifications are off")) == 1

    # A server that holds its answers: the page is answered at once all the same, and of the
    # notifications of one tag that pile up meanwhile only the newest follows, replacing the
    # first one.
    server = NotificationServer(tmp_path / "slow-server.log")
    try:
        assert notify(page, "run", "zero") is None
        [first] = wait_until(server.calls, what="the first notification on the server")
        assert (first["replaces_id"], first["actions"]) == (0, ["default", "", "extend", "+5 min"])
        server.hold(True)
        for summary in ("one", "two", "three"):
            assert notify(page, "run", summary) is None
        wait_until(lambda: exists(page, BAR), what="the bar drawn while the server holds")
        server.hold(False)
        calls = wait_until(lambda: (c := server.calls()) and len(c) >= 3 and c,
                           what="the held notification and the newest after it")
        assert [(c["summary"], c["replaces_id"]) for c in calls] == [
            ("zero", 0), ("one", first["id"]), ("three", first["id"])]
    finally:
        server.stop()

    # A server that refuses actions is given none; after a server vanished, the next one
    # starts afresh (its ids are not the old server's).
    server = NotificationServer(tmp_path / "plain-server.log", actions=False)
    try:
        assert notify(page, "run", "four") is None
        [call] = wait_until(server.calls, what="the notification on the new server")
        assert (call["summary"], call["replaces_id"], call["actions"]) == ("four", 0, [])
        wait_until(lambda: log_lines(app, "notifications are on again"),
                   what="the log's note that notifications work again")
    finally:
        server.stop()


@pytest.fixture
def notification_daemon(tmp_path):
    """Debian's notification-daemon on the session bus, while the test lasts."""
    daemon = subprocess.Popen(["/usr/lib/notification-daemon/notification-daemon", "--replace"],
                              stdout=subprocess.DEVNULL,
                              stderr=open(tmp_path / "notification-daemon.log", "ab"))
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def owned():
        daemon.poll()
        assert daemon.returncode is None, "notification-daemon ended"
        return bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus", "NameHasOwner",
                             GLib.Variant("(s)", (NOTIFICATIONS,)), GLib.VariantType("(b)"),
                             Gio.DBusCallFlags.NONE, 10_000, None).unpack()[0]

    wait_until(owned, what="notification-daemon on the session bus")
    yield bus, daemon
    daemon.terminate()
    daemon.wait(timeout=10)


def test_the_real_notification_daemon_shows_the_countdowns_end_with_its_buttons(
        launch, notification_daemon, tmp_path):
    bus, daemon = notification_daemon
    capabilities = bus.call_sync(
        NOTIFICATIONS, NOTIFICATIONS_PATH, NOTIFICATIONS, "GetCapabilities", None,
        GLib.VariantType("(as)"), Gio.DBusCallFlags.NONE, 10_000, None).unpack()[0]
    assert "actions" in capabilities
    monitor_out = tmp_path / "notify-calls.txt"
    monitor = subprocess.Popen(
        ["dbus-monitor", "--session",
         f"type='method_call',interface='{NOTIFICATIONS}',member='Notify'"],
        stdout=open(monitor_out, "wb"), stderr=subprocess.DEVNULL)
    try:
        running = launch(page=True)
        page = running.page
        running.tray.wait_for_label("Focus History", timeout=60)
        start_one_minute_countdown(page)
        wait_counting(page)
        wait_until(lambda: 'string "Focus session complete"' in monitor_out.read_text(),
                   timeout=120, what="the Notify call to notification-daemon")
        call = monitor_out.read_text()
        for text in ("Murmel", "1 min", "start-break", "Start break", "extend", "+5 min"):
            assert f'string "{text}"' in call, text
        # The popup as the desktop shows it.
        wait_until(lambda: xwin.viewable_windows(daemon.pid), timeout=30,
                   what="notification-daemon's popup")
        path = tmp_path / "notification-daemon.png"
        display = xwin.screen_geometry()
        screen.save_png(display, screen.capture(display), path)
        print(f"notification: {path}")
    finally:
        monitor.terminate()
        monitor.wait(timeout=10)


def inhibitors(system, what):
    return [i for i in system.inhibitors() if i["what"] == what]


def held(system, what):
    return any(i["held"] for i in inhibitors(system, what))


def test_a_countdown_stands_across_a_suspend_and_counts_only_the_time_kept(launch, tmp_path):
    system = SystemBus(tmp_path / "system-bus")
    try:
        running = launch(page=True, env=system.env)
        page = running.page
        running.tray.wait_for_label("Focus History", timeout=60)
        # The app holds a delay lock so that it hears of a suspend before the machine sleeps.
        wait_until(lambda: held(system, "sleep"), what="the delay lock on sleep")
        [delay] = inhibitors(system, "sleep")
        assert (delay["who"], delay["mode"]) == ("Murmel", "delay")

        start_one_minute_countdown(page)
        wait_counting(page)
        started = time.monotonic()
        system.prepare_for_sleep(True)
        wait_until(lambda: exists(page, f'{BAR} button[aria-label="Start"]'),
                   what="the countdown standing at the suspend")
        # The page has stood its run: the machine may sleep now.
        wait_until(lambda: not held(system, "sleep"), what="the delay lock let go")
        stood = shown_time(page)

        asleep_for = 5
        wait_until(lambda: time.monotonic() - started >= asleep_for, timeout=asleep_for + 5,
                   interval=0.2, what="the simulated sleep's length")
        assert shown_time(page) == stood
        system.prepare_for_sleep(False)
        notice = f'{BAR} [data-testid="away-notice"]'
        wait_until(lambda: exists(page, notice), what="the time away offered")
        assert page.execute("return document.querySelector(arguments[0]).textContent",
                            notice).startswith("You were away")
        wait_counting(page)
        wait_until(lambda: held(system, "sleep"), what="the delay lock taken again")
        page.session.find(f"{notice} button:last-child").click()  # Discard
        wait_until(lambda: not exists(page, notice), what="the offer discarded")

        # The run ends a minute of counted time after it started, the sleep left out.
        [stored] = wait_until(lambda: stored_sessions(running.app), timeout=120,
                              what="the completed run in timer-sessions.json")
        assert (stored["actualSeconds"], stored["completed"]) == (60, True)
        assert stored["endedAt"] - stored["startedAt"] >= (60 + asleep_for - 1) * 1000
    finally:
        system.stop()


def keep_awake(app):
    app.data_dir.mkdir(parents=True, exist_ok=True)
    (app.data_dir / "app-settings.json").write_text(
        json.dumps({"settings": {"timerAlerts": {"keepAwake": True}}}))


def test_the_computer_is_kept_awake_only_while_sounds_can_be_heard(launch, tmp_path):
    system = SystemBus(tmp_path / "system-bus")
    try:
        running = launch(page=True, env=system.env, prepare=keep_awake)
        page = running.page
        running.tray.wait_for_label("Focus History", timeout=60)
        wait_until(lambda: held(system, "sleep"), what="the app on the system bus")
        assert inhibitors(system, "sleep:idle") == []

        button(page, "Rain").click()
        wait_until(lambda: held(system, "sleep:idle"), what="the inhibitor while Rain plays")
        [inhibitor] = inhibitors(system, "sleep:idle")
        assert (inhibitor["who"], inhibitor["why"], inhibitor["mode"]) == (
            "Murmel", "Playing sounds", "block")

        button(page, "Pause All").click()
        wait_until(lambda: not held(system, "sleep:idle"), what="the inhibitor let go at pause")
        button(page, "Resume All").click()
        wait_until(lambda: held(system, "sleep:idle"), what="the inhibitor again with the sound")

        # Quitting lets it go too.
        running.driver.close()
        running.driver = None
        running.app.stop()
        wait_until(lambda: not held(system, "sleep:idle"), what="the inhibitor let go at quit")
    finally:
        system.stop()


def test_without_logind_the_keep_awake_setting_says_why(launch, tmp_path):
    system = SystemBus(tmp_path / "system-bus", logind=False)
    try:
        running = launch(page=True, env=system.env, prepare=keep_awake)
        page = running.page
        open_timer_settings(page)
        note = 'section[aria-label="Timer Settings"] [data-testid="timer-alerts"] [role=note]'
        text = wait_until(lambda: exists(page, note) and page.execute(
            "return document.querySelector(arguments[0]).textContent", note),
            what="the keep-awake setting's reason")
        assert "logind is not running" in text
    finally:
        system.stop()


LABELS = {
    "en_US.UTF-8": {"settings": "Timer Settings", "auto": "Auto Repeat", "apply": "Apply",
                    "done": "Done"},
    "ko_KR.UTF-8": {"settings": "타이머 설정", "auto": "자동 반복", "apply": "적용",
                    "done": "완료"},
}


@pytest.mark.window_manager
@pytest.mark.parametrize("lang", list(LABELS))
def test_screenshot_of_the_bars_done_state(launch, tmp_path, lang):
    labels = LABELS[lang]
    running = launch(page=True, lang=lang)
    page = running.page
    wait_until(lambda: exists(page, BAR), what="the bar")
    window = main_window(running.app)
    view = f'section[aria-label="{labels["settings"]}"]'
    button(page, labels["settings"]).click()
    wait_until(lambda: exists(page, view), what="the Timer settings view")
    page.session.find(f"{view} button[aria-pressed=false]").click()  # the countdown mode
    auto = f'{view} button[role=switch][aria-label="{labels["auto"]}"]'
    wait_until(lambda: exists(page, auto), what="the auto-repeat switch")
    page.session.find(auto).click()
    wait_until(lambda: exists(page, f"{view} input[type=number]"), what="the custom length")
    page.execute("""
        const field = document.querySelector(arguments[0]);
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(field, "1");
        field.dispatchEvent(new Event("input", { bubbles: true }));""", f"{view} input[type=number]")
    next(b for b in page.session.find_all(f"{view} button") if labels["apply"] in b.text).click()
    wait_until(lambda: caption(page) == labels["done"], timeout=120, what="the done state")
    path = tmp_path / f"timer-done-{lang.split('_')[0]}.png"
    painted_capture(page, window, path)
    print(f"done state ({lang}): {path}")
    assert os.path.getsize(path) > 0


class ScreenSaver:
    """The test's own connection owns org.freedesktop.ScreenSaver and sends its ActiveChanged,
    as a screen saver does when it locks and unlocks the screen."""

    NAME = "org.freedesktop.ScreenSaver"

    def __init__(self):
        self.bus = Gio.DBusConnection.new_for_address_sync(
            Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None),
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        [reply] = self.bus.call_sync(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", GLib.Variant("(su)", (self.NAME, 4)), GLib.VariantType("(u)"),
            Gio.DBusCallFlags.NONE, 10_000, None).unpack()
        assert reply == 1, f"RequestName answered {reply}"

    def active(self, locked):
        self.bus.emit_signal(None, "/ScreenSaver", self.NAME, "ActiveChanged",
                             GLib.Variant("(b)", (locked,)))
        self.bus.flush_sync(None)

    def close(self):
        self.bus.close_sync(None)


def test_the_screen_lock_pauses_timer_and_sounds_when_set_to(launch):
    def pause_all(app):
        app.data_dir.mkdir(parents=True, exist_ok=True)
        (app.data_dir / "app-settings.json").write_text(
            json.dumps({"settings": {"timerAlerts": {"onScreenLock": "pause-all"}}}))

    saver = ScreenSaver()
    try:
        running = launch(page=True, prepare=pause_all)
        page = running.page
        running.tray.wait_for_label("Focus History", timeout=60)
        button(page, "Rain").click()
        button(page, "Start").click()  # the stopwatch
        wait_counting(page)
        button(page, "Pause All")

        saver.active(True)
        wait_until(lambda: exists(page, f'{BAR} button[aria-label="Resume All"]'),
                   what="the sounds paused by the lock")
        wait_until(lambda: exists(page, f'{BAR} button[aria-label="Start"]'),
                   what="the timer paused by the lock")
        saver.active(False)
        wait_counting(page)
        button(page, "Pause All")
    finally:
        saver.close()
