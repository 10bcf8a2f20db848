"""System-wide shortcuts in the real app, pressed as real keys on the X server (xdotool):
the four defaults act wherever the focus is, a held combination acts once, Ctrl+Comma opens
General; the Keyboard Shortcuts box records a new combination that is stored, registered at
once and after a restart, and shown in the tray; a combination another X client holds shows
the error under its row while the other combinations work."""

import json
import shutil
import subprocess
import time

import pytest

from harness import keygrab
from harness.audio import SILENCE
from harness.wait import WaitTimeout, wait_equal, wait_until
from test_player import BAR, main_window, painted_capture, seeding, stored_settings

SHORTCUTS_BOX = 'section[aria-labelledby="shortcuts-title"]'
PAUSE = f'{BAR} button[aria-label="Pause"]'
LOFI_MODE = f'{BAR} button[aria-label="Switch to Nature"]'
DEFAULTS = [
    {"action": "toggle-window", "shortcut": "CommandOrControl+Shift+Space", "enabled": True},
    {"action": "toggle-playback", "shortcut": "CommandOrControl+Shift+P", "enabled": True},
    {"action": "toggle-timer", "shortcut": "CommandOrControl+Shift+T", "enabled": True},
    {"action": "toggle-mode", "shortcut": "CommandOrControl+Shift+Y", "enabled": True},
]


def with_timer(shortcut):
    return [dict(entry, shortcut=shortcut) if entry["action"] == "toggle-timer" else entry
            for entry in DEFAULTS]


def press(*keys):
    """Real key presses through the X server, to whichever window has the focus."""
    subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True,
                   capture_output=True, timeout=10)


def exists(page, css):
    return page.execute("return !!document.querySelector(arguments[0])", css)


def registered(page, shortcut):
    return page.invoke("shortcut|is_registered", {"shortcut": shortcut})


def wait_registered(page, *shortcuts):
    """The fixed Ctrl+Comma is registered last in every pass: once it is, the pass is done."""
    for shortcut in (*shortcuts, "CommandOrControl+Comma"):
        wait_until(lambda s=shortcut: registered(page, s), what=f"{shortcut} to be registered")


def wait_bar_listening(page):
    """The bar subscribes to the shortcut events one after another once it has drawn, the
    timer's last. Switching the mode there and back shows that it listens: the timer's
    subscription went out before the switch's event could reach the page."""
    lofi = 'button[aria-label="Switch to Nature"]'

    def switched():
        if exists(page, lofi):
            return True
        press("ctrl+shift+y")
        try:
            return wait_until(lambda: exists(page, lofi), timeout=2, what="the Lofi view")
        except WaitTimeout:
            return False

    wait_until(switched, timeout=60, interval=0, what="the bar to hear the mode switch")
    press("ctrl+shift+y")
    wait_until(lambda: not exists(page, lofi), what="the Nature view again")


def current_section(page):
    return page.execute(
        "const b = document.querySelector('nav button[aria-current=\"page\"]');"
        "return b && b.textContent")


def shortcut_button(page, action):
    return page.session.find(f'{SHORTCUTS_BOX} button[data-shortcut-button="{action}"]')


def row_text(page, action):
    return page.execute(
        "const b = document.querySelector(arguments[0]);"
        "return b && b.closest('li').textContent",
        f'{SHORTCUTS_BOX} button[data-shortcut-button="{action}"]')


def start_recording(page, action):
    """Presses the action's button in the Keyboard Shortcuts box and waits until it records."""
    shortcut_button(page, action).click()
    wait_until(lambda: "Press keys..." in row_text(page, action), what="recording")


def open_general(page):
    press("ctrl+comma")
    wait_until(lambda: current_section(page) == "General", what="the General section")
    wait_until(lambda: exists(page, SHORTCUTS_BOX), what="the Keyboard Shortcuts box")


def log_text(app):
    return app.log_file.read_text(errors="replace") if app.log_file.exists() else ""


def stored_shortcuts(app):
    return (stored_settings(app) or {}).get("shortcuts")


def show_window_keys(tray):
    item = tray.item("Show Window")
    return [key.lower() for key in item.shortcut[0]] if item.shortcut else None


def wait_silent(recording, after):
    def probe():
        end = recording.recorded_until()
        return end - 0.3 > after and recording.level(end - 0.3, end) < SILENCE

    wait_until(probe, what="silence on the sink")


def test_the_default_combinations_act_from_anywhere(launch, recording):
    running = launch(page=True, prepare=seeding(activeSounds=["rain"]))
    page, app = running.page, running.app
    wait_registered(page, *(entry["shortcut"] for entry in DEFAULTS))
    window = main_window(app)

    # Play/Stop: the restored mix sounds, the combination silences it and brings it back.
    recording.wait_audible(after=app.started_at, timeout=60)
    stopped_at = time.monotonic()
    press("ctrl+shift+p")
    wait_silent(recording, after=stopped_at)
    resumed_at = time.monotonic()
    press("ctrl+shift+p")
    recording.wait_audible(after=resumed_at)

    # Start/Pause timer.
    press("ctrl+shift+t")
    wait_until(lambda: exists(page, PAUSE), what="the timer to count")
    press("ctrl+shift+t")
    wait_until(lambda: not exists(page, PAUSE), what="the timer to pause")

    # Switch audio mode, there and back.
    press("ctrl+shift+y")
    wait_until(lambda: exists(page, LOFI_MODE), what="the lo-fi mode")
    press("ctrl+shift+y")
    wait_until(lambda: not exists(page, LOFI_MODE), what="the nature mode")

    # Show/Hide.
    press("ctrl+shift+space")
    window.wait_viewable(False)
    press("ctrl+shift+space")
    window.wait_viewable(True)

    # Ctrl+Comma shows the hidden window at General.
    press("ctrl+shift+space")
    window.wait_viewable(False)
    open_general(page)
    window.wait_viewable(True)


def test_a_held_combination_acts_once(launch):
    running = launch(page=True)
    page = running.page
    wait_registered(page, "CommandOrControl+Shift+T")
    wait_bar_listening(page)
    page.record("shortcut-toggle-timer", "shortcut-toggle-mode")
    subprocess.run(["xdotool", "keydown", "ctrl+shift+t"], check=True, timeout=10)
    try:
        wait_until(lambda: exists(page, PAUSE), what="the timer to count on the press")
        # Held well past the X server's auto-repeat delay (660 ms), so repeats do arrive.
        time.sleep(1.5)
    finally:
        subprocess.run(["xdotool", "keyup", "ctrl+shift+t"], check=True, timeout=10)
    # A later combination's event comes after any repeat the first one could have caused.
    press("ctrl+shift+y")
    page.wait_recorded("shortcut-toggle-mode")
    assert len(page.recorded("shortcut-toggle-timer")) == 1
    assert exists(page, PAUSE)


def test_a_recorded_combination_is_stored_works_at_once_and_after_a_restart(launch):
    running = launch(page=True, prepare=seeding(activeSounds=["rain"]))
    page, app = running.page, running.app
    wait_registered(page, "CommandOrControl+Shift+T")
    open_general(page)
    window = main_window(app)
    wait_until(lambda: stored_shortcuts(app) == DEFAULTS, what="the defaults in the record")

    # While recording, the show/hide combination is only keys: no hiding, just a conflict.
    start_recording(page, "toggle-timer")
    wait_until(lambda: not registered(page, "CommandOrControl+Shift+Space"),
               what="the registrations to be suspended")
    window.key("ctrl+shift+space")
    wait_until(lambda: 'Already used by "Show/Hide Window"' in row_text(page, "toggle-timer"),
               what="the conflict line")
    assert window.viewable()
    assert stored_shortcuts(app) == DEFAULTS

    shortcut_button(page, "toggle-timer").click()
    window.key("ctrl+shift+k")
    wait_equal(lambda: stored_shortcuts(app), with_timer("CommandOrControl+Shift+K"),
               what="the recorded combination in app-settings.json")
    assert stored_settings(app)["activeSounds"] == ["rain"]
    wait_until(lambda: "Ctrl + Shift + K" in row_text(page, "toggle-timer"),
               what="the new combination in its row")
    wait_registered(page, "CommandOrControl+Shift+K", "CommandOrControl+Shift+Space")
    assert not registered(page, "CommandOrControl+Shift+T")
    assert show_window_keys(running.tray) == ["control", "shift", "space"]

    press("ctrl+shift+k")
    wait_until(lambda: exists(page, PAUSE), what="the timer to count on the new combination")

    # After a restart, from the stored record.
    data = app.data_dir
    running.driver.close()
    running.driver = None
    app.stop()

    def copy_data(again):
        shutil.copytree(data, again.data_dir)

    again = launch(page=True, prepare=copy_data)
    wait_registered(again.page, "CommandOrControl+Shift+K")
    press("ctrl+shift+k")
    wait_until(lambda: exists(again.page, PAUSE), what="the timer to count after the restart")
    again.tray.wait_for(lambda tray: show_window_keys(tray) == ["control", "shift", "space"],
                        what="the tray's show/hide combination")


def test_a_new_show_hide_combination_reaches_the_tray(murmel):
    page, app = murmel.page, murmel.app
    wait_registered(page, "CommandOrControl+Shift+Space")
    open_general(page)
    window = main_window(app)
    start_recording(page, "toggle-window")
    window.key("ctrl+alt+h")
    murmel.tray.wait_for(lambda tray: show_window_keys(tray) == ["control", "alt", "h"],
                         what="the new combination beside Show Window")
    wait_registered(page, "CommandOrControl+Alt+H")
    press("ctrl+alt+h")
    window.wait_viewable(False)


def test_hiding_the_window_while_recording_gives_the_combinations_back(murmel):
    page, app = murmel.page, murmel.app
    wait_registered(page, "CommandOrControl+Shift+Space")
    open_general(page)
    window = main_window(app)
    start_recording(page, "toggle-timer")
    wait_until(lambda: not registered(page, "CommandOrControl+Shift+Space"),
               what="the registrations to be suspended")
    murmel.tray.click("Show Window")
    window.wait_viewable(False)
    wait_registered(page, "CommandOrControl+Shift+Space")
    press("ctrl+shift+space")
    window.wait_viewable(True)
    assert "Press keys..." not in row_text(page, "toggle-timer")


def test_a_combination_held_by_another_client_keeps_the_old_one_and_shows_the_error(
        launch, tmp_path):
    running = launch(page=True)
    page, app = running.page, running.app
    wait_registered(page, "CommandOrControl+Shift+T")
    open_general(page)
    # The other client holds the NumLock variant, so the plain press still reaches the page
    # while recording; a system-wide grab takes every lock variant and is refused all the same.
    with keygrab.grabbed("k", "ctrl", "shift", "numlock"):
        shortcut_button(page, "toggle-timer").click()
        wait_until(lambda: "Press keys..." in row_text(page, "toggle-timer"), what="recording")
        main_window(app).key("ctrl+shift+k")
        wait_until(
            lambda: "This shortcut may be used by another app" in row_text(page, "toggle-timer"),
            what="the error line under Start/Pause Timer")
        # The row shows the combination the action kept; the record keeps the new one.
        assert "Ctrl + Shift + T" in row_text(page, "toggle-timer")
        assert stored_shortcuts(app) == with_timer("CommandOrControl+Shift+K")
        wait_until(lambda: "Failed to register shortcut for toggle-timer:" in log_text(app),
                   what="the failed registration in the log")
        wait_registered(page, *(entry["shortcut"] for entry in DEFAULTS))
        # The refused combination's other lock variants were given back, not kept half-held.
        with keygrab.grabbed("k", "ctrl", "shift"):
            pass
        path = tmp_path / "shortcuts-error.png"
        painted_capture(page, main_window(app), path)
        print(f"Keyboard Shortcuts box with an error line: {path}")

        press("ctrl+shift+t")
        wait_until(lambda: exists(page, PAUSE), what="the timer to count on the kept combination")


@pytest.mark.parametrize(
    "lang, general, error",
    [
        ("en_US.UTF-8", "General", "This shortcut may be used by another app"),
        ("ko_KR.UTF-8", "일반 설정", "이 단축키는 다른 앱에서 사용 중일 수 있습니다"),
    ],
    ids=["english", "korean"],
)
def test_a_start_with_one_combination_held_elsewhere_registers_the_others(
        launch, tmp_path, lang, general, error):
    # Play/Stop comes second: every entry after it and Ctrl+Comma must still be registered.
    with keygrab.grabbed("p", "ctrl", "shift"):
        running = launch(lang=lang, page=True)
        page, app = running.page, running.app
        wait_registered(page, "CommandOrControl+Shift+Space", "CommandOrControl+Shift+T",
                        "CommandOrControl+Shift+Y")
        assert not registered(page, "CommandOrControl+Shift+P")
        wait_bar_listening(page)

        page.record("shortcut-toggle-timer")
        press("ctrl+shift+t")
        page.wait_recorded("shortcut-toggle-timer")
        press("ctrl+comma")
        wait_until(lambda: current_section(page) == general, what="the General section")
        wait_until(lambda: exists(page, SHORTCUTS_BOX), what="the Keyboard Shortcuts box")
        wait_until(lambda: error in row_text(page, "toggle-playback"),
                   what="the error line under Play/Stop Music")
        assert error not in row_text(page, "toggle-timer")
        wait_until(lambda: "Failed to register shortcut for toggle-playback:" in log_text(app),
                   what="the failed registration in the log")
        path = tmp_path / f"shortcuts-refused-{lang[:2]}.png"
        painted_capture(page, main_window(app), path)
        print(f"Keyboard Shortcuts box with a refused combination ({lang}): {path}")


def test_a_settings_value_that_is_not_a_record_is_kept_aside_by_the_first_shortcut_save(
        launch):
    def seed(app):
        app.data_dir.mkdir(parents=True, exist_ok=True)
        (app.data_dir / "app-settings.json").write_text(json.dumps({"settings": ["rain"]}))

    running = launch(page=True, prepare=seed)
    page, app = running.page, running.app
    wait_registered(page, "CommandOrControl+Shift+T")
    open_general(page)
    start_recording(page, "toggle-timer")
    main_window(app).key("ctrl+shift+k")
    wait_equal(lambda: stored_shortcuts(app), with_timer("CommandOrControl+Shift+K"),
               what="the recorded combination in app-settings.json")
    wait_registered(page, "CommandOrControl+Shift+K")
    stored = json.loads((app.data_dir / "app-settings.json").read_text())
    copies = {key: value for key, value in stored.items() if key.startswith("settings.corrupt-")}
    assert list(copies.values()) == [["rain"]]


@pytest.mark.parametrize(
    "stored, expected",
    [
        ("not a list", DEFAULTS),
        ([{"action": "toggle-timer", "shortcut": "Shift", "enabled": True},
          {"action": "unknown", "shortcut": "Alt+U", "enabled": True}, 7,
          {"action": "toggle-mode", "shortcut": "Alt+Shift+M", "enabled": True},
          {"action": "toggle-mode", "shortcut": "Alt+Shift+N", "enabled": True}],
         [dict(e, shortcut="Alt+Shift+M") if e["action"] == "toggle-mode" else e
          for e in DEFAULTS]),
    ],
    ids=["non-array", "unknown-duplicate-invalid"],
)
def test_a_bad_stored_list_is_corrected_and_the_rest_of_the_record_kept(launch, stored, expected):
    running = launch(page=True, prepare=seeding(activeSounds=["rain"], shortcuts=stored,
                                                futureField={"kept": True}))
    page, app = running.page, running.app
    wait_equal(lambda: stored_shortcuts(app), expected, what="the corrected list on disk")
    record = stored_settings(app)
    assert record["futureField"] == {"kept": True} and record["activeSounds"] == ["rain"]
    wait_registered(page, *(entry["shortcut"] for entry in expected))
    wait_until(lambda: "Stored shortcuts corrected:" in log_text(app),
               what="the correction in the log")


@pytest.mark.parametrize(
    "lang, wayland, title, hint, wayland_line",
    [
        ("en_US.UTF-8", False, "Keyboard Shortcuts",
         "Press a key combination (e.g., Ctrl+Shift+K). Click anywhere to cancel.", None),
        ("ko_KR.UTF-8", True, "키보드 단축키",
         "키 조합을 입력하세요 (예: Ctrl+Shift+K). 아무 곳이나 클릭하면 취소됩니다.",
         "Wayland에서는 X11 창(예: Murmel)에 포커스가 있을 때만 이 단축키가 작동합니다."),
    ],
    ids=["english-x11", "korean-wayland"],
)
def test_screenshot_of_the_keyboard_shortcuts_box_while_recording(
        launch, tmp_path, lang, wayland, title, hint, wayland_line):
    # Under Wayland the app still runs on X11 (XWayland): only the session says Wayland.
    env = {"WAYLAND_DISPLAY": "wayland-murmel-test", "XDG_SESSION_TYPE": "wayland"} if wayland \
        else {"XDG_SESSION_TYPE": "x11"}
    running = launch(lang=lang, page=True, env=env)
    page, app = running.page, running.app
    wait_registered(page, "CommandOrControl+Shift+Space")
    press("ctrl+comma")
    wait_until(lambda: exists(page, SHORTCUTS_BOX), what="the Keyboard Shortcuts box")
    shortcut_button(page, "toggle-mode").click()
    box_text = lambda: page.execute("return document.querySelector(arguments[0]).textContent",  # noqa: E731
                                    SHORTCUTS_BOX)
    wait_until(lambda: hint in box_text(), what="the recording hint")
    # A lone modifier shows while held and goes on release.
    main_window(app).key("ctrl")
    wait_until(lambda: "키 입력 대기..." in box_text() or "Press keys..." in box_text(),
               what="the lone Ctrl cleared on release")
    under_box = lambda: page.execute(  # noqa: E731
        "const next = document.querySelector(arguments[0]).nextElementSibling;"
        "return next ? next.textContent : ''", SHORTCUTS_BOX)
    if wayland_line:
        wait_until(lambda: wayland_line in under_box(), what="the Wayland line under the box")
    else:
        assert "Wayland" not in box_text() + under_box()
    assert title in box_text()
    path = tmp_path / f"shortcuts-{lang[:2]}.png"
    subprocess.run(["xdotool", "keydown", "ctrl+shift"], check=True, timeout=10)
    try:
        wait_until(lambda: "Ctrl + Shift" in box_text(), what="the held modifiers in the row")
        painted_capture(page, main_window(app), path)
    finally:
        subprocess.run(["xdotool", "keyup", "ctrl+shift"], check=True, timeout=10)
    print(f"Keyboard Shortcuts box ({lang}): {path}")
