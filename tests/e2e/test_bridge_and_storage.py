"""Bad input through the bridge, large store values, the log file's format, and a corrupt
settings file."""

import json
import re
import subprocess

import pytest

from harness import xwin
from harness.page import BridgeRejected
from harness.wait import wait_until

LOG_LINE = re.compile(r"^\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[(INFO|WARN|ERROR)\]\[[^\]]+\] .*$")

BAD_CALLS = [
    ("unknown-command", "no_such_command", "({})"),
    ("tray-labels-without-lang", "update_tray_menu",
     "({labels: {show_window: 'a', session_history: 'b', sound_mixer: 'c', settings: 'd',"
     " start_at_login: 'e', language: 'f', quit: 'g'}})"),
    ("lang-of-wrong-type", "sync_language_tray", "({lang: 42})"),
    ("store-name-escaping-the-folder", "store|get", "({name: '../x', key: 'k'})"),
    ("store-name-with-separator", "store|set", "({name: 'a/b.json', key: 'k', value: 1})"),
    ("payload-over-128-MiB", "store|set",
     "({name: 'e2e.json', key: 'big', value: 'x'.repeat(129 * 1024 * 1024)})"),
    ("value-nested-too-deep", "store|set",
     "({name: 'e2e.json', key: 'deep', value: JSON.parse('['.repeat(5000) + ']'.repeat(5000))})"),
]


@pytest.mark.parametrize("command, args", [case[1:] for case in BAD_CALLS],
                         ids=[case[0] for case in BAD_CALLS])
def test_bad_calls_are_rejected_and_the_app_carries_on(murmel, command, args):
    page, tray = murmel.page, murmel.tray
    menu_before = tray.describe()
    with pytest.raises(BridgeRejected) as rejected:
        page.invoke_expression(command, args)
    assert rejected.value.text.strip(), "rejected without an error text"
    murmel.app.assert_running()
    assert page.invoke("app|name") == "Murmel"
    assert tray.describe() == menu_before
    assert not list(murmel.app.data_home.rglob("x")) and not (murmel.app.data_home / "x").exists()


# Posts 300 KB of nesting straight to the message handler, without the token: once from the
# page and once from a sandboxed srcdoc frame; settles with the two rejection texts.
_POST_DEEP_UNSIGNED = """
const done = arguments[arguments.length - 1];
const deep = '['.repeat(300000);
const text = (error) => String(error && error.message !== undefined ? error.message : error);
const fromPage = window.webkit.messageHandlers.deskview.postMessage(deep)
  .then(() => 'answered', text);
const fromFrame = new Promise((resolve) => {
  window.addEventListener('message', (e) => resolve(e.data));
  const frame = document.createElement('iframe');
  frame.sandbox = 'allow-scripts';
  frame.srcdoc = `<script>
    const text = (error) => String(error && error.message !== undefined ? error.message : error);
    let reply;
    try {
      reply = window.webkit.messageHandlers.deskview.postMessage('['.repeat(300000))
        .then(() => 'answered', text);
    } catch (error) {
      reply = Promise.resolve('no handler: ' + text(error));
    }
    reply.then((outcome) => parent.postMessage(outcome, '*'));
  </scr` + `ipt>`;
  document.body.appendChild(frame);
});
Promise.all([fromPage, fromFrame]).then(done);
"""


def test_deep_messages_without_the_token_are_refused_unread(murmel):
    page = murmel.page
    outcomes = page.session.execute_async(_POST_DEEP_UNSIGNED, timeout=60)
    assert outcomes == ["message refused: unknown sender"] * 2
    murmel.app.assert_running()
    assert page.invoke("app|name") == "Murmel"


# About 20 MB of history-like records: what a long-used focus or listening history saves whole.
_BIG_HISTORY = (
    "({name: 'e2e-history.json', key: 'records', value: Array.from({length: 60000}, (_, i) =>"
    " ({id: '3f2b1c4e-8a7d-4e2f-9b1a-' + String(i).padStart(12, '0'),"
    " startedAt: 1766280000000 + i, activeSounds: ['rain', 'fire'], note: 'x'.repeat(260)}))})"
)

_LENGTH_OF_STORED = """
const done = arguments[arguments.length - 1];
window.__DESKVIEW__.invoke('store|reload', { name: 'e2e-history.json' })
  .then(() => window.__DESKVIEW__.invoke('store|get', { name: 'e2e-history.json', key: 'records' }))
  .then((records) => done(records.length), (error) => done(String(error)));
"""


def test_a_store_value_of_20_mb_is_saved_and_read_back(murmel):
    page = murmel.page
    page.invoke_expression("store|set", _BIG_HISTORY, timeout=120)
    page.invoke("store|save", {"name": "e2e-history.json"}, timeout=120)
    file = murmel.app.data_dir / "e2e-history.json"
    assert file.stat().st_size > 20_000_000
    records = json.loads(file.read_text())["records"]
    assert len(records) == 60000 and records[-1]["startedAt"] == 1766280000000 + 59999
    # Read back from the file by the shell, then over the bridge to the page.
    assert page.session.execute_async(_LENGTH_OF_STORED, timeout=120) == 60000
    murmel.app.assert_running()


def test_focusing_the_hidden_settings_window_loads_its_page(murmel):
    page = murmel.page
    assert page.invoke("window|title", {"label": "settings"}) == "Settings"
    page.invoke("window|set_focus", {"label": "settings"})
    # The settings page names its window once it runs.
    wait_until(lambda: page.invoke("window|title", {"label": "settings"}) == "Murmel",
               timeout=30, what="the settings page naming its window")
    assert page.invoke("window|is_visible", {"label": "settings"}) is True


def _drag(start, end):
    """Presses the first button at start, moves to end in a few steps and releases it."""
    (x0, y0), (x1, y1) = start, end
    steps = []
    for n in range(1, 6):
        steps += ["mousemove", str(x0 + (x1 - x0) * n // 5), str(y0 + (y1 - y0) * n // 5),
                  "sleep", "0.05"]
    subprocess.run(["xdotool", "mousemove", str(x0), str(y0), "mousedown", "1", "sleep", "0.2",
                    *steps, "mouseup", "1"], check=True, capture_output=True, timeout=20)


def test_a_dialog_window_drags_itself_by_its_header(launch):
    running = launch()
    # Start at Login answers with a result dialog.
    running.tray.activate(running.tray.items()[5])
    dialog = xwin.find_one(pid=running.app.pid, title="Success", viewable=True, timeout=15)
    before = dialog.geometry()

    def dragged():
        # Until the page has drawn its header, a press there does nothing: try again.
        at = dialog.geometry()
        _drag((at.x + 120, at.y + 50), (at.x + 320, at.y + 150))
        return dialog.geometry().x >= before.x + 150

    wait_until(dragged, timeout=30, interval=0.5, what="the dialog to follow the pointer")
    after = dialog.geometry()
    assert after.y >= before.y + 75 and (after.width, after.height) == (before.width, before.height)
    running.app.assert_running()


def test_log_lines_have_the_fixed_format(murmel):
    # The page logs through the log facility as well as the shell itself.
    murmel.page.invoke("log|log", {"level": "info", "message": "e2e marker", "source": "e2e"})
    log = murmel.app.log_file
    wait_until(lambda: log.exists() and "e2e marker" in log.read_text(), what=f"{log}")
    lines = log.read_text().splitlines()
    bad = [line for line in lines if not LOG_LINE.match(line)]
    assert not bad, f"lines out of format: {bad[:5]}"
    assert any(line.endswith("[INFO][e2e] e2e marker") for line in lines)


def test_log_drops_records_below_info(murmel):
    murmel.page.invoke("log|log", {"level": "debug", "message": "e2e debug", "source": "e2e"})
    murmel.page.invoke("log|log", {"level": "warn", "message": "e2e warn", "source": "e2e"})
    log = murmel.app.log_file
    wait_until(lambda: log.exists() and "e2e warn" in log.read_text(), what=f"{log}")
    assert "e2e debug" not in log.read_text()


def test_corrupt_settings_file_is_kept(launch):
    corrupt = b'{"settings": {"language": "ko",'  # cut short

    def seed(app):
        app.data_dir.mkdir(parents=True)
        (app.data_dir / "app-settings.json").write_bytes(corrupt)

    running = launch(page=True, prepare=seed)
    # The page reads its settings at start, then syncs the tray in the system language.
    running.tray.wait_for_label("Focus History", timeout=30)
    # Let the page save whatever it saves after a failed read.
    running.page.invoke("store|set", {"name": "e2e.json", "key": "k", "value": 1})
    running.app.assert_running()
    kept = [path.name for path in running.app.data_dir.iterdir()
            if path.is_file() and path.read_bytes() == corrupt]
    assert kept, f"the corrupt bytes are gone: {sorted(p.name for p in running.app.data_dir.iterdir())}"


def test_unwritable_data_and_log_folders_keep_the_app_running(launch):
    def block_folders(app):
        # A regular file where the folders should be: not even root can create them.
        for home in (app.data_home, app.state_home):
            home.mkdir(parents=True, exist_ok=True)
            (home / app.identifier).write_text("not a folder")

    running = launch(page=True, prepare=block_folders)
    running.tray.wait_for_label("Focus History", timeout=30)
    page = running.page
    page.invoke("store|set", {"name": "e2e.json", "key": "k", "value": 1})
    with pytest.raises(BridgeRejected) as rejected:
        page.invoke("store|save", {"name": "e2e.json"})
    assert rejected.value.text.strip()
    assert page.invoke("store|get", {"name": "e2e.json", "key": "k"}) == 1  # kept in memory
    running.app.assert_running()
    assert "the log file is unavailable" in running.app.stdout()
