"""Sessions appended to a long focus history while the app is killed over and over, some kills
during the fold of the journal into the file: every answered session is there after the next
launch, none twice."""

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
