"""Bad input through the bridge, the log file's format, and a corrupt settings file."""

import re

import pytest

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
    ("payload-over-1-MiB", "store|set",
     "({name: 'e2e.json', key: 'big', value: 'x'.repeat(2 * 1024 * 1024)})"),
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
