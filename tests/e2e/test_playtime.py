"""Listening time in the real app: sessions the mix makes are kept in playtime-history.json and
shown in the Listening tab of the Focus history, also the one still open when the app quits."""

import json
import random
import shutil
import subprocess
import time
import uuid
from datetime import datetime, timedelta

from harness import lofi_server, xwin
from harness.wait import wait_until
from test_history import HISTORY, open_history_from_tray
from test_lofi import media, start_lofi, wait_label, wait_tone, wait_view
from test_player import BAR, button, painted_capture, wait_shown

LISTENING_PANEL = "#history-panel-listening"
SOUNDS = ["rain", "fire", "forest", "cafe", "keyboard", "waves", "stream", "white-noise"]


def stored_sessions(app):
    """Every session in the stored history, day by day, or [] while there is none."""
    try:
        records = json.loads((app.data_dir / "playtime-history.json").read_text())["records"]
    except (OSError, ValueError, KeyError):
        return []
    return [session for record in records for session in record["sessions"]]


def copy_of(folder):
    def same_data(app):
        shutil.copytree(folder, app.data_dir)

    return same_data


def open_listening_tab(running):
    open_history_from_tray(running)
    running.page.session.find("#history-tab-listening").click()
    wait_shown(running.page, LISTENING_PANEL)


# Each card of the Listening tab, newest first: title, end mark, chips and pause count.
CARDS = """
return [...document.querySelectorAll(arguments[0] + ' h3 + ul > li')].map((card) => ({
  title: card.querySelector('.truncate').textContent,
  end: card.querySelector('[data-end-reason]').dataset.endReason,
  chips: [...card.querySelectorAll('ul[aria-label=sounds] li')].map((chip) => chip.textContent),
  pauses: Number(card.querySelector('[data-pauses]')?.dataset.pauses ?? 0),
}));
"""


def start_mix(running, recording, *sounds):
    page = running.page
    wait_shown(page, BAR)
    clicked = time.monotonic()
    for sound in sounds:
        button(page, sound).click()
    recording.wait_audible(after=clicked, timeout=60)


def test_a_paused_and_resumed_mix_is_kept_as_two_sessions_and_shown_after_a_restart(
        launch, recording):
    running = launch(page=True)
    app = running.app
    start_mix(running, recording, "Rain")
    button(running.page, "Mute All").click()
    button(running.page, "Mute All").click()
    [first] = wait_until(lambda: stored_sessions(app) or None, timeout=30,
                         what="the session closed by the resume in playtime-history.json")
    assert [e["type"] for e in first["events"]] == ["start", "pause", "stop"]
    assert (first["audioMode"], first["activeSounds"], first["endReason"]) == (
        "noise", ["rain"], "stop")
    assert first["events"][-1]["timestamp"] == first["endedAt"]
    assert 0 <= first["durationSeconds"] <= (first["events"][1]["timestamp"]
                                             - first["startedAt"]) / 1000
    assert uuid.UUID(first["id"]).version == 4

    # A second sound closes the resumed session and opens one with both.
    button(running.page, "Fire").click()
    first_two = wait_until(lambda: stored_sessions(app)[:2] if len(stored_sessions(app)) >= 2
                           else None, timeout=30, what="the resumed session in the history")
    second = first_two[1]
    assert [e["type"] for e in second["events"]] == ["start", "stop"]
    assert second["startedAt"] == first["endedAt"]
    assert second["activeSounds"] == ["rain"] and second["endReason"] == "stop"

    running.driver.close()
    running.driver = None
    app.stop()
    again = launch(page=True, prepare=copy_of(app.data_dir))
    open_listening_tab(again)
    cards = wait_until(lambda: again.page.execute(CARDS, LISTENING_PANEL) or None, timeout=30,
                       what="the Listening tab's cards")
    # Newest first: the two kept sessions are the oldest cards of the day.
    assert cards[-2:] == [
        {"title": "Nature", "end": "stop", "chips": ["Rain"], "pauses": 0},
        {"title": "Nature", "end": "stop", "chips": ["Rain"], "pauses": 1},
    ]


def test_a_song_that_ends_and_the_next_of_its_set_are_one_listening_session(
        lofi, launch, recording, capture):
    short_seconds = lofi_server.SONGS["short"][1]
    running = start_lofi(lofi, launch, [lofi_server.lofi_set("ends", "Short Set", "short", "two")])
    page, app = running.page, running.app
    wait_tone(recording, "short")
    wait_view(page, "Short Set", "Track 2/2")
    wait_tone(recording, "two")
    wait_until(lambda: media(page)["time"] >= 2, what="the second song to play for 2 s")
    button(page, "Pause").click()
    wait_label(page, "Play")
    # Playing again closes the paused session in the history.
    button(page, "Play").click()

    [kept] = wait_until(lambda: stored_sessions(app) or None, timeout=30,
                        what="the closed lo-fi session in playtime-history.json")
    assert (kept["audioMode"], kept["lofiTrack"], kept["endReason"]) == (
        "lofi", "Short Set", "stop")
    assert [e["type"] for e in kept["events"]] == ["start", "pause", "stop"]
    # Both songs: all of the first and 2 s of the second.
    assert kept["durationSeconds"] >= short_seconds + 2 - 1

    [ended] = capture.wait_for_event("playback_ended")
    ended = ended["properties"]
    assert (ended["end_reason"], ended["segment_count"]) == ("paused", 1)
    assert ended["qualified_session_seconds"] >= short_seconds + 2 - 0.5
    started = [e["properties"] for e in capture.named("playback_started")
               if e["properties"]["playback_session_id"] == ended["playback_session_id"]]
    assert [s["trigger_source"] for s in started] == ["ui"]
    assert len(stored_sessions(app)) == 1


def test_a_mix_playing_as_the_app_quits_is_in_the_history_after_the_next_start(
        launch, recording):
    running = launch(page=True)
    app = running.app
    start_mix(running, recording, "Stream")
    running.tray.activate(running.tray.items()[-1])
    assert app.wait_exit() == 0

    again = launch(page=True, prepare=copy_of(app.data_dir))
    wait_shown(again.page, BAR)
    [kept] = wait_until(lambda: stored_sessions(again.app) or None, timeout=30,
                        what="the session closed at quit in playtime-history.json")
    assert (kept["audioMode"], kept["activeSounds"], kept["endReason"]) == (
        "noise", ["stream"], "page_close")
    assert [e["type"] for e in kept["events"]] == ["start", "stop"]
    open_listening_tab(again)
    wait_until(lambda: again.page.execute(CARDS, LISTENING_PANEL)
               == [{"title": "Nature", "end": "page_close", "chips": ["Stream"], "pauses": 0}],
               timeout=30, what="the session's card in the Listening tab")
    # Filed once: the next start finds nothing more to add.
    assert len(stored_sessions(again.app)) == 1


def week_of_listening(now):
    """Two to five sessions a day over the last seven days, as the app stores them."""
    rng = random.Random(3)
    records = []
    for days_ago in range(6, -1, -1):
        day = (now - timedelta(days=days_ago)).replace(hour=0, minute=0, second=0,
                                                       microsecond=0)
        latest = now if days_ago == 0 else day + timedelta(hours=23)
        sessions = []
        for _ in range(rng.randint(2, 5)):
            start = day + timedelta(minutes=rng.randint(7 * 60, 23 * 60))
            if start >= latest:
                start = day + (latest - day) * rng.random()
            started = int(start.timestamp() * 1000)
            duration = rng.randint(120, 4800)
            pauses = rng.choice([0, 0, 1, 2])
            ended = started + (duration + 90 * pauses) * 1000
            events = [{"type": "start", "timestamp": started}]
            events += [{"type": "pause", "timestamp": started + 1000 * duration // 2}] * pauses
            events.append({"type": "stop", "timestamp": ended})
            lofi = rng.random() < 0.35
            session = {"id": str(uuid.UUID(int=rng.getrandbits(128), version=4)),
                       "startedAt": started, "endedAt": ended, "durationSeconds": duration,
                       "audioMode": "lofi" if lofi else "noise",
                       "activeSounds": [] if lofi else rng.sample(SOUNDS, rng.randint(1, 3))}
            if lofi:
                session["lofiTrack"] = rng.choice(["Rainy Afternoon", "Night Drive"])
            session["events"] = events
            session["endReason"] = rng.choice(["stop", "stop", "page_close"])
            sessions.append(session)
        sessions.sort(key=lambda s: s["endedAt"])
        records.append({"date": day.date().isoformat(),
                        "totalSeconds": sum(s["durationSeconds"] for s in sessions),
                        "sessions": sessions})
    return records


def test_screenshot_of_the_listening_tab_with_a_week_of_listening(launch, tmp_path):
    records = week_of_listening(datetime.now())

    def seed(app):
        app.data_dir.mkdir(parents=True, exist_ok=True)
        (app.data_dir / "playtime-history.json").write_text(json.dumps({"records": records}))

    running = launch(page=True, prepare=seed)
    open_listening_tab(running)
    page = running.page
    total = sum(r["totalSeconds"] for r in records)
    h, rest = divmod(total, 3600)
    wait_until(lambda: f"{h}h {rest // 60}m {rest % 60}s" in page.execute(
        "return document.querySelector(arguments[0]).textContent", LISTENING_PANEL),
        timeout=30, what="the all-time total in the Listening tab")
    window = xwin.find_one(pid=running.app.pid, title="Murmel", viewable=True)
    # A pointer left over the chart would show a cell's tooltip in the captures.
    box = window.geometry()
    below = (str(box.x + box.width // 2), str(box.y + box.height + 40))
    subprocess.run(["xdotool", "mousemove", *below], check=True, capture_output=True, timeout=20)
    for name, position in (("top", 0), ("cards", 420)):
        page.execute(f"document.querySelector('{HISTORY} [role=tabpanel]').scrollTop = "
                     f"{position}")
        path = tmp_path / f"listening-{name}.png"
        painted_capture(page, window, path)
        print(f"listening tab ({name}): {path}")


def test_a_stored_history_the_app_cannot_read_is_left_as_it_was(launch, recording):
    content = b'{"records": [{"date": "2024-01-05", "totalSeconds": 60, "sessions": ['

    def seed(app):
        app.data_dir.mkdir(parents=True, exist_ok=True)
        (app.data_dir / "playtime-history.json").write_bytes(content)

    running = launch(page=True, prepare=seed)
    app = running.app
    start_mix(running, recording, "Rain")
    button(running.page, "Mute All").click()
    button(running.page, "Mute All").click()

    # What this launch closes waits beside the history for a launch that can read it.
    def pending():
        try:
            return json.loads((app.data_dir / "playtime-history-pending.json").read_text())[
                "records"][0]["sessions"]
        except (OSError, ValueError, KeyError, IndexError):
            return None

    [kept] = wait_until(pending, timeout=30, what="the closed session in the pending history")
    assert kept["activeSounds"] == ["rain"] and kept["endReason"] == "stop"
    stored = app.data_dir / "playtime-history.json"
    assert not stored.exists() or stored.read_bytes() == content
    assert any(p.read_bytes() == content for p in app.data_dir.iterdir()
               if p.name.startswith("playtime-history.json")), "the unreadable file is gone"
    wait_until(lambda: "Failed to load listening history:" in app.log_file.read_text(
        errors="replace"), timeout=30, what="the failed read in the log file")
