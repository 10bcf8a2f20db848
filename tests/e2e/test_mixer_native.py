"""The native mixer through the bridge in the real app: a loop decoded from the app's own
assets reaches the session's sink, sound never outlives the page that drives it, and a sound
server that hangs never holds up the windows."""

import os
import re
import subprocess
import time

import pytest

from harness.audio import SILENCE
from harness.page import BridgeRejected
from harness.wait import wait_until
from test_player import BAR, MIXER, SIZES, button, main_window, pressed, wait_shown


def silent_from(recording, after):
    """The first moment after `after` from which a whole second stays silent, once recorded."""

    def probe():
        for moment, rms in recording.levels(after, recording.recorded_until()):
            if rms < SILENCE and recording.recorded_until() >= moment + 1.0:
                if recording.level(moment, moment + 1.0) < SILENCE:
                    return moment
        return None

    return wait_until(probe, timeout=30, interval=0.1, what="a second of silence on the sink")


def test_a_loop_plays_on_the_sink_and_a_reload_of_its_page_silences_it(murmel, recording):
    page = murmel.page
    figures = page.invoke("mixer|load", {"id": "rain", "src": "/sounds/rain.m4a"})
    assert figures["sampleRate"] == 44100
    assert figures["channels"] in (1, 2)
    assert figures["frames"] > 44100, figures
    sent = time.monotonic()
    page.invoke("mixer|play", {"id": "rain", "gain": 1})
    recording.wait_audible(after=sent)

    reloading = time.monotonic()
    page.execute("setTimeout(() => location.reload(), 0)")
    silent_from(recording, reloading)
    # The new document finds nothing loaded: the mixer closed with the old one.
    wait_until(lambda: page.execute("return document.readyState === 'complete' && "
                                    "!!window.__DESKVIEW__"), what="the reloaded page")
    with pytest.raises(BridgeRejected, match="Sound not loaded: rain"):
        page.invoke("mixer|play", {"id": "rain", "gain": 1})


def sound_streams(session):
    """The process id of each stream playing into the session's sound server."""
    listing = subprocess.run(["pactl", "list", "sink-inputs"], env={**os.environ, **session.env()},
                             capture_output=True, text=True, check=True).stdout
    return [int(pid) for pid in re.findall(r'application\.process\.id = "(\d+)"', listing)]


def test_the_bars_mix_plays_from_the_shell_not_from_the_web_view(murmel, session, recording):
    page = murmel.page
    chosen = time.monotonic()
    page.session.find('[data-testid="floating-bar"] button[aria-label="Rain"]').click()
    recording.wait_audible(after=chosen)
    wait_until(lambda: sound_streams(session) == [murmel.app.pid],
               what="a single sound stream, played by the shell")


def test_the_windows_keep_answering_while_the_sound_server_hangs(murmel, session, recording):
    page, app, tray = murmel.page, murmel.app, murmel.tray
    window = main_window(app)
    bar = window.geometry()
    with session.hung_sound_server():
        # The first audible voice starts the output, which now waits on the server.
        button(page, "Rain").click()
        wait_until(lambda: page.execute("return !!document.querySelector(arguments[0])",
                                        f'{BAR} button[aria-label="Pause All"]'),
                   what="the bar playing Rain")
        # Once its loop is decoded the engine starts it, and the play reaches the shell, whose
        # output then waits on the server.
        wait_until(lambda: page.execute(
            "return performance.getEntriesByName(arguments[0], 'mark').length > 0",
            "murmel:loop started rain"), timeout=60, what="the engine starting Rain's loop")
        # The tray, the window and its page answer meanwhile.
        tray.click("Sound Mixer")
        wait_until(lambda: window.geometry().width == SIZES["preferences"][0], timeout=30,
                   what="the Preferences view's window during the hang")
        wait_shown(page, MIXER)
        assert pressed(page, MIXER) == ["Rain"]
        button(page, "Close settings", within="body").click()
        wait_until(lambda: window.geometry() == bar, timeout=30,
                   what="the bar back at its place during the hang")
        assert session.pulse.poll() is None
    answering = time.monotonic()
    recording.wait_audible(after=answering)
    app.assert_running()
