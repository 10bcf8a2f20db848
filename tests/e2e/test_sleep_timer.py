"""The sleep timer in the real app: what reaches the sound card while it fades the mix out,
after it ends and when it is turned off half-way, and the record it leaves alone."""

import time

import pytest

from harness.audio import SILENCE, dbfs
from harness.wait import wait_until
from test_player import (BAR, SWITCH_AWAY, button, main_window, painted_capture, pressed, seeding,
                         start_player, stored_settings, wait_shown)
from test_remote import murmel

# Brown noise keeps one level from second to second, so each window's level is the fade's.
MIX = {"activeSounds": ["brown-noise"], "volumes": {"brown-noise": 0.8}, "masterVolume": 0.9}
WINDOW = 10  # seconds


def playing_mix(launch, recording):
    """The app playing MIX, and the level it plays at."""
    started = time.monotonic()
    running, _ = start_player(launch, prepare=seeding(**MIX))
    audible = recording.wait_audible(after=started, timeout=60)
    recording.wait_until_recorded(audible + 2.0)
    return running, recording.level(audible + 1.0, audible + 2.0)


def test_a_one_minute_sleep_timer_fades_the_mix_steadily_then_stops_it(launch, recording):
    running, full = playing_mix(launch, recording)
    app, page = running.app, running.page

    assert murmel(app, "sleep", "1") == (0, "")
    set_at = time.monotonic()
    # The default fade (60 s) is longer than the timer: it fades over its whole minute.
    recording.wait_until_recorded(set_at + 64, timeout=90)
    windows = [recording.level(set_at + n * WINDOW, set_at + (n + 1) * WINDOW)
               for n in range(6)]
    shown = ", ".join(f"{dbfs(level):.1f}" for level in windows)
    assert all(later < earlier for earlier, later in zip(windows, windows[1:])), (
        f"10-second windows (dBFS): {shown}; playing it was {dbfs(full):.1f}")
    assert all(level > SILENCE for level in windows), f"silent before the end: {shown}"
    assert windows[0] > full * 0.8, f"the first window is already low: {shown}"
    assert recording.level(set_at + 61, set_at + 64) < SILENCE, "still heard after the end"

    # Stopped as Pause does; the sliders and the master volume as they were.
    wait_until(lambda: stored_settings(app).get("isMuted") is True, what="the mix paused")
    after = stored_settings(app)
    assert after["volumes"]["brown-noise"] == MIX["volumes"]["brown-noise"]
    assert after["masterVolume"] == MIX["masterVolume"]
    assert after["activeSounds"] == MIX["activeSounds"]
    assert "Mute All" in pressed(page, BAR)

    # Play again: the same mix at full volume.
    played = time.monotonic()
    assert murmel(app, "play") == (0, "")
    audible = recording.wait_audible(after=played)
    recording.wait_until_recorded(audible + 1.5)
    again = recording.level(audible + 0.5, audible + 1.5)
    assert again > full * 0.8, f"{dbfs(again):.1f} dBFS after Play, {dbfs(full):.1f} before"


def test_turning_the_sleep_timer_off_half_way_restores_the_level_and_keeps_playing(
        launch, recording):
    running, full = playing_mix(launch, recording)
    app = running.app

    assert murmel(app, "sleep", "1") == (0, "")
    set_at = time.monotonic()
    recording.wait_until_recorded(set_at + 30, timeout=60)
    half_way = recording.level(set_at + 29, set_at + 30)
    assert half_way < full * 0.85, (
        f"half-way {dbfs(half_way):.1f} dBFS, playing {dbfs(full):.1f}: no fade under way")

    assert murmel(app, "sleep", "0") == (0, "")
    off_at = time.monotonic()
    recording.wait_until_recorded(off_at + 40, timeout=60)
    restored = recording.level(off_at + 0.5, off_at + 1.5)
    assert restored > full * 0.9, (
        f"{dbfs(restored):.1f} dBFS 0.5 s after Off, {dbfs(full):.1f} before the timer")
    # Past the end the timer would have had: still playing at full volume.
    later = recording.level(off_at + 35, off_at + 40)
    assert later > full * 0.9, f"{dbfs(later):.1f} dBFS after the timer's end"
    assert stored_settings(app).get("isMuted") is False


SLEEP = {"en": ("Sleep Timer", "30m"), "ko": ("취침 타이머", "30분")}
STOPS_IN = {"en": "Sounds stop in {} min", "ko": "{}분 뒤 소리가 멈춥니다"}


@pytest.mark.parametrize("lang", ["en_US.UTF-8", "ko_KR.UTF-8"])
def test_screenshot_of_the_sleep_control_in_each_layout(launch, tmp_path, lang):
    label, shown = SLEEP[lang[:2]]
    running = launch(page=True, lang=lang, prepare=seeding(**MIX, language=lang[:2]))
    page, app = running.page, running.app
    wait_shown(page, BAR)
    window = main_window(app)
    assert murmel(app, "sleep", "30") == (0, "")
    moon = f'{BAR} button[aria-label="{label}"]'
    for layout in ("expanded", "compact"):
        if layout == "compact":
            button(page, SWITCH_AWAY["expanded"]).click()
        wait_until(lambda: page.execute(
            "const b = document.querySelector(arguments[0]);"
            "return b && b.getAttribute('aria-pressed') === 'true' && b.textContent", moon)
            in (shown, shown.replace("30", "29")), what=f"the running sleep timer in the {layout} bar")
        path = tmp_path / f"sleep-{layout}-{lang[:2]}.png"
        painted_capture(page, window, path, at_rest=False)
        print(f"{layout}: {path}")
    # The Timer section of Preferences says the same.
    assert murmel(app, "preferences", "timer") == (0, "")
    status = f'section[aria-label="{label}"] [role=status]'
    wait_until(lambda: page.execute(
        "const s = document.querySelector(arguments[0]); return s && s.textContent", status)
        in (STOPS_IN[lang[:2]].format(30), STOPS_IN[lang[:2]].format(29)),
        what="the sleep timer's status in Preferences")
    page.execute("document.querySelector(arguments[0]).scrollIntoView(); return null;", status)
    path = tmp_path / f"sleep-preferences-{lang[:2]}.png"
    painted_capture(page, window, path, at_rest=False)
    print(f"preferences: {path}")


def test_a_sleep_timer_chosen_in_the_tray_shows_in_its_status_line_and_the_bar(launch):
    running = launch(page=True, prepare=seeding(**MIX))
    page, tray = running.page, running.tray
    wait_shown(page, BAR)
    moon = f'{BAR} button[aria-label="Sleep Timer"]'

    def moon_shows():
        return page.execute(
            "const b = document.querySelector(arguments[0]);"
            "return b && [b.getAttribute('aria-pressed'), b.textContent]", moon)

    def sleep_items(tray):
        menu = tray.find("Sleep Timer")
        return menu and [child.describe() for child in menu.children if child.visible]

    tray.wait_for(lambda t: (sleep_items(t) or [""])[0] == "No sleep timer set (disabled)",
                  timeout=30, what="the Sleep Timer status with no timer set")
    tray.click("Sleep Timer", "30 minutes")
    items = tray.wait_for(
        lambda t: (items := sleep_items(t)) and items[0] in (
            "Sounds stop in 30 min (disabled)", "Sounds stop in 29 min (disabled)") and items,
        timeout=30, what="the status line of a 30-minute sleep timer")
    assert items[-1] == "Off", f"Off is not offered while the timer runs: {items}"
    wait_until(lambda: moon_shows() in (["true", "30m"], ["true", "29m"]),
               what="the bar's moon showing the running sleep timer")

    tray.click("Sleep Timer", "Off")
    items = tray.wait_for(
        lambda t: (items := sleep_items(t)) and items[0] == "No sleep timer set (disabled)"
        and items, timeout=30, what="the status line after Off")
    assert items[-1] == "Off (disabled)"
    wait_until(lambda: moon_shows() == ["false", ""], what="the bar's moon after Off")

    # The timer lives in the page: a reload ends it, and the new page tells the tray at once.
    tray.click("Sleep Timer", "45 minutes")
    tray.wait_for(lambda t: (sleep_items(t) or [""])[0].startswith("Sounds stop in"),
                  timeout=30, what="the status line of a 45-minute sleep timer")
    page.execute("setTimeout(() => location.reload(), 0)")
    tray.wait_for(lambda t: (sleep_items(t) or [""])[0] == "No sleep timer set (disabled)",
                  timeout=30, what="the status line after the page was reloaded")
