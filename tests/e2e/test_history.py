"""The focus history in the real app: stored timer sessions shown in the History section that
the tray's Focus History item opens, and a stored file the app cannot read left as it was."""

import json
import random
import re
import shutil
import subprocess
import uuid
from datetime import datetime, timedelta

import pytest

from harness import xwin
from harness.wait import wait_equal, wait_until
from test_player import painted_capture

HISTORY = 'section[aria-label="Focus History"]'
SOUNDS = ["rain", "fire", "forest", "cafe", "keyboard", "waves", "stream", "white-noise"]
TASKS = ["Write the quarterly report", "Review pull requests", "Read chapter 4",
         "Plan the week and answer the backlog of mail that piled up since Monday", None]


def week_of_sessions(now, days=7, skipped=()):
    """About three sessions a day over the last `days` days but the `skipped` ones (days ago),
    newest first, as the app stores them. Today's start before `now`."""
    rng = random.Random(7)
    sessions = []
    for days_ago in range(days):
        if days_ago in skipped:
            continue
        day = (now - timedelta(days=days_ago)).replace(hour=0, minute=0, second=0,
                                                       microsecond=0)
        latest = now if days_ago == 0 else day + timedelta(hours=23)
        for _ in range(rng.randint(2, 4)):
            start = day + timedelta(minutes=rng.randint(7 * 60, 22 * 60))
            if start >= latest:
                start = day + (latest - day) * rng.random()
            timer = rng.random() < 0.75
            target = rng.choice([1500, 2700, 3000]) if timer else 0
            completed = timer and rng.random() < 0.8
            actual = target if completed else rng.randint(120, 5400)
            started_at = int(start.timestamp() * 1000)
            session = {"mode": "timer" if timer else "stopwatch", "targetSeconds": target,
                       "actualSeconds": actual, "completed": completed,
                       "startedAt": started_at, "endedAt": started_at + actual * 1000,
                       "activeSounds": rng.sample(SOUNDS, rng.randint(0, 3))}
            task = rng.choice(TASKS)
            if task:
                session["taskDescription"] = task
            session["id"] = str(uuid.UUID(int=rng.getrandbits(128), version=4))
            sessions.append(session)
    return sorted(sessions, key=lambda s: s["startedAt"], reverse=True)


def long_duration(seconds, units=("h", "m", "s")):
    h, rest = divmod(seconds, 3600)
    m, s = divmod(rest, 60)
    hu, mu, su = units
    return f"{h}{hu} {m}{mu} {s}{su}" if h else f"{m}{mu} {s}{su}" if m else f"{s}{su}"


def local_date(ms):
    return datetime.fromtimestamp(ms / 1000).date()


def week_start(day):
    """The Sunday that begins the local week of a date."""
    return day - timedelta(days=(day.weekday() + 1) % 7)


def streaks(sessions, today):
    """The current and the longest run of local days with a completed countdown or a stopwatch
    run of ten minutes or more; today without one yet does not end the current run."""
    days = {local_date(s["startedAt"]) for s in sessions
            if (s["completed"] if s["mode"] == "timer" else s["actualSeconds"] >= 600)}
    longest = max((next(n for n in range(len(days) + 1) if day - timedelta(days=n) not in days)
                   for day in days), default=0)
    day = today if today in days else today - timedelta(days=1)
    current = 0
    while day - timedelta(days=current) in days:
        current += 1
    return current, longest


def seeding(content):
    def seed(app):
        app.data_dir.mkdir(parents=True, exist_ok=True)
        (app.data_dir / "timer-sessions.json").write_bytes(content)

    return seed


def open_history_from_tray(running, label="Focus History"):
    running.tray.wait_for_label(label, timeout=60)
    running.tray.click(label)
    view = f'section[aria-label="{label}"]'
    wait_until(lambda: running.page.execute("return !!document.querySelector(arguments[0])",
                                            view),
               timeout=30, what="the Focus History view")


# Scrolls the history's panel to its end; returns the number of cards drawn.
SCROLL_TO_END = """
const panel = document.querySelector(arguments[0] + ' [role=tabpanel]');
panel.scrollTop = panel.scrollHeight;
return panel.querySelectorAll('li').length;
"""


def texts(page, selector):
    return page.execute(
        "return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)", selector)


def test_a_stored_week_shows_in_the_history_opened_from_the_tray(launch, tmp_path):
    now = datetime.now()
    sessions = week_of_sessions(now)
    running = launch(page=True, prepare=seeding(json.dumps({"sessions": sessions}).encode()))
    page = running.page
    open_history_from_tray(running)

    today = sum(s["actualSeconds"] for s in sessions if local_date(s["startedAt"]) == now.date())
    # The list and the chart show this week's sessions (Sunday to Saturday).
    this_week = [s for s in sessions if local_date(s["startedAt"]) >= week_start(now.date())]
    week = sum(s["actualSeconds"] for s in this_week)
    total = sum(s["actualSeconds"] for s in sessions)
    current, longest = streaks(sessions, now.date())
    day_count = lambda n: f"{n} day" if n == 1 else f"{n} days"  # noqa: E731
    wait_until(lambda: texts(page, f'{HISTORY} [role="group"]')
               == [f"Today{long_duration(today)}", f"This Week{long_duration(week)}",
                   f"Total Focus Sessions{long_duration(total)}",
                   f"Streak{day_count(current)}Longest: {day_count(longest)}"],
               timeout=30, what="the statistic tiles of the stored sessions")

    # Cards beyond the first few are drawn as the list scrolls to its end.
    wait_until(lambda: page.execute(SCROLL_TO_END, HISTORY) == len(this_week),
               timeout=30, what=f"{len(this_week)} session cards after scrolling")
    days = sorted({local_date(s["startedAt"]) for s in this_week}, reverse=True)
    headings = texts(page, f"{HISTORY} h3")
    assert len(headings) == len(days)
    assert headings[0] == f"Today({sum(local_date(s['startedAt']) == days[0] for s in sessions)})"
    if len(days) > 1 and days[1] == now.date() - timedelta(days=1):
        assert headings[1].startswith("Yesterday(")

    # The All row counts this week's sessions by their starting hour.
    counted = page.execute(
        "const row = [...document.querySelectorAll(arguments[0] + ' tr')].at(-1);"
        "return [...row.querySelectorAll('td[title]')]"
        ".map((cell) => Number(cell.title.split(' - ')[1].split(' ')[0]))"
        ".reduce((a, b) => a + b, 0)", HISTORY)
    assert counted == len(this_week)

    window = xwin.find_one(pid=running.app.pid, title="Murmel", viewable=True)
    for name, position in (("top", 0), ("cards", 480)):
        page.execute(f"document.querySelector(arguments[0] + ' [role=tabpanel]').scrollTop = "
                     f"{position}", HISTORY)
        path = tmp_path / f"history-{name}.png"
        painted_capture(page, window, path)
        print(f"history view ({name}): {path}")


@pytest.mark.parametrize("content", [
    b'{"sessions": [{"mode": "timer", "targetSeconds": 1500, ',
    b'{\n  "sessions": {"mode": "timer"}\n}\n',
], ids=["corrupt", "not-a-list"])
def test_a_stored_list_the_app_cannot_read_is_left_as_it_was(launch, content):
    running = launch(page=True, prepare=seeding(content))
    open_history_from_tray(running)
    wait_until(lambda: "No focus sessions yet" in texts(running.page, f"{HISTORY} p"),
               timeout=30, what="the empty history")
    # The store keeps a file that does not parse aside under a new name, never rewriting it.
    data = running.app.data_dir
    kept = [p.name for p in data.iterdir()
            if p.name.startswith("timer-sessions.json") and p.read_bytes() == content]
    assert kept, f"{content!r} is gone from {sorted(p.name for p in data.iterdir())}"
    stored = data / "timer-sessions.json"
    assert not stored.exists() or stored.read_bytes() == content


def stored_list(path):
    """The `sessions` list of a store file, None while it is missing or unreadable."""
    try:
        return json.loads(path.read_text())["sessions"]
    except (OSError, ValueError, KeyError, TypeError):
        return None


def card_titles(page):
    """Each session card's title and length, in the order drawn."""
    return page.execute(
        "return [...document.querySelectorAll(arguments[0] + ' li')]"
        ".map((card) => [...card.querySelectorAll('span')].slice(0, 2)"
        ".map((span) => span.textContent))", HISTORY)


def test_a_session_recorded_while_the_list_is_unreadable_joins_it_once_it_can_be_read(launch):
    # Which unreadable lists count as such is the test above; this one runs a real countdown.
    content = b'{"sessions": [{"mode": "timer", "targetSeconds": 1500, '
    # test_timer imports this module, so its helpers are imported once both are loaded.
    from test_timer import shown_time, start_one_minute_countdown

    running = launch(page=True, prepare=seeding(content))
    page = running.page
    data = running.app.data_dir
    stored = data / "timer-sessions.json"
    pending = data / "timer-sessions-pending.json"
    running.tray.wait_for_label("Focus History", timeout=60)
    # The shell's log file keeps the reason after the page is gone.
    wait_until(lambda: "Failed to load timer sessions:" in running.app.log_file.read_text(
        errors="replace"), timeout=30, what="the failed read in the log file")

    start_one_minute_countdown(page)
    wait_until(lambda: shown_time(page) == "00:00", timeout=150, what="the countdown at 00:00")

    [recorded] = wait_until(lambda: stored_list(pending), timeout=30,
                            what="the run in timer-sessions-pending.json")
    assert (recorded["mode"], recorded["targetSeconds"], recorded["completed"]) == (
        "timer", 60, True)
    open_history_from_tray(running)
    wait_equal(lambda: card_titles(page), [["Focus (01:00)", "01:00"]],
               what="the pending run's card")
    # The list that could not be read is as it was: kept aside when it does not parse.
    assert not stored.exists() or stored.read_bytes() == content
    kept = [p.name for p in data.iterdir()
            if p.name.startswith("timer-sessions.json") and p.read_bytes() == content]
    assert kept, f"{content!r} is gone from {sorted(p.name for p in data.iterdir())}"

    running.driver.close()
    running.driver = None
    running.app.stop()

    earlier = {"mode": "stopwatch", "targetSeconds": 0, "actualSeconds": 600,
               "completed": False, "startedAt": recorded["startedAt"] - 7_200_000,
               "endedAt": recorded["startedAt"] - 6_600_000, "activeSounds": [],
               "id": "0b6f3c1e-52a4-4c39-9a57-6d1f0f3f2a10"}

    def readable_again(app):
        shutil.copytree(data, app.data_dir)
        (app.data_dir / "timer-sessions.json").write_text(json.dumps({"sessions": [earlier]}))

    again = launch(page=True, prepare=readable_again)
    stored = again.app.data_dir / "timer-sessions.json"
    pending = again.app.data_dir / "timer-sessions-pending.json"
    # The pending run goes in front of the list, and the pending file is emptied.
    wait_equal(lambda: [s.get("id") for s in stored_list(stored) or []],
               [recorded["id"], earlier["id"]], what="the merged list in timer-sessions.json")
    assert stored_list(stored)[0] == recorded
    wait_equal(lambda: stored_list(pending), [], what="the emptied pending file")
    open_history_from_tray(again)
    wait_equal(lambda: card_titles(again.page),
               [["Focus (01:00)", "01:00"], ["Stopwatch", "10:00"]],
               what="both runs in the Focus History view")


PAGING_TEXTS = {
    "en": {"view": "Focus History", "previous": "Previous week", "this_week": "This Week",
           "units": ("h", "m", "s"),
           "day": lambda n: f"{n} day" if n == 1 else f"{n} days", "longest": "Longest: {}"},
    "ko": {"view": "집중 기록", "previous": "이전 주", "this_week": "이번 주",
           "units": ("시간", "분", "초"), "day": lambda n: f"{n}일", "longest": "최장 {}"},
}

# What the week's controls, tiles and day list show: the pager's dates, whether each of its
# buttons (previous, next, this week) can be pressed, the tiles' labels and texts, the days.
WEEK_SHOWN = """
const view = document.querySelector(arguments[0]);
const dates = view.querySelector('[aria-live]');
if (!dates) return null;
return {
  dates: dates.textContent,
  enabled: [...dates.parentElement.querySelectorAll('button')].map((b) => !b.disabled),
  tiles: [...view.querySelectorAll('[role=group]')]
    .map((g) => [g.getAttribute('aria-label'), g.textContent]),
  days: [...view.querySelectorAll('h3')].map((h) => h.textContent),
};
"""


def day_counts(headings):
    """The number of sessions each day heading gives, as in "Mon, Jan 8(3)"."""
    return [int(re.search(r"\((\d+)\)$", heading).group(1)) for heading in headings]


@pytest.mark.parametrize("lang", ["en_US.UTF-8", "ko_KR.UTF-8"])
def test_the_history_pages_back_by_week_beside_the_streak(launch, tmp_path, lang):
    words = PAGING_TEXTS[lang[:2]]
    now = datetime.now()
    # Three weeks of days with one left out: a streak up to today and a longer one before.
    sessions = week_of_sessions(now, days=20, skipped={5})
    running = launch(page=True, lang=lang,
                     prepare=seeding(json.dumps({"sessions": sessions}).encode()))
    page = running.page
    open_history_from_tray(running, words["view"])
    view = f'section[aria-label="{words["view"]}"]'

    def shown():
        return page.execute(WEEK_SHOWN, view)

    def shown_once(holds, what):
        """What the week shows once `holds` is true of it."""
        def probe():
            seen = shown()
            return seen if seen and holds(seen) else None
        return wait_until(probe, timeout=30, what=what)

    def all_days(counts):
        """The day headings once every card of the week is drawn (they come as the list
        scrolls), with the list scrolled back to its top."""
        wait_until(lambda: page.execute(SCROLL_TO_END, view) == sum(counts), timeout=30,
                   what=f"{sum(counts)} session cards after scrolling")
        page.execute("document.querySelector(arguments[0] + ' [role=tabpanel]').scrollTop = 0",
                     view)
        return shown()["days"]

    def week_of(first):
        days = [s for s in sessions if first <= local_date(s["startedAt"]) < first + timedelta(7)]
        counts = {}
        for s in days:
            counts[local_date(s["startedAt"])] = counts.get(local_date(s["startedAt"]), 0) + 1
        return sum(s["actualSeconds"] for s in days), [counts[d] for d in sorted(counts)[::-1]]

    this_sunday = week_start(now.date())
    seconds, counts = week_of(this_sunday)
    current, longest = streaks(sessions, now.date())
    streak = words["day"](current) + words["longest"].format(words["day"](longest))
    this_week_tile = [words["this_week"],
                      words["this_week"] + long_duration(seconds, words["units"])]
    state = shown_once(lambda seen: seen["tiles"][1] == this_week_tile, "this week's tile")
    assert state["enabled"] == [True, False, False]
    assert state["tiles"][3][1].endswith(streak), state["tiles"][3]
    assert day_counts(all_days(counts)) == counts
    window = xwin.find_one(pid=running.app.pid, title="Murmel", viewable=True)
    box = window.geometry()
    below = (str(box.x + box.width // 2), str(box.y + box.height + 40))

    def capture(name, scrolled=0):
        # A pointer left over the chart or a button would show its tooltip in the capture.
        subprocess.run(["xdotool", "mousemove", *below], check=True, capture_output=True,
                       timeout=20)
        page.execute(f"document.querySelector(arguments[0] + ' [role=tabpanel]').scrollTop = "
                     f"{scrolled}", view)
        path = tmp_path / f"history-{name}-{lang[:2]}.png"
        painted_capture(page, window, path)
        print(f"{name}: {path}")

    this_week_dates = state["dates"]
    capture("this-week")

    # Back a week at a time to the oldest session's week: each shows its own time and days.
    oldest = min(local_date(s["startedAt"]) for s in sessions)
    weeks = (this_sunday - week_start(oldest)).days // 7
    for back in range(1, weeks + 1):
        page.session.find(f'{view} button[aria-label="{words["previous"]}"]').click()
        seconds, counts = week_of(this_sunday - timedelta(weeks=back))
        before = state["dates"]
        state = shown_once(lambda seen: seen["dates"] not in (this_week_dates, before),
                           f"the week {back} back")
        assert state["tiles"][1] == [state["dates"],
                                     state["dates"] + long_duration(seconds, words["units"])]
        assert day_counts(all_days(counts)) == counts
        assert state["enabled"] == [back < weeks, True, True]
        if back == 1:
            capture("last-week")
            capture("last-week-days", scrolled=480)

    page.execute("[...document.querySelectorAll(arguments[0] + ' button')]"
                 ".find((b) => b.textContent === arguments[1]).click()", view, words["this_week"])
    state = shown_once(lambda seen: seen["dates"] == this_week_dates, "this week again")
    assert state["enabled"] == [True, False, False]
    assert state["tiles"][1] == this_week_tile
