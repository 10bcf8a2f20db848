"""The focus timer in the real app: a countdown set through the Timer settings runs to 00:00
in the bar, its completion chime reaches the sound card, the run is kept and reported, and
the History view shows it after a restart; how the bar looks with a timer running in each
layout."""

import json
import shutil
import time
import uuid

import pytest

from harness import xwin
from harness.audio import SILENCE, dbfs
from harness.wait import wait_equal, wait_until
from test_history import HISTORY, open_history_from_tray
from test_player import (BAR, SIZES, button, centred, main_window, painted_capture,
                         switch_layout)

TIMER_VIEW = 'section[aria-label="Timer Settings"]'

# Sets a React-controlled field the way typing does: through the value setter, then an input
# event (a plain assignment is not seen by React).
_SET_FIELD = """
const [css, value] = arguments;
const field = document.querySelector(css);
const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
setter.call(field, value);
field.dispatchEvent(new Event("input", { bubbles: true }));
"""


def shown_time(page):
    return page.execute(
        "const t = document.querySelector(arguments[0] + ' [role=timer]'); "
        "return t && t.textContent", BAR)


def caption(page):
    return page.execute(
        "const t = document.querySelector(arguments[0] + ' [role=timer]'); "
        "return t && t.previousElementSibling.textContent", BAR)


def exists(page, css):
    return page.execute("return !!document.querySelector(arguments[0])", css)


def view_button(page, text):
    """The Timer settings view's button whose text contains `text`."""
    return next(b for b in page.session.find_all(f"{TIMER_VIEW} button") if text in b.text)


def wait_counting(page):
    wait_until(lambda: exists(page, f'{BAR} button[aria-label="Pause"]'),
               what="the timer to count")


def open_timer_settings(page):
    # The bar draws once its code has loaded, which can be after the tray is ready.
    settings_button = f'{BAR} button[aria-label="Timer Settings"]'
    wait_until(lambda: exists(page, settings_button), what="the bar's Timer Settings button")
    button(page, "Timer Settings").click()
    wait_until(lambda: exists(page, TIMER_VIEW), what="the Timer settings view")
    # Clicks land where the view is drawn only once the window has its size.
    wait_equal(lambda: page.execute("return [innerWidth, innerHeight]"),
               list(SIZES["preferences"]), what="the Preferences view's viewport")


AUTO_REPEAT = f'{TIMER_VIEW} button[role=switch][aria-label="Auto Repeat"]'


def choose_countdown(page, shot=None):
    """Countdown mode with auto-repeat off, from the view's starting state; shot(name) is
    called with the view in countdown mode, auto-repeat on."""
    page.session.find(f"{TIMER_VIEW} button[aria-pressed=false]").click()  # "Timer"
    wait_until(lambda: exists(page, AUTO_REPEAT), what="the auto-repeat switch")
    if shot:
        shot("settings-auto-repeat")
    if page.session.find(AUTO_REPEAT).attribute("aria-checked") == "true":
        page.session.find(AUTO_REPEAT).click()
    wait_until(lambda: exists(page, f'{TIMER_VIEW} input[type=number]'),
               what="the custom length field")


def start_one_minute_countdown(page):
    """Sets a custom length of one minute in the Timer settings and applies it, which starts it."""
    open_timer_settings(page)
    choose_countdown(page)
    custom = f"{TIMER_VIEW} input[type=number]"
    page.execute(_SET_FIELD, custom, "1")
    wait_equal(lambda: page.execute("return document.querySelector(arguments[0]).value", custom),
               "1", what="the custom length")
    view_button(page, "Apply").click()


def test_a_countdown_set_in_the_timer_settings_completes_with_a_chime_and_is_kept(
        capture, launch, recording, version):
    running = launch(page=True)
    page = running.page
    running.tray.wait_for_label("Focus History", timeout=60)
    start_one_minute_countdown(page)

    wait_until(lambda: not exists(page, TIMER_VIEW), what="the Preferences view to close")
    wait_counting(page)
    assert caption(page) == "Timer"
    # The warning beeps sound as a countdown this short starts; the chime comes at the end.
    wait_until(lambda: shown_time(page) == "00:01", timeout=120, what="the last second")
    last_second = time.monotonic()
    wait_until(lambda: shown_time(page) == "00:00", timeout=30, what="the countdown at 00:00")
    chime = recording.wait_audible(after=last_second, timeout=30)

    # A chime, not a loop: it has died away a second and a half later.
    recording.wait_until_recorded(chime + 2.0)
    after = recording.level(chime + 1.5, chime + 2.0)
    assert after < SILENCE, f"still {dbfs(after):.1f} dBFS 1.5 s after the chime began"
    assert exists(page, f'{BAR} button[aria-label="Start"]')
    assert not exists(page, f'{BAR} button[aria-label="Stop & Save"]')

    # The run is kept in the focus history, a custom length without a preset.
    stored_file = running.app.data_dir / "timer-sessions.json"

    def stored_sessions():
        try:
            return json.loads(stored_file.read_text())["sessions"] or None
        except (OSError, ValueError, KeyError):
            return None

    [stored] = wait_until(stored_sessions, timeout=30, what="the run in timer-sessions.json")
    assert list(stored) == ["mode", "targetSeconds", "actualSeconds", "completed", "startedAt",
                            "endedAt", "activeSounds", "id"]
    assert (stored["mode"], stored["targetSeconds"], stored["actualSeconds"],
            stored["completed"], stored["activeSounds"]) == ("timer", 60, 60, True, [])
    assert 60_000 <= stored["endedAt"] - stored["startedAt"] < 120_000
    assert uuid.UUID(stored["id"]).version == 4

    [completed] = capture.wait_for_event("timer_completed")
    properties = completed["properties"]
    assert (properties["mode"], properties["target_seconds"],
            properties["active_sounds_count"]) == ("timer", 60, 0)
    assert properties["preset"] is None  # a countdown of a custom length has no preset
    assert (properties["platform"], properties["app_version"]) == ("desktop", version)

    # After a restart on the same data the History view shows it.
    running.driver.close()
    running.driver = None
    running.app.stop()

    def same_data(app):
        shutil.copytree(running.app.data_dir, app.data_dir)

    again = launch(page=True, prepare=same_data)
    open_history_from_tray(again)
    cards = ("return [...document.querySelectorAll(arguments[0] + ' li')]"
             ".map((card) => [...card.querySelectorAll('span')].slice(0, 2)"
             ".map((span) => span.textContent))")
    wait_until(lambda: again.page.execute(cards, HISTORY) == [["Focus (01:00)", "01:00"]],
               timeout=30, what="the kept run's card in the Focus History view")


@pytest.mark.window_manager
def test_screenshot_of_each_layout_with_a_running_timer(launch, tmp_path):
    running = launch(page=True)
    page = running.page
    wait_until(lambda: exists(page, BAR), what="the bar")
    window = main_window(running.app)
    open_timer_settings(page)

    def shot(name):
        path = tmp_path / f"timer-{name}.png"
        painted_capture(page, window, path)
        print(f"{name}: {path}")

    choose_countdown(page, shot)
    shot("settings-countdown")
    view_button(page, "Pomodoro").click()
    wait_counting(page)
    wait_until(lambda: shown_time(page) != "25:00", what="the first second counted")

    path = tmp_path / "timer-expanded.png"
    assert painted_capture(page, window, path, at_rest=False).width == SIZES["expanded"][0]
    print(f"expanded: {path}")

    button(page, "Switch to Lofi").click()
    wait_until(lambda: exists(page, f'{BAR} button[aria-label="Switch to Nature"]'),
               what="the lo-fi view")
    path = tmp_path / "timer-lofi.png"
    painted_capture(page, window, path, at_rest=False)
    print(f"lofi: {path}")

    display = xwin.screen_geometry()
    switch_layout(page, window, "compact",
                  centred(display, SIZES["compact"], window.geometry().y))
    path = tmp_path / "timer-compact.png"
    geometry = painted_capture(page, window, path, at_rest=False)
    assert (geometry.width, geometry.height) == SIZES["compact"]
    print(f"compact: {path}")
