"""Sessions appended to a long focus history, and day records to a long listening history,
while the app is killed over and over, some kills during the fold of the journal into the file:
every answered session is there after the next launch, none twice."""

import datetime
import json
import os
import random
import shutil
import signal
import time
import uuid

from harness.wait import wait_until

STORE = "timer-sessions.json"
SEEDED = 10_000
# The store folds its journal into the file after this many records.
FOLD_EVERY = 64

# Appends numbered sessions one after the other from `first` on, as the page does, and counts
# the answered ones in window.answeredAppends.
APPEND_FOREVER = """
const [first, template] = arguments;
const bridge = window.__DESKVIEW__;
window.answeredAppends = 0;
(async () => {
  for (let n = first; ; n++) {
    const record = { ...template, id: `appended-${n}` };
    await bridge.invoke('store|append', { name: 'timer-sessions.json', key: 'sessions', record });
    window.answeredAppends = n - first + 1;
  }
})();
"""

STORED_IDS = """
const done = arguments[arguments.length - 1];
window.__DESKVIEW__.invoke('store|get', { name: 'timer-sessions.json', key: 'sessions' })
  .then((list) => done(list.map((s) => s.id)), (error) => done({ error: String(error) }));
"""


def seeded_sessions():
    rng = random.Random(22)
    now = 1_766_000_000_000
    sessions = []
    for n in range(SEEDED):
        started = now - n * 3_600_000
        sessions.append({"mode": "timer", "targetSeconds": 1500, "actualSeconds": 1500,
                         "completed": True, "startedAt": started, "endedAt": started + 1_500_000,
                         "activeSounds": rng.sample(["rain", "fire", "waves"], 2),
                         "id": str(uuid.UUID(int=rng.getrandbits(128), version=4))})
    return sessions


def stored_ids(running):
    ids = running.page.session.execute_async(STORED_IDS, timeout=60)
    assert not isinstance(ids, dict), ids
    return ids


def test_kills_while_sessions_are_appended_and_folded_lose_and_double_nothing(launch):
    rng = random.Random()
    seed = rng.randrange(1 << 30)
    rng.seed(seed)
    seeded = seeded_sessions()
    seeded_ids = [s["id"] for s in seeded]
    template = {k: v for k, v in seeded[0].items() if k != "id"}
    data = None
    appended = 0

    for round_ in range(4):
        def prepare(app, data=data):
            if data is None:
                app.data_dir.mkdir(parents=True, exist_ok=True)
                (app.data_dir / STORE).write_text(json.dumps({"sessions": seeded}))
            else:
                shutil.copytree(data, app.data_dir)

        running = launch(page=True, prepare=prepare)
        data = running.app.data_dir
        ids = stored_ids(running)
        expected = [f"appended-{n}" for n in reversed(range(len(ids) - SEEDED))] + seeded_ids
        assert ids == expected, f"round {round_} (seed {seed}): {len(ids)} sessions"
        assert len(ids) - SEEDED >= appended, f"round {round_} (seed {seed}): answered ones lost"

        first = len(ids) - SEEDED
        running.page.execute(APPEND_FOREVER, first, template)
        # Past a fold, and then a moment that may fall into the next one.
        target = FOLD_EVERY - first % FOLD_EVERY + rng.randrange(FOLD_EVERY)
        wait_until(lambda: running.page.execute("return window.answeredAppends") >= target,
                   timeout=60, what=f"{target} answered appends")
        time.sleep(rng.uniform(0, 0.2))
        answered = running.page.execute("return window.answeredAppends")
        running.driver.close()
        running.driver = None
        os.killpg(running.app.process.pid, signal.SIGKILL)
        running.app.process.wait(timeout=30)
        appended = first + answered

    running = launch(page=True, prepare=lambda app: shutil.copytree(data, app.data_dir))
    ids = stored_ids(running)
    assert len(ids) - SEEDED >= appended, f"seed {seed}: answered ones lost"
    assert ids == [f"appended-{n}" for n in reversed(range(len(ids) - SEEDED))] + seeded_ids


# --- listening ---------------------------------------------------------------------------------

LISTENING_STORE = "playtime-history.json"
SEEDED_DAYS = 1_430  # about 10,000 sessions at 7 a day
SESSIONS_PER_DAY = 7
# Appended sessions are filed this many to a day, so a day is appended again and again.
APPENDED_PER_DAY = 4
FIRST_DAY = datetime.date(2021, 1, 1)

# Files numbered sessions from `first` on into day records as the page does, each day record
# appended whole by its date, new days at the end; `day` is the last appended day when it may
# take more. Counts the answered appends in window.answeredAppends.
APPEND_DAYS_FOREVER = """
const [first, day, template, firstDate, perDay] = arguments;
const bridge = window.__DESKVIEW__;
const dateOf = (n) => {
  const date = new Date(firstDate);
  date.setUTCDate(date.getUTCDate() + Math.floor(n / perDay));
  return date.toISOString().slice(0, 10);
};
window.answeredAppends = 0;
(async () => {
  let record = day;
  for (let n = first; ; n++) {
    if (!record || record.date !== dateOf(n)) {
      record = { date: dateOf(n), totalSeconds: 0, sessions: [] };
    }
    const session = { ...template, id: `appended-${n}` };
    record = { ...record, totalSeconds: record.totalSeconds + session.durationSeconds,
               sessions: [...record.sessions, session] };
    await bridge.invoke('store|append', { name: 'playtime-history.json', key: 'records',
                                          record, match: 'date', at: 'end' });
    window.answeredAppends = n - first + 1;
  }
})();
"""

STORED_DAYS = """
const done = arguments[arguments.length - 1];
window.__DESKVIEW__.invoke('store|get', { name: 'playtime-history.json', key: 'records' })
  .then((days) => done(days.map((d) => [d.date, d.sessions.map((s) => s.id)])),
        (error) => done({ error: String(error) }));
"""

LAST_DAY = """
const done = arguments[arguments.length - 1];
window.__DESKVIEW__.invoke('store|get', { name: 'playtime-history.json', key: 'records' })
  .then((days) => done(days[days.length - 1]), (error) => done({ error: String(error) }));
"""


def seeded_days():
    rng = random.Random(23)
    days = []
    for n in range(SEEDED_DAYS):
        date = FIRST_DAY + datetime.timedelta(days=n)
        midnight = int(datetime.datetime(date.year, date.month, date.day,
                                         tzinfo=datetime.timezone.utc).timestamp() * 1000)
        sessions = []
        for k in range(SESSIONS_PER_DAY):
            started = midnight + k * 3_600_000
            sessions.append({"id": str(uuid.UUID(int=rng.getrandbits(128), version=4)),
                             "startedAt": started, "endedAt": started + 600_000,
                             "durationSeconds": 600, "audioMode": "noise",
                             "activeSounds": rng.sample(["rain", "fire", "waves"], 2),
                             "events": [{"type": "start", "timestamp": started},
                                        {"type": "stop", "timestamp": started + 600_000}],
                             "endReason": "stop"})
        days.append({"date": date.isoformat(), "totalSeconds": 600 * SESSIONS_PER_DAY,
                     "sessions": sessions})
    return days


def appended_days(count):
    """The day records that `count` appended sessions were filed into, as [date, ids]."""
    first = FIRST_DAY + datetime.timedelta(days=SEEDED_DAYS)
    days = []
    for n in range(count):
        date = (first + datetime.timedelta(days=n // APPENDED_PER_DAY)).isoformat()
        if not days or days[-1][0] != date:
            days.append([date, []])
        days[-1][1].append(f"appended-{n}")
    return days


def stored_days(running):
    days = running.page.session.execute_async(STORED_DAYS, timeout=60)
    assert not isinstance(days, dict), days
    return days


def test_kills_while_listening_days_are_appended_and_folded_lose_and_double_nothing(launch):
    rng = random.Random()
    seed = rng.randrange(1 << 30)
    rng.seed(seed)
    seeded = seeded_days()
    seeded_summary = [[d["date"], [s["id"] for s in d["sessions"]]] for d in seeded]
    template = {k: v for k, v in seeded[0]["sessions"][0].items() if k != "id"}
    first_date = (FIRST_DAY + datetime.timedelta(days=SEEDED_DAYS)).isoformat()
    data = None
    appended = 0

    for round_ in range(4):
        def prepare(app, data=data):
            if data is None:
                app.data_dir.mkdir(parents=True, exist_ok=True)
                (app.data_dir / LISTENING_STORE).write_text(json.dumps({"records": seeded}))
            else:
                shutil.copytree(data, app.data_dir)

        running = launch(page=True, prepare=prepare)
        data = running.app.data_dir
        days = stored_days(running)
        assert days[:SEEDED_DAYS] == seeded_summary, f"round {round_} (seed {seed})"
        first = sum(len(ids) for _, ids in days[SEEDED_DAYS:])
        assert days[SEEDED_DAYS:] == appended_days(first), f"round {round_} (seed {seed})"
        assert first >= appended, f"round {round_} (seed {seed}): answered ones lost"

        # The last day goes on taking sessions where it has room, from the record as stored.
        last = None
        if first % APPENDED_PER_DAY:
            last = running.page.session.execute_async(LAST_DAY, timeout=60)
        running.page.execute(APPEND_DAYS_FOREVER, first, last, template, first_date,
                             APPENDED_PER_DAY)
        # Past a fold, and then a moment that may fall into the next one.
        target = FOLD_EVERY - first % FOLD_EVERY + rng.randrange(FOLD_EVERY)
        wait_until(lambda: running.page.execute("return window.answeredAppends") >= target,
                   timeout=60, what=f"{target} answered appends")
        time.sleep(rng.uniform(0, 0.2))
        answered = running.page.execute("return window.answeredAppends")
        running.driver.close()
        running.driver = None
        os.killpg(running.app.process.pid, signal.SIGKILL)
        running.app.process.wait(timeout=30)
        appended = first + answered

    running = launch(page=True, prepare=lambda app: shutil.copytree(data, app.data_dir))
    days = stored_days(running)
    assert days[:SEEDED_DAYS] == seeded_summary, f"seed {seed}"
    count = sum(len(ids) for _, ids in days[SEEDED_DAYS:])
    assert count >= appended, f"seed {seed}: answered ones lost"
    assert days[SEEDED_DAYS:] == appended_days(count), f"seed {seed}"
