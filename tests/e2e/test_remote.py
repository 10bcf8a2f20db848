"""The running app driven from outside: gapplication's actions on its bus object, and
`murmel <action>`, which sends the action to the running instance (or starts one that applies
it). What an action does shows in the bar and in what the null sink plays; bad input exits 2
with its reason and changes nothing."""

import fcntl
import os
import re
import signal
import subprocess
import sys
import threading
import time

import pytest

from harness.app import App
from harness.audio import SILENCE
from harness.wait import wait_until
from test_lofi import start_lofi, wait_tone, wait_view
from test_player import BAR, pressed, seeding, stored_settings

EVENING = {"id": "evening", "name": "Evening", "activeSounds": ["rain"], "volumes": {"rain": 0.5},
           "createdAt": 1_700_000_000_000}
STUDY = {"id": "study", "name": "Study", "activeSounds": ["rain", "fire"],
         "volumes": {"rain": 0.6, "fire": 0.7}, "createdAt": 1_700_000_100_000}
PRESETS = [EVENING, STUDY]
ACTIONS = ["show", "toggle-window", "play", "pause", "toggle-playback", "next", "previous",
           "preset", "sound", "mode", "volume", "timer-start", "timer-toggle", "timer-stop",
           "timer-reset", "sleep", "preferences", "export", "import", "quit"]


def finished(app, *command):
    """A command run in the app's session to its end."""
    return subprocess.run(list(command), env=app.environment(), cwd=app.root,
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=90)


def run(app, *command):
    """(exit status, standard error) of a command in the app's session."""
    done = finished(app, *command)
    return done.returncode, done.stderr.strip()


def murmel(app, *arguments):
    return run(app, str(app.binary), *arguments)


def gapplication(app, *arguments):
    return run(app, "gapplication", *arguments)


def actions_call(app, method, *arguments):
    """A call of org.gtk.Actions on the instance's object."""
    return finished(app, "gdbus", "call", "--session", "--dest", app.identifier,
                    "--object-path", "/" + app.identifier.replace(".", "/"),
                    "--method", f"org.gtk.Actions.{method}", *arguments)


def shown_time(page):
    return page.execute(
        "const t = document.querySelector(arguments[0] + ' [role=timer]'); "
        "return t && t.textContent", BAR)


def counting(page):
    return page.execute("return !!document.querySelector(arguments[0])",
                        f'{BAR} button[aria-label="Pause"]')


def wait_pressed(page, labels, what):
    try:
        wait_until(lambda: pressed(page, BAR) == labels, timeout=30, what=what)
    except AssertionError:
        raise AssertionError(f"{what}: the bar shows {pressed(page, BAR)}") from None


def wait_silent(recording, after):
    def quiet():
        end = recording.recorded_until()
        return end - 0.3 > after and recording.level(end - 0.3, end) < SILENCE

    wait_until(quiet, what="silence on the sink")


DESKTOP_ACTIONS = ["toggle-playback", "next", "previous", "timer-toggle", "preferences"]


def install_entry(app):
    """The built desktop entry where the desktop finds it, its Exec lines on this binary (GLib
    skips an entry whose program is missing)."""
    built = app.binary.parent / "shell" / "desktop" / f"{app.identifier}.desktop"
    entry = app.data_home / "applications" / built.name
    entry.parent.mkdir(parents=True, exist_ok=True)
    entry.write_text(re.sub(r"^Exec=\S+", f"Exec={app.binary}", built.read_text(), flags=re.M))


@pytest.fixture
def player(launch):
    """The app with two presets and nothing selected, its bar drawn."""
    running = launch(page=True, prepare=seeding(mixPresets=PRESETS))
    wait_until(lambda: pressed(running.page, BAR) == [], what="the bar")
    return running


def test_gapplication_lists_the_actions_and_runs_them_as_the_bar_would(player, recording):
    app, page = player.app, player.page
    # gapplication list-actions reads the desktop entry's actions, which run `murmel <action>`;
    # a GApplication's remote action group reads the bus object's list.
    install_entry(app)
    entry_actions = finished(app, "gapplication", "list-actions", app.identifier)
    assert (entry_actions.returncode, entry_actions.stdout.split()) == (0, DESKTOP_ACTIONS)
    listed = finished(app, "gdbus", "call", "--session", "--dest", app.identifier,
                      "--object-path", "/" + app.identifier.replace(".", "/"),
                      "--method", "org.gtk.Actions.List")
    assert (listed.returncode, listed.stdout.strip()) == (0, f"({ACTIONS!r},)")
    described = actions_call(app, "Describe", "volume")
    assert (described.returncode, described.stdout.strip()) == (0, "((true, signature 'd', @av []),)")
    unknown = actions_call(app, "Describe", "dance")
    assert unknown.returncode != 0 and 'unknown action "dance"' in unknown.stderr
    every = actions_call(app, "DescribeAll")
    assert every.returncode == 0
    assert "'timer-start': (true, 'u', [])" in every.stdout
    assert "'play': (true, '', [])" in every.stdout

    applied_at = time.monotonic()
    assert gapplication(app, "action", app.identifier, "preset", "'Evening'") == (0, "")
    wait_pressed(page, ["Rain"], "the Evening preset in the bar")
    recording.wait_audible(after=applied_at)

    # org.gtk.Actions' Activate runs an action as ActivateAction does.
    paused_at = time.monotonic()
    paused = actions_call(app, "Activate", "pause", "[]", "{}")
    assert (paused.returncode, paused.stdout.strip()) == (0, "()")
    wait_silent(recording, after=paused_at)
    assert pressed(page, BAR) == ["Mute All", "Rain"]

    played_at = time.monotonic()
    assert gapplication(app, "action", app.identifier, "play") == (0, "")
    recording.wait_audible(after=played_at)
    assert pressed(page, BAR) == ["Rain"]

    # The remote source shows in the record like a click: the preset was saved as used.
    wait_until(lambda: any(p.get("lastUsedAt") for p in stored_settings(app)["mixPresets"]
                           if p["id"] == "evening"), what="the preset's use in the record")

    # A wrong type or an unknown preset is an error with its reason, and changes nothing.
    status, error = gapplication(app, "action", app.identifier, "volume", "'loud'")
    assert status != 0 and "takes a parameter of type d" in error
    status, error = gapplication(app, "action", app.identifier, "preset", "'Nope'")
    assert status != 0 and 'no saved preset is named "Nope"' in error
    assert pressed(page, BAR) == ["Rain"]

    # gapplication sends 5 as an int32: any number stands for a declared u.
    assert gapplication(app, "action", app.identifier, "timer-start", "5") == (0, "")
    wait_until(lambda: counting(page) and shown_time(page) in ("05:00", "04:59", "04:58"),
               what="a five-minute countdown")
    # Files are not this app's business: Open answers with an error.
    status, error = gapplication(app, "launch", app.identifier, str(app.root / "song.mp3"))
    assert status != 0 and "opens no files" in error
    app.assert_running()


def test_the_command_line_runs_actions_in_the_running_instance(player, recording):
    app, page = player.app, player.page
    applied_at = time.monotonic()
    assert murmel(app, "preset", "study") == (0, "")
    wait_pressed(page, ["Fire", "Rain"], "the Study preset in the bar")
    recording.wait_audible(after=applied_at)

    # The master volume lowers the whole mix on the sink and is kept in the record.
    recording.wait_until_recorded(time.monotonic() + 1.0)
    end = recording.recorded_until()
    full = recording.level(end - 0.5, end)
    lowered_at = time.monotonic()
    assert murmel(app, "volume", "0.2") == (0, "")

    def lowered():
        end = recording.recorded_until()
        return end - 0.5 > lowered_at and recording.level(end - 0.5, end) < full * 0.3

    wait_until(lowered, what="the mix at a fifth of its level")
    wait_until(lambda: stored_settings(app).get("masterVolume") == 0.2,
               what="the master volume in the record")
    assert pressed(page, BAR) == ["Fire", "Rain"]

    assert murmel(app, "next") == (0, "")
    wait_pressed(page, ["Rain"], "the next preset, round the end of the list")
    assert murmel(app, "previous") == (0, "")
    wait_pressed(page, ["Fire", "Rain"], "the previous preset")

    assert murmel(app, "timer-start", "1") == (0, "")
    wait_until(lambda: counting(page) and shown_time(page) in ("01:00", "00:59", "00:58"),
               what="a one-minute countdown")
    assert murmel(app, "timer-reset") == (0, "")
    wait_until(lambda: not counting(page), what="the reset timer")

    before = stored_settings(app)
    for arguments, reason in [
        (["dance"], 'unknown action "dance"'),
        (["volume", "loud"], 'volume takes a number from 0 to 1, not "loud"'),
        (["timer-start", "999"], "timer-start takes whole minutes from 1 to 180"),
        (["preset", "Nope"], 'no saved preset is named "Nope"'),
        (["mode", "jazz"], 'mode takes nature or lofi, not "jazz"'),
    ]:
        status, error = murmel(app, *arguments)
        assert (status, reason in error) == (2, True), (arguments, status, error)
        assert "\n" not in error
    assert pressed(page, BAR) == ["Fire", "Rain"]
    assert not counting(page)
    assert stored_settings(app) == before
    app.assert_running()


def test_help_and_version_answer_beside_the_running_instance(player, version):
    app = player.app
    helped = finished(app, str(app.binary), "--help")
    assert helped.returncode == 0
    for action in ACTIONS:
        assert f"\n  {action}" in helped.stdout
    versioned = finished(app, str(app.binary), "--version")
    assert (versioned.returncode, versioned.stdout.strip()) == (0, f"Murmel {version}")
    app.assert_running()


def test_an_action_with_no_instance_running_starts_one_that_applies_it(launch, recording):
    running = launch(page=True, prepare=seeding(mixPresets=PRESETS),
                     arguments=["preset", "Evening"])
    wait_pressed(running.page, ["Rain"], "the preset applied once the page is ready")
    recording.wait_audible(after=running.app.started_at, timeout=60)
    running.app.assert_running()


# Four presets: one `next` after another shows whether the first ran once, or more often.
NIGHT = {"id": "night", "name": "Night", "activeSounds": ["fire"], "volumes": {"fire": 0.4},
         "createdAt": 1_700_000_200_000}
DAWN = {"id": "dawn", "name": "Dawn", "activeSounds": ["rain"], "volumes": {"rain": 0.2},
        "createdAt": 1_700_000_300_000}


def web_processes(app):
    """The pids of the app's web processes (they share its process group)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            comm = open(f"/proc/{entry}/comm").read().strip()
            group = os.getpgid(int(entry))
        except (OSError, ProcessLookupError):
            continue
        if group == app.pid and comm.startswith("WebKitWebProces"):
            found.append(int(entry))
    return found


def test_a_stopped_page_ends_the_command_with_1_and_the_action_runs_at_most_once(launch):
    running = launch(page=True, prepare=seeding(mixPresets=[EVENING, STUDY, NIGHT, DAWN]))
    app, page = running.app, running.page
    wait_until(lambda: pressed(page, BAR) == [], what="the bar")
    stopped = web_processes(app)
    assert stopped, "no web process found"
    for pid in stopped:
        os.kill(pid, signal.SIGSTOP)
    try:
        # Sent more than once, `next` would move more than one preset.
        status, error = murmel(app, "next")
    finally:
        for pid in stopped:
            os.kill(pid, signal.SIGCONT)
    assert (status, "did not answer in time" in error) == (1, True), (status, error)
    assert "\n" not in error
    # The page runs it once it turns again, and what follows after it: the second preset.
    assert murmel(app, "next") == (0, "")
    wait_until(lambda: playerctl(app, "metadata", "xesam:title") == "Study",
               what="the second preset, one step for each next")
    app.assert_running()


def test_quit_with_no_instance_running_does_nothing(session, tmp_path):
    app = App(session, tmp_path / "app")
    app.runtime_dir.mkdir(parents=True, exist_ok=True)
    app.runtime_dir.chmod(0o700)
    status, error = murmel(app, "quit")
    assert (status, error) == (0, "murmel: Murmel is not running")
    assert not app.data_dir.exists() or not any(app.data_dir.iterdir())


# --- the media player ------------------------------------------------------------------------

def playerctl(app, *arguments):
    done = finished(app, "playerctl", "-p", "murmel", *arguments)
    assert done.returncode == 0, (arguments, done.stderr)
    return done.stdout.strip()


def players(app):
    return finished(app, "playerctl", "-l").stdout.split()


def mpris_property(app, interface, name):
    done = finished(app, "gdbus", "call", "--session", "--dest", "org.mpris.MediaPlayer2.murmel",
                    "--object-path", "/org/mpris/MediaPlayer2", "--method",
                    "org.freedesktop.DBus.Properties.Get", interface, name)
    return done.stdout.strip()


class Follow:
    """`playerctl --follow status` in the background: each line it prints, with the time."""

    def __init__(self, app):
        self.lines = []
        self.process = subprocess.Popen(
            ["playerctl", "-p", "murmel", "--follow", "status"], env=app.environment(),
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append((time.monotonic(), line.strip()))

    def seen_after(self, moment, status):
        """When the status was printed after moment; None while it has not been."""
        return next((at for at, line in self.lines if at > moment and line == status), None)

    def stop(self):
        self.process.kill()
        self.process.wait()


class Monitor:
    """`gdbus monitor` of the player's name in the background: the lines it prints."""

    def __init__(self, app):
        self.lines = []
        self.process = subprocess.Popen(
            ["gdbus", "monitor", "--session", "--dest", "org.mpris.MediaPlayer2.murmel",
             "--object-path", "/org/mpris/MediaPlayer2"], env=app.environment(),
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.strip())

    def changed(self, *parts):
        """Whether a PropertiesChanged signal printed so far holds every one of parts."""
        return any("PropertiesChanged" in line and all(p in line for p in parts)
                   for line in self.lines)

    def stop(self):
        self.process.kill()
        self.process.wait()


def test_the_player_signals_metadata_and_volume_changes(player):
    app = player.app
    wait_until(lambda: "murmel" in players(app), what="the player on the bus")
    monitor = Monitor(app)
    try:
        wait_until(lambda: any("Monitoring" in line for line in monitor.lines),
                   what="the monitor to listen")
        assert murmel(app, "preset", "Study") == (0, "")
        wait_until(lambda: monitor.changed("'Metadata'", "'Study'"),
                   what="PropertiesChanged with the preset's title")
        assert murmel(app, "volume", "0.4") == (0, "")
        wait_until(lambda: monitor.changed("'Volume': <0.4"),
                   what="PropertiesChanged with the new volume")
    finally:
        monitor.stop()


def test_with_no_saved_presets_the_player_offers_no_next_or_previous(launch):
    app = launch(page=True, prepare=seeding(mixPresets=[])).app
    wait_until(lambda: "murmel" in players(app), what="the player on the bus")
    for name in ("CanGoNext", "CanGoPrevious"):
        wait_until(lambda n=name: mpris_property(app, "org.mpris.MediaPlayer2.Player", n) ==
                   "(<false>,)", what=f"{name} false")


def test_playerctl_sees_and_drives_the_mix(player, recording):
    app, page = player.app, player.page
    wait_until(lambda: "murmel" in players(app), what="the player on the bus")
    assert mpris_property(app, "org.mpris.MediaPlayer2", "Identity") == "(<'Murmel'>,)"
    assert mpris_property(app, "org.mpris.MediaPlayer2", "DesktopEntry") == \
        f"(<'{app.identifier}'>,)"
    assert playerctl(app, "status") == "Stopped"
    assert playerctl(app, "metadata", "mpris:trackid") == \
        "'/org/mpris/MediaPlayer2/TrackList/NoTrack'"
    assert mpris_property(app, "org.mpris.MediaPlayer2.Player", "CanGoNext") == "(<true>,)"
    # One speed only: another rate is refused, not taken and ignored.
    rate = finished(app, "gdbus", "call", "--session", "--dest", "org.mpris.MediaPlayer2.murmel",
                    "--object-path", "/org/mpris/MediaPlayer2", "--method",
                    "org.freedesktop.DBus.Properties.Set", "org.mpris.MediaPlayer2.Player",
                    "Rate", "<0.0>")
    assert rate.returncode != 0 and "the rate is always 1" in rate.stderr, rate

    follow = Follow(app)
    try:
        applied_at = time.monotonic()
        assert murmel(app, "preset", "Study") == (0, "")
        recording.wait_audible(after=applied_at)
        wait_until(lambda: playerctl(app, "status") == "Playing", what="Playing")
        assert playerctl(app, "metadata", "--format",
                         "{{xesam:title}}|{{xesam:artist}}|{{mpris:trackid}}") == \
            "Study|Murmel|'/app/murmel/track/preset_study'"

        # play-pause silences the mix and brings it back; --follow hears each within 1 s.
        for status, sink in (("Paused", "silent"), ("Playing", "audible")):
            asked_at = time.monotonic()
            playerctl(app, "play-pause")
            answered_at = time.monotonic()
            seen = wait_until(lambda s=status: follow.seen_after(asked_at, s),
                              what=f"--follow to print {status}")
            assert seen - answered_at < 1.0, f"{status} printed {seen - answered_at:.2f} s late"
            if sink == "silent":
                wait_silent(recording, after=asked_at)
            else:
                recording.wait_audible(after=asked_at)

        # next applies the next preset, and the title follows.
        playerctl(app, "next")
        wait_pressed(page, ["Rain"], "the next preset in the bar")
        wait_until(lambda: playerctl(app, "metadata", "xesam:title") == "Evening",
                   what="the next preset's title")

        playerctl(app, "volume", "0.3")
        wait_until(lambda: stored_settings(app).get("masterVolume") == 0.3,
                   what="the volume from the bus in the record")
        assert playerctl(app, "volume") == "0.300000"
    finally:
        follow.stop()
    app.assert_running()


def test_next_in_lofi_mode_moves_the_song(lofi, launch, recording):
    running = start_lofi(lofi, launch)
    page, app = running.page, running.app
    wait_tone(recording, "one")
    wait_until(lambda: playerctl(app, "status") == "Playing", what="the stream Playing")
    first = playerctl(app, "metadata", "mpris:trackid")
    assert playerctl(app, "metadata", "xesam:title") == "Rainy Desk"

    playerctl(app, "next")
    wait_view(page, "Rainy Desk", "Track 2/3")
    wait_tone(recording, "two")
    wait_until(lambda: playerctl(app, "metadata", "mpris:trackid") != first,
               what="another track id for the next song")
    playerctl(app, "pause")
    wait_until(lambda: playerctl(app, "status") == "Paused", what="the stream Paused")

    # Back to the mix: the title and track are the mix's, and the change is signalled.
    monitor = Monitor(app)
    try:
        wait_until(lambda: any("Monitoring" in line for line in monitor.lines),
                   what="the monitor to listen")
        assert murmel(app, "mode", "nature") == (0, "")
        wait_until(lambda: monitor.changed("'Metadata'", "'Murmel'"),
                   what="PropertiesChanged with the mix's metadata")
    finally:
        monitor.stop()


def media_switch(page):
    return page.session.find('button[role="switch"][aria-label="Media controls"]')


def test_the_media_controls_switch_releases_the_name_at_once_and_brings_it_back(player):
    app, page = player.app, player.page
    wait_until(lambda: "murmel" in players(app), what="the player on the bus")
    assert murmel(app, "preferences", "general") == (0, "")
    switch = wait_until(lambda: media_switch(page), what="the Media controls switch")
    wait_until(lambda: switch.attribute("aria-checked") == "true", what="the switch on")

    switch.click()
    wait_until(lambda: "murmel" not in players(app), what="the name released")
    wait_until(lambda: stored_settings(app).get("mediaControls") is False,
               what="the choice in the record")
    media_switch(page).click()
    wait_until(lambda: "murmel" in players(app), what="the name owned again")
    assert playerctl(app, "status") == "Stopped"


HOLD_NAME = """
import sys
from gi.repository import Gio, GLib
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
              "RequestName", GLib.Variant("(su)", (sys.argv[1], 4)), None,
              Gio.DBusCallFlags.NONE, -1, None)
print("held", flush=True)
GLib.MainLoop().run()
"""


def test_another_player_of_the_name_leaves_murmel_a_name_of_its_own(launch, session):
    holder = subprocess.Popen([sys.executable, "-c", HOLD_NAME, "org.mpris.MediaPlayer2.murmel"],
                              env={**os.environ, **session.env()}, stdout=subprocess.PIPE,
                              text=True)
    try:
        assert holder.stdout.readline().strip() == "held"
        app = launch(page=True).app
        own = f"murmel.instance{app.pid}"
        wait_until(lambda: own in players(app), what=f"the player as {own}")
        assert finished(app, "playerctl", "-p", own, "status").stdout.strip() == "Stopped"
    finally:
        holder.kill()
        holder.wait()


def test_an_owner_that_does_not_answer_ends_the_command_with_status_1(session, tmp_path):
    """Another program holds the identifier's name without serving the actions, and the lock
    is held: the action reaches no Murmel."""
    app = App(session, tmp_path / "app")
    app.runtime_dir.mkdir(parents=True, exist_ok=True)
    app.runtime_dir.chmod(0o700)
    holder = subprocess.Popen([sys.executable, "-c", HOLD_NAME, app.identifier],
                              env=app.environment(), stdout=subprocess.PIPE, text=True)
    try:
        assert holder.stdout.readline().strip() == "held"
        with open(app.runtime_dir / f"{app.identifier}.lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            status, error = murmel(app, "play")
        assert status == 1 and error.startswith("murmel: "), (status, error)
        assert "\n" not in error
    finally:
        holder.kill()
        holder.wait()
