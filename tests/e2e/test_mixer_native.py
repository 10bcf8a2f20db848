"""The native mixer through the bridge in the real app: a loop decoded from the app's own
assets reaches the session's sink, and sound never outlives the page that drives it."""

import os
import re
import subprocess
import time

import pytest

from harness.audio import SILENCE
from harness.page import BridgeRejected
from harness.wait import wait_until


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
    assert page.invoke("mixer|resume") == {"state": "running"}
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
