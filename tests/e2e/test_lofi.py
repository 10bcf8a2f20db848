"""The lo-fi stream in the real app, against the loopback HTTPS host of harness/lofi_server.py:
what the page may reach under its policy and certificate, and what reaches the sound card."""

import json

import pytest

from harness import lofi_server
from harness.audio import Recording
from harness.lofi_server import FALLBACK_PATH, PLAYLIST_PATH, URL
from harness.wait import wait_until

# Another name of the same server: not in the page's policy.
OTHER_ORIGIN = URL.replace(lofi_server.HOST, "localhost")


@pytest.fixture
def recording(session):
    with Recording(session.monitor_source, env=session.env()) as running:
        yield running


def pitch(recording, begin, end):
    """The tone's frequency in Hz between two monotonic times, from its zero crossings (the
    songs are pure sines)."""
    left = recording.samples(begin, end)[::recording.channels]
    crossings = sum(1 for a, b in zip(left, left[1:]) if (a < 0) != (b < 0))
    return crossings / 2 / (len(left) / recording.rate)


def wait_tone(recording, after, song, hold=0.5):
    """Waits until `song`'s tone sounds after `after`; returns when it started."""
    frequency = lofi_server.SONGS[song][0]

    def sounding():
        start = recording.wait_audible(after=after, hold=hold)
        recording.wait_until_recorded(start + hold)
        heard = pitch(recording, start + 0.1, start + hold)
        if abs(heard - frequency) > 0.03 * frequency:
            raise AssertionError(f"{heard:.0f} Hz sounds, {song!r} is {frequency} Hz")
        return start

    return sounding()


# Violations of the page's policy are collected from the start of the test on.
WATCH_POLICY = """
window.__violations = [];
document.addEventListener("securitypolicyviolation",
  (e) => window.__violations.push({ directive: e.effectiveDirective, url: e.blockedURI }));
"""

FETCH = """
const [url, done] = arguments;
fetch(url, { cache: "no-store" }).then(
  (r) => r.text().then((body) => done({ status: r.status, body })),
  (error) => done({ error: String(error) }));
"""

PLAY = """
const [url, done] = arguments;
const audio = new Audio(url);
window.__probeAudio = audio;
audio.play().then(() => done(null), (error) => done(String(error)));
"""


def violations(page):
    return page.execute("return window.__violations")


# --- the host, its certificate and the policy -------------------------------------------------


@pytest.mark.parametrize("trusted", [True, False], ids=["trusted", "untrusted"])
def test_the_page_fetches_the_playlist_over_https_only_with_the_test_certificate(
        lofi, launch, trusted):
    manifest = [lofi_server.lofi_set("smoke", "Smoke Set", "one")]
    lofi.serve_playlist(manifest)
    page = launch(page=True, env=lofi.app_env if trusted else None).page
    page.execute(WATCH_POLICY)

    answer = page.session.execute_async(FETCH, URL + PLAYLIST_PATH)

    if trusted:
        assert answer.get("status") == 200, answer
        assert json.loads(answer["body"]) == manifest
    else:
        # WebKit refuses the certificate: the request never reaches the server's HTTP layer.
        assert "error" in answer, answer
        assert lofi.refused_handshakes > 0
        assert lofi.requested(PLAYLIST_PATH) == []
    assert violations(page) == []


def test_the_fallback_song_plays_audibly_from_the_host(lofi, launch, recording):
    page = launch(page=True, env=lofi.app_env).page
    started = recording.recorded_until()
    failure = page.session.execute_async(PLAY, URL + FALLBACK_PATH)
    assert failure is None, failure
    wait_tone(recording, started, "fallback")
    assert lofi.requested(FALLBACK_PATH)


@pytest.mark.parametrize("script, directive", [(FETCH, "connect-src"), (PLAY, "media-src")],
                         ids=["fetch", "media"])
def test_another_origin_of_the_same_server_is_outside_the_policy(
        lofi, launch, script, directive):
    page = launch(page=True, env=lofi.app_env).page
    page.execute(WATCH_POLICY)
    page.session.execute_async(script, OTHER_ORIGIN + FALLBACK_PATH)
    blocked = wait_until(lambda: violations(page), what=f"a {directive} violation")
    assert [v["directive"] for v in blocked] == [directive]
    assert [r for r in lofi.requests if r.host.startswith("localhost")] == []
