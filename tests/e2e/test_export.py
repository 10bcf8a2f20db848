"""The history out of the app: `murmel export` with no Murmel running and handed to a running
one (and over the bus as gapplication sends it), and Export… in the Focus history, which asks
where with GTK's save chooser. The CSV is read back with Python's csv module."""

import csv
import json
import subprocess
from datetime import datetime

from harness import xwin
from harness.app import App
from harness.wait import wait_until
from test_history import HISTORY, open_history_from_tray
from test_remote import finished

FOCUS_COLUMNS = ["id", "started_at", "ended_at", "mode", "target_seconds", "actual_seconds",
                 "completed", "sounds", "preset", "task"]
LISTENING_COLUMNS = ["id", "started_at", "ended_at", "duration_seconds", "mode", "sounds",
                     "lofi_track", "end_reason"]
TRICKY_PRESET = 'Deep, "quiet" work'
TRICKY_TASK = 'Write the report,\nthen "ship" it — café'
OWN_SOUND = "custom-0123456789ab"
REMOVED_SOUND = "custom-aaaaaaaaaaaa"
START = 1_767_513_600_000  # 4 January 2026, 08:00 UTC


def focus_session(n, **fields):
    started = START + n * 3_600_000
    return {"mode": "timer", "targetSeconds": 1500, "actualSeconds": 1500, "completed": True,
            "startedAt": started, "endedAt": started + 1_500_000, "activeSounds": ["rain"],
            "id": f"focus-{n}", **fields}


def listening_session(n):
    started = START + n * 600_000
    return {"id": f"heard-{n}", "startedAt": started, "endedAt": started + 300_000,
            "durationSeconds": 300, "audioMode": "noise", "activeSounds": ["fire", OWN_SOUND],
            "events": [{"type": "start", "timestamp": started}], "endReason": "stop"}


TRICKY = focus_session(2, preset=TRICKY_PRESET, taskDescription=TRICKY_TASK,
                       activeSounds=["glass-fruit", OWN_SOUND, REMOVED_SOUND])
# The page's last append, still in the store's journal: the next save folds it in.
JOURNALLED = focus_session(3)


def seed(app):
    app.data_dir.mkdir(parents=True, exist_ok=True)
    (app.data_dir / "timer-sessions.json").write_text(json.dumps(
        {"sessions": [TRICKY, focus_session(1), focus_session(0)]}))
    (app.data_dir / ".timer-sessions.json..journal").write_text(
        json.dumps({"key": "sessions", "record": JOURNALLED}) + "\n")
    (app.data_dir / "playtime-history.json").write_text(json.dumps({"records": [
        {"date": "2026-01-04", "totalSeconds": 600,
         "sessions": [listening_session(0), listening_session(1)]},
        {"date": "2026-01-05", "totalSeconds": 300, "sessions": [listening_session(200)]}]}))
    (app.data_dir / "sounds.json").write_text(json.dumps({
        "version": 1, "sounds": [{"id": OWN_SOUND, "name": "Tin, roof"}],
        "removed": {REMOVED_SOUND: "Old kettle"}}))


def local_iso(ms):
    return datetime.fromtimestamp(ms / 1000).astimezone().isoformat(timespec="seconds")


def murmel_export(app, cwd, *arguments):
    done = subprocess.run([str(app.binary), "export", *arguments], env=app.environment(),
                          cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=90)
    return done.returncode, done.stderr.strip()


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as file:
        return list(csv.reader(file, strict=True))


def check_focus_csv(path):
    raw = path.read_bytes()
    assert raw.count(b"\r\n") == 5, raw  # four sessions and the header, each line CRLF
    rows = read_csv(path)
    assert rows[0] == FOCUS_COLUMNS
    assert [row[0] for row in rows[1:]] == ["focus-0", "focus-1", "focus-2", "focus-3"]
    tricky = dict(zip(FOCUS_COLUMNS, rows[3]))
    assert tricky == {
        "id": "focus-2", "started_at": local_iso(TRICKY["startedAt"]),
        "ended_at": local_iso(TRICKY["endedAt"]), "mode": "timer", "target_seconds": "1500",
        "actual_seconds": "1500", "completed": "true",
        "sounds": "Glass Fruit; Tin, roof; Old kettle", "preset": TRICKY_PRESET,
        "task": TRICKY_TASK}


def test_murmel_export_with_none_running_writes_the_stored_history(session, tmp_path):
    app = App(session, tmp_path / "app")
    seed(app)
    work = tmp_path / "work"
    (work / "out").mkdir(parents=True)

    # A relative FILE is the command's own working directory's.
    assert murmel_export(app, work, "--what", "focus", "--format", "csv", "out/focus.csv") == \
        (0, "")
    check_focus_csv(work / "out" / "focus.csv")
    assert murmel_export(app, work, "--what=listening", "--format=json", "listening.json") == \
        (0, "")
    exported = json.loads((work / "listening.json").read_text())
    assert (exported["schema"], exported["kind"]) == (1, "listening")
    assert [s["id"] for s in exported["sessions"]] == ["heard-0", "heard-1", "heard-200"]
    assert list(exported["sessions"][0]) == LISTENING_COLUMNS
    assert exported["sessions"][0]["sounds"] == ["Fire", "Tin, roof"]
    assert exported["sessions"][0]["duration_seconds"] == 300
    # Nothing was folded or rewritten: the journal is still the page's.
    assert (app.data_dir / ".timer-sessions.json..journal").exists()

    (work / "blocker").write_text("a file, not a folder")
    before = sorted(p.name for p in work.iterdir())
    for arguments, status, reason in [
        (["--what", "sleep", "--format", "csv", "x.csv"], 2, '--what takes focus or listening'),
        (["--what", "focus", "--format", "xlsx", "x.csv"], 2, '--format takes csv or json'),
        (["--what", "focus", "--format", "csv"], 2, "export needs the FILE to write"),
        (["--what", "focus", "--format", "csv", "blocker/x.csv"], 2,
         f"cannot write {work}/blocker/x.csv"),
    ]:
        code, error = murmel_export(app, work, *arguments)
        assert (code, reason in error) == (status, True), (arguments, error)
        if "cannot write" not in reason:
            assert "Usage: murmel export --what focus|listening --format csv|json FILE" in error
    assert sorted(p.name for p in work.iterdir()) == before

    # An empty history: the header alone, or an empty list.
    empty = App(session, tmp_path / "empty")
    assert murmel_export(empty, work, "--what", "focus", "--format", "csv", "none.csv") == (0, "")
    assert (work / "none.csv").read_bytes() == (",".join(FOCUS_COLUMNS) + "\r\n").encode()
    assert murmel_export(empty, work, "--what", "listening", "--format", "json", "none.json") == \
        (0, "")
    assert json.loads((work / "none.json").read_text()) == \
        {"schema": 1, "kind": "listening", "sessions": []}


def test_murmel_export_is_made_by_the_running_murmel(launch, tmp_path):
    running = launch(prepare=seed)
    app = running.app
    work = tmp_path / "work"
    work.mkdir()
    # The app has a working directory of its own: the command sends the absolute path.
    assert murmel_export(app, work, "--what", "focus", "--format", "csv", "focus.csv") == (0, "")
    check_focus_csv(work / "focus.csv")
    assert not (app.root / "focus.csv").exists()

    target = work / "bus.json"
    sent = finished(app, "gapplication", "action", app.identifier, "export",
                    f"{{'what': 'focus', 'format': 'json', 'file': '{target}'}}")
    assert (sent.returncode, sent.stderr.strip()) == (0, "")
    exported = json.loads(target.read_text())
    assert exported["schema"] == 1
    assert [s["id"] for s in exported["sessions"]] == ["focus-0", "focus-1", "focus-2", "focus-3"]
    assert exported["sessions"][2]["preset"] == TRICKY_PRESET

    relative = finished(app, "gapplication", "action", app.identifier, "export",
                        "{'what': 'focus', 'format': 'json', 'file': 'rel.json'}")
    assert relative.returncode != 0 and "absolute path" in relative.stderr
    code, error = murmel_export(app, work, "--what", "focus", "--format", "csv", "no/such/x.csv")
    assert code == 2 and f"cannot write {work}/no/such/x.csv" in error
    app.assert_running()


EXPORT_BUTTON = f"{HISTORY} button"
CLICK_EXPORT = """
const button = [...document.querySelectorAll(arguments[0])]
  .find((b) => b.textContent.trim() === 'Export…');
if (!button || button.disabled) return false;
button.click();
return true;
"""
EXPORT_ENABLED = """
return [...document.querySelectorAll(arguments[0])]
  .some((b) => b.textContent.trim() === 'Export…' && !b.disabled);
"""
STATUS = f"return document.querySelector('{HISTORY} [role=status]').textContent"


def chooser(app, before):
    """The save chooser GTK opened for the app: the one new window of its process."""
    window = xwin.wait_new_window(app.pid, before)
    wait_until(lambda: window.title() == "Export Focus History", what="the chooser's title")
    return window


def type_into(window, text):
    subprocess.run(["xdotool", "windowfocus", "--sync", str(window.id)], check=True, timeout=10)
    subprocess.run(["xdotool", "type", "--delay", "10", text], check=True, timeout=60)


def test_export_in_the_history_saves_where_the_chooser_says(launch, tmp_path):
    running = launch(page=True, prepare=seed)
    app, page = running.app, running.page
    open_history_from_tray(running)
    windows = xwin.viewable_windows(app.pid)

    # A closed chooser writes nothing and says nothing.
    assert page.execute(CLICK_EXPORT, EXPORT_BUTTON)
    window = chooser(app, windows)
    window.key("Escape")
    wait_until(lambda: not window.exists() or not window.viewable(), what="the chooser closed")
    wait_until(lambda: page.execute(EXPORT_ENABLED, EXPORT_BUTTON), what="Export… enabled again")
    assert page.execute(STATUS) == ""
    assert page.execute(CLICK_EXPORT, EXPORT_BUTTON)
    window = chooser(app, windows)

    # The name the chooser suggests is replaced by a path of the test's; .json asks for JSON.
    target = tmp_path / "chosen.json"
    target.write_text("an older file")
    window.key("ctrl+a")
    type_into(window, str(target))
    window.key("Return")
    # GTK asks before it replaces a file.
    confirm = xwin.wait_new_window(app.pid, windows | {window})
    confirm.key("Return")
    wait_until(lambda: page.execute(STATUS) == "Exported 4 sessions to chosen.json",
               what="the export's outcome in the history")
    exported = json.loads(target.read_text())
    assert exported["kind"] == "focus"
    assert [s["id"] for s in exported["sessions"]] == ["focus-0", "focus-1", "focus-2", "focus-3"]
    assert not [p.name for p in tmp_path.iterdir() if p.name.endswith("..tmp")]
