"""The lo-fi stream in the real app, against the loopback HTTPS host of harness/lofi_server.py:
what the page may reach under its policy and certificate, and what reaches the sound card."""

import json
import time

import pytest

from harness import lofi_server
from harness.audio import AUDIBLE, SILENCE
from harness.lofi_server import FALLBACK_PATH, PLAYLIST_PATH, URL
from harness.wait import WaitTimeout, wait_equal, wait_until
from test_player import SIZES, each_layout, main_window, painted_capture

# Another name of the same server: not in the page's policy.
OTHER_ORIGIN = URL.replace(lofi_server.HOST, "localhost")


def pitch(recording, begin, end):
    """The tone's frequency in Hz between two monotonic times, from its zero crossings (the
    songs are pure sines)."""
    left = recording.samples(begin, end)[::recording.channels]
    crossings = sum(1 for a, b in zip(left, left[1:]) if (a < 0) != (b < 0))
    return crossings / 2 / (len(left) / recording.rate)


def wait_tone(recording, song, window=0.3, timeout=30):
    """Waits until the last `window` seconds on the sink are `song`'s tone."""
    frequency = lofi_server.SONGS[song][0]
    heard = ["nothing"]

    def sounding():
        now = recording.recorded_until()
        if recording.level(now - window, now) < AUDIBLE:
            heard[0] = "silence"
            return False
        found = pitch(recording, now - window, now)
        heard[0] = f"{found:.0f} Hz"
        return abs(found - frequency) <= 0.03 * frequency

    try:
        wait_until(sounding, timeout=timeout, interval=0.1,
                   what=f"the song {song!r} ({frequency} Hz) on the sink")
    except WaitTimeout as error:
        raise WaitTimeout(f"{error}; last heard: {heard[0]}") from None


def wait_silent(recording, window=0.3, timeout=30):
    """Waits until the last `window` seconds on the sink are silent; returns when that is."""
    def silent():
        now = recording.recorded_until()
        return recording.level(now - window, now) < SILENCE

    wait_until(silent, timeout=timeout, interval=0.1, what="silence on the sink")
    return recording.recorded_until()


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


# --- the host, its certificate and the policy ------------------------------------------------


# Which certificate the app is told to trust: the server's, none, or a file that holds none.
TRUST = {
    "trusted": lambda lofi: lofi.app_env,
    "untrusted": lambda lofi: None,
    "not-a-certificate": lambda lofi: {lofi_server.CERT_ENV: str(lofi.media.key)},
}


@pytest.mark.parametrize("trust", TRUST)
def test_the_page_fetches_the_playlist_over_https_only_with_the_test_certificate(
        lofi, launch, trust):
    manifest = [lofi_server.lofi_set("smoke", "Smoke Set", "one")]
    lofi.serve_playlist(manifest)
    running = launch(page=True, env=TRUST[trust](lofi))
    page = running.page
    page.execute(WATCH_POLICY)

    answer = page.session.execute_async(FETCH, URL + PLAYLIST_PATH)

    if trust == "trusted":
        assert answer.get("status") == 200, answer
        assert json.loads(answer["body"]) == manifest
    else:
        # WebKit refuses the certificate: the request never reaches the server's HTTP layer.
        assert "error" in answer, answer
        assert lofi.refused_handshakes > 0
        assert lofi.requested(PLAYLIST_PATH) == []
    if trust == "not-a-certificate":
        assert "no test certificate from" in running.app.stdout() + running.app.stderr()
    assert violations(page) == []


def test_the_fallback_song_plays_audibly_from_the_host(lofi, launch, recording):
    page = launch(page=True, env=lofi.app_env).page
    failure = page.session.execute_async(PLAY, URL + FALLBACK_PATH)
    assert failure is None, failure
    wait_tone(recording, "fallback")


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


# --- the player ------------------------------------------------------------------------------

BAR = '[data-testid="floating-bar"]'
FALLBACK_TITLE = "Offline / Fallback"
SET_A = lofi_server.lofi_set("set-a", "Rainy Desk", "one", "two", "three")
SET_B = lofi_server.lofi_set("set-b", "Night Train", "four", "five", duration="42:00")
MANIFEST = [SET_A, SET_B]

# Every media element the page plays from now on is kept, the last one in __lofiMedia: the
# player's element is not in the document.
WATCH_MEDIA = """
const play = HTMLMediaElement.prototype.play;
HTMLMediaElement.prototype.play = function (...args) {
  window.__lofiMedia = this;
  return play.apply(this, args);
};
"""

MEDIA_STATE = """
const media = window.__lofiMedia;
return media ? { paused: media.paused, time: media.currentTime, volume: media.volume,
                 src: media.currentSrc } : null;
"""

# The set title sits between the set chevrons, the counter (and the duration) on the line below.
VIEW_TEXT = """
const previous = document.querySelector(arguments[0] + ' button[aria-label="Previous Set"]');
if (!previous) return null;
const block = previous.parentElement;
const words = (element) => [...element.children].map((child) => child.textContent.trim())
  .filter((text) => text).join(" ");
return { title: block.textContent.trim(), counter: words(block.nextElementSibling) };
"""


def button(page, label):
    return page.session.find(f'{BAR} button[aria-label="{label}"]')


def exists(page, css):
    return page.execute("return !!document.querySelector(arguments[0])", css)


def view(page):
    return page.execute(VIEW_TEXT, BAR)


def wait_view(page, title, counter):
    wait_equal(lambda: view(page), {"title": title, "counter": counter},
               what="the lo-fi view's set and song")


def wait_label(page, label):
    wait_until(lambda: exists(page, f'{BAR} button[aria-label="{label}"]'),
               what=f"the {label!r} button")


def start_lofi(lofi, launch, manifest=MANIFEST):
    """The app with its page (a conftest `Running`) in the Lofi mode, once the view shows the
    first set of `manifest`; None keeps the server's playlist answers as the test set them
    and waits for the fallback."""
    if manifest is not None:
        lofi.serve_playlist(manifest)
    running = launch(page=True, env=lofi.app_env)
    page = running.page
    wait_until(lambda: exists(page, BAR), what="the bar")
    page.execute(WATCH_MEDIA)
    title = manifest[0]["title"] if manifest else FALLBACK_TITLE
    button(page, "Switch to Lofi").click()
    wait_until(lambda: (view(page) or {}).get("title") == title, what=f"the set {title!r}")
    return running


def media(page):
    return page.execute(MEDIA_STATE)


SET_SLIDER = """
const [css, value] = arguments;
const input = document.querySelector(css);
// As a drag leaves it: the value set by the browser, then an input event.
Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, value);
input.dispatchEvent(new Event("input", { bubbles: true }));
"""


def song_path(name):
    return f"/songs/{name}.mp3"


def test_switching_to_lofi_plays_the_first_song_of_the_playlist(lofi, launch, recording):
    page = start_lofi(lofi, launch).page
    wait_tone(recording, "one")
    wait_label(page, "Pause")
    wait_view(page, "Rainy Desk", "Track 1/3")
    assert lofi.requested(song_path("one"))

    button(page, "Pause").click()
    wait_silent(recording)
    wait_label(page, "Play")
    assert media(page)["paused"] is True


# Each click, and the set, counter and song it leads to; paused before the first.
MOVES = [
    ("Next Song", "Rainy Desk", "Track 2/3", "two"),  # a move also asks for playback
    ("Previous Song", "Rainy Desk", "Track 1/3", "one"),
    ("Previous Song", "Rainy Desk", "Track 3/3", "three"),  # before the first song: the last
    ("Next Song", "Rainy Desk", "Track 1/3", "one"),  # after the last song: the first
    ("Next Set", "Night Train", "Track 1/2 • 42:00", "four"),
    ("Next Song", "Night Train", "Track 2/2 • 42:00", "five"),
    ("Next Set", "Rainy Desk", "Track 1/3", "one"),  # after the last set: the first, song 1
    ("Previous Set", "Night Train", "Track 1/2 • 42:00", "four"),  # and back across the start
]


def test_next_and_previous_move_through_sets_and_songs(lofi, launch, recording):
    page = start_lofi(lofi, launch).page
    wait_tone(recording, "one")
    button(page, "Pause").click()
    wait_silent(recording)

    for label, title, counter, song in MOVES:
        button(page, label).click()
        wait_view(page, title, counter)
        wait_tone(recording, song)
        assert media(page)["src"] == lofi_server.song_url(song), label


def test_volume_zero_keeps_the_stream_running_silently(lofi, launch, recording):
    page = start_lofi(lofi, launch).page
    wait_tone(recording, "one")
    slider = f'{BAR} input[aria-label="Lofi Volume"]'

    page.execute(SET_SLIDER, slider, "0")
    silent_from = wait_silent(recording)
    wait_label(page, "Unmute Lofi")
    # Silent, but playing on: the element runs and its song goes on.
    before = media(page)
    assert before["paused"] is False and before["volume"] == 0
    wait_until(lambda: media(page)["time"] >= before["time"] + 1.0,
               what="the muted song to play on")
    recording.wait_until_recorded(time.monotonic())
    loudest = max(rms for _, rms in recording.levels(silent_from, recording.recorded_until()))
    assert loudest < SILENCE
    # The play button shows what the user hears.
    wait_label(page, "Play")

    running_at = media(page)["time"]
    button(page, "Unmute Lofi").click()
    wait_tone(recording, "one")
    after = media(page)
    assert after["volume"] == pytest.approx(0.5, abs=1e-4) and after["time"] >= running_at
    wait_label(page, "Pause")


# Two failed answers: error statuses, or bodies that are no valid playlist (not JSON; a set
# with a plain http song).
PLAIN_HTTP_SET = {**SET_B, "sources": [lofi_server.song_url("four").replace("https:", "http:")]}
FETCH_TIMEOUT = 10  # seconds the page waits for a playlist answer
FAILURES = {
    "statuses": (503, 500),
    "bad-bodies": (b'[{"id": "cut', [SET_A, PLAIN_HTTP_SET]),
}


@pytest.mark.parametrize("failures", FAILURES)
def test_a_playlist_served_after_two_failures_replaces_the_fallback_on_the_retry_schedule(
        lofi, launch, recording, failures):
    lofi.serve_playlist(*FAILURES[failures], MANIFEST)
    # The first answer waits until the page has settled (WebDriver attaching holds it up for
    # a while), the third until the fallback has been seen after two failures.
    lofi.hold_playlist(1, 3)
    page = start_lofi(lofi, launch, manifest=None).page
    wait_view(page, FALLBACK_TITLE, "Track 1/1")
    lofi.wait_for_requests(PLAYLIST_PATH, 1)
    lofi.release_playlist(1)
    wait_tone(recording, "fallback")

    first, second, third = lofi.wait_for_requests(PLAYLIST_PATH, 3)[:3]
    # The schedule waits 2 s after the first failure and 4 s after the second; how late a
    # busy machine runs the timer is allowed for up to the next step of the schedule. An
    # answer held past the page's fetch timeout failed when the page gave up on it.
    def failed_at(request):
        return min(request.answered, request.at + FETCH_TIMEOUT)

    waits = (second.at - failed_at(first), third.at - failed_at(second))
    assert 1.9 <= waits[0] < 3.9 and 3.9 <= waits[1] < 7.9, f"waits of {waits}"
    assert view(page)["title"] == FALLBACK_TITLE

    lofi.release_playlist(3)
    wait_view(page, "Rainy Desk", "Track 1/3")
    # Playback was asked for, so the new list plays at once.
    wait_tone(recording, "one")
    assert len(lofi.requested(PLAYLIST_PATH)) == 3, lofi.summary()


CACHE_KEY = "murmel.lofi-playlist.v1"
# What the page finds in its cache when it starts again with the host failing, and the set it
# then shows: the list it fetched last time, or one that a plain http song makes invalid.
CACHED = {
    "fetched-before": (None, "Rainy Desk"),
    "with-an-http-song": ([SET_A, PLAIN_HTTP_SET], FALLBACK_TITLE),
}


@pytest.mark.parametrize("cached", CACHED)
def test_a_page_that_starts_again_while_the_host_fails_uses_a_valid_cached_playlist(
        lofi, launch, cached):
    seeded, expected = CACHED[cached]
    page = start_lofi(lofi, launch).page
    wait_until(lambda: page.execute("return localStorage.getItem(arguments[0])", CACHE_KEY),
               what="the fetched playlist in the cache")
    if seeded is not None:
        page.execute("localStorage.setItem(arguments[0], arguments[1])", CACHE_KEY,
                     json.dumps(seeded))
    lofi.serve_playlist(503)
    asked_before = len(lofi.requested(PLAYLIST_PATH))

    page.execute("location.reload()")
    page.wait_ready()
    wait_until(lambda: exists(page, BAR), what="the bar after the reload")
    lofi.wait_for_requests(PLAYLIST_PATH, asked_before + 1)
    if exists(page, f'{BAR} button[aria-label="Switch to Lofi"]'):
        button(page, "Switch to Lofi").click()
    wait_view(page, expected, "Track 1/3" if expected == "Rainy Desk" else "Track 1/1")


@pytest.mark.parametrize("broken", [lofi_server.MISSING, lofi_server.STALL])
def test_a_song_that_fails_leaves_the_player_usable(lofi, launch, recording, broken):
    manifest = [lofi_server.lofi_set("broken", "Broken Set", broken, "two")]
    page = start_lofi(lofi, launch, manifest).page
    lofi.wait_for_requests(song_path(broken), 1)
    wait_silent(recording)
    wait_label(page, "Play")
    wait_view(page, "Broken Set", "Track 1/2")

    # Playback is still asked for: the next song plays without pressing play.
    button(page, "Next Song").click()
    wait_view(page, "Broken Set", "Track 2/2")
    wait_tone(recording, "two")
    wait_label(page, "Pause")


# A playlist the app turns down although the host answers 200, whether the host admits the
# page's origin, and what the log says about it.
REJECTED = {
    "numeric-duration": ([{**SET_A, "duration": 2520}], True,
                         'set 1 ("set-a"): "duration" must be a text such as "42:00"; '
                         "found a number (2520)"),
    "no-cors-header": (MANIFEST, False, '"Access-Control-Allow-Origin: murmel://localhost"'),
}


@pytest.mark.parametrize("rejected", REJECTED)
def test_a_fetched_playlist_the_app_turns_down_is_logged_once_with_the_reason(
        lofi, launch, rejected):
    manifest, cors, reason = REJECTED[rejected]
    lofi.cors = cors
    lofi.serve_playlist(manifest)
    running = launch(page=True, env=lofi.app_env)
    # The third request comes after the second failure: by then two were logged or not.
    requests = lofi.wait_for_requests(PLAYLIST_PATH, 3)
    assert {r.status for r in requests} == {200}

    def lines():
        return [line for line in running.app.log_file.read_text(errors="replace").splitlines()
                if "Lo-fi playlist" in line]

    [line] = wait_until(lines, timeout=30, what="the rejected playlist in the log file")
    assert f"Lo-fi playlist {URL}{PLAYLIST_PATH} not used:" in line and reason in line, line
    assert lines() == [line]
    print(line)


# The songs of a set, and where the end of the first one leads.
ENDINGS = {
    "only-song-again": (("short",), "Track 1/1", "short"),
    "next-song": (("short", "two"), "Track 2/2", "two"),
}


@pytest.mark.parametrize("ending", ENDINGS)
def test_the_end_of_a_song_plays_the_next_one_of_its_set(lofi, launch, recording, ending):
    songs, counter, then = ENDINGS[ending]
    page = start_lofi(lofi, launch, [lofi_server.lofi_set("ends", "Short Set", *songs)]).page
    wait_tone(recording, "short")
    wait_until(lambda: len(lofi.requested(song_path(then))) >= (2 if then == "short" else 1),
               what=f"{then!r} asked for after the end of 'short'")
    wait_view(page, "Short Set", counter)
    wait_tone(recording, then)
    wait_label(page, "Pause")


LONG_SET = lofi_server.lofi_set("long", "Late Night Study Session with Warm Tape Hiss", "one",
                                "two", "three", duration="1:02:03")


@pytest.mark.window_manager
def test_screenshot_of_the_lofi_view_in_each_layout(lofi, launch, tmp_path):
    running = start_lofi(lofi, launch, [LONG_SET, SET_A])
    page, window = running.page, main_window(running.app)
    wait_label(page, "Pause")
    for layout in each_layout(page, window):
        path = tmp_path / f"lofi-{layout}.png"
        geometry = painted_capture(page, window, path)
        assert (geometry.width, geometry.height) == SIZES[layout]
        print(f"{layout}: {path}")
    # The compact layout names the set that plays.
    assert page.execute("return document.querySelector(arguments[0]).textContent", BAR) \
        .count(LONG_SET["title"]) == 1
