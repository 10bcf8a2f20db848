"""The ambient player in the real app: what reaches the sound card (the null sink's monitor),
the window geometry of its layouts and of the Preferences view, and how the bar looks."""

import json
import math
import subprocess
import time

import pytest

from harness import screen, xwin
from harness.audio import SILENCE, dbfs, percentile
from harness.monitor import moved_monitor
from harness.wait import WaitTimeout, wait_equal, wait_until
from test_windows import click_element, input_region_sent

BAR = '[data-testid="floating-bar"]'
MIXER = 'section[aria-label="Sound Mixer"]'
SIZES = {"expanded": (744, 100), "compact": (500, 60), "preferences": (860, 640)}
# A monitor away from the screen's origin, so that "centred on its monitor" and "its top"
# differ from the screen's centre and top (Xvfb has one output; see harness/monitor.py).
MONITOR = xwin.Geometry(x=960, y=200, width=960, height=800)


def record(**fields):
    """The app settings record as the app stores it, with the player's fields."""
    settings = {"activeSounds": [], "volumes": {}, "isMuted": False, "language": "en",
                "mixPresets": [], **fields}
    return {"settings": settings}


def seeding(**fields):
    def seed(app):
        app.data_dir.mkdir(parents=True, exist_ok=True)
        (app.data_dir / "app-settings.json").write_text(json.dumps(record(**fields)))

    return seed


def stored_settings(app):
    path = app.data_dir / "app-settings.json"
    return json.loads(path.read_text())["settings"] if path.exists() else None


def button(page, label, within=BAR):
    # The bar's module arrives after the page has set the tray's labels, which is what the
    # launch waits for, so its buttons may not be drawn yet.
    css = f'{within} button[aria-label="{label}"]'
    return wait_until(lambda: page.session.find(css), what=f"the button {label!r}")


def pressed(page, within):
    """Labels of the pressed toggle buttons inside `within`."""
    return page.execute(
        "return [...document.querySelectorAll(arguments[0] + ' button[aria-pressed=\"true\"]')]"
        ".map((b) => b.getAttribute('aria-label')).sort()",
        within,
    )


def main_window(app):
    return xwin.find_one(pid=app.pid, title="Murmel", viewable=True)


def centred(monitor, size, y):
    width, height = size
    return xwin.Geometry(monitor.x + (monitor.width - width) // 2, y, width, height)


def wait_geometry(window, expected, what):
    wait_equal(window.geometry, expected, what=what)


@pytest.fixture
def monitor():
    with moved_monitor(MONITOR) as geometry:
        yield geometry


def wait_shown(page, within, timeout=30):
    wait_until(lambda: page.execute("return !!document.querySelector(arguments[0])", within),
               timeout=timeout, what=f"{within} in the page")


def start_player(launch, prepare=None):
    """The app with its page attached, once the bar is on screen (and listening to the shell:
    it subscribes as it mounts, and an event sent before that is not seen by it)."""
    running = launch(page=True, prepare=prepare)
    wait_shown(running.page, BAR)
    return running, main_window(running.app)


# Opacity alone may still read 1 just after the fade-out began; pointer-events flips at once.
BAR_SHOWN = """
const style = getComputedStyle(document.querySelector(arguments[0]));
return style.opacity === "1" && style.pointerEvents !== "none";
"""


# The button each layout shows to leave it.
SWITCH_AWAY = {"expanded": "Compact Mode", "compact": "Expand"}


def switch_layout(page, window, layout, expected):
    """Switches to `layout`; waits for the window's `expected` geometry and the bar."""
    button(page, SWITCH_AWAY["compact" if layout == "expanded" else "expanded"]).click()
    wait_geometry(window, expected, f"the {layout} window")
    # The page's viewport follows the window a little later; the bar fades back in after that.
    wait_equal(lambda: page.execute("return [innerWidth, innerHeight]"),
               [expected.width, expected.height], what="the page's viewport")
    wait_until(lambda: page.execute(BAR_SHOWN, BAR), what="the bar to fade back in")


def each_layout(page, window):
    """Yields "expanded", then switches the bar to its compact layout and yields "compact"."""
    yield "expanded"
    switch_layout(page, window, "compact", centred(xwin.screen_geometry(), SIZES["compact"], 25))
    yield "compact"


# --- sound -----------------------------------------------------------------------------------


def test_a_selected_sound_sounds_and_mute_silences_it_within_half_a_second(murmel, recording):
    page = murmel.page
    chosen = time.monotonic()
    button(page, "Rain").click()
    assert pressed(page, BAR) == ["Rain"]
    audible = recording.wait_audible(after=chosen)
    recording.wait_until_recorded(audible + 1.0)
    playing = recording.level(audible + 0.5, audible + 1.0)

    muted_at = time.monotonic()
    button(page, "Mute All").click()

    # The fade is timed from where the sound first halves: how long the click took to reach
    # the page is no part of it (and grows on a busy machine).
    def halved():
        for moment, rms in recording.levels(muted_at, recording.recorded_until()):
            if rms < playing / 2:
                return moment
        return None

    fading = wait_until(halved, what="the mix to fade after Mute All")
    recording.wait_until_recorded(fading + 1.5)
    after_half_second = recording.level(fading + 0.4, fading + 0.5)
    assert after_half_second <= playing / 10, (
        f"0.5 s into the fade the level is {dbfs(after_half_second):.1f} dBFS, "
        f"playing it was {dbfs(playing):.1f} dBFS")
    assert recording.level(fading + 1.0, fading + 1.5) < SILENCE
    assert pressed(page, BAR) == ["Mute All", "Rain"]
    wait_until(lambda: (stored_settings(murmel.app) or {}).get("isMuted") is True,
               what="the muted mix in the record")


STORED_MIX = {"activeSounds": ["rain", "fire"], "volumes": {"rain": 0.6, "fire": 0.8}}


# Rain and fire are busy loops; brown noise changes slowly from sample to sample, so a hard
# step at its start would stand out most.
@pytest.mark.parametrize("mix", [STORED_MIX, {"activeSounds": ["brown-noise"]}],
                         ids=["rain-and-fire", "brown-noise"])
def test_a_stored_mix_sounds_after_start_without_a_click(launch, recording, mix):
    app = launch(prepare=seeding(**mix)).app
    # How soon it sounds is measured by `make bench`; here it only has to sound at all.
    onset = recording.wait_audible(after=app.started_at, timeout=60)

    recording.wait_until_recorded(onset + 4.0)
    # A click is one sample-to-sample step far beyond the loops' own steps once they play.
    steady = percentile([j for ch in recording.jumps(onset + 1.5, onset + 4.0) for j in ch], 0.999)
    worst = max(max(ch) for ch in recording.jumps(onset - 0.5, onset + 1.5))
    assert worst <= 10 * steady, (
        f"a step of {worst:.4f} at the start; the loops' 99.9th percentile is {steady:.4f}")
    app.assert_running()


def test_a_stored_muted_mix_stays_silent_until_unmuted(launch, recording):
    running = launch(page=True, prepare=seeding(**STORED_MIX, isMuted=True))
    page, started = running.page, running.app.started_at
    wait_until(lambda: pressed(page, BAR) == ["Fire", "Mute All", "Rain"],
               what="the restored, muted mix in the bar")
    # By now an unmuted mix would have been sounding for a while.
    quiet_until = max(time.monotonic(), started + 4.0)
    recording.wait_until_recorded(quiet_until)
    loudest = max(rms for _, rms in recording.levels(started, quiet_until, window=0.05))
    assert loudest < SILENCE, f"the muted mix reached {dbfs(loudest):.1f} dBFS"

    unmuted_at = time.monotonic()
    button(page, "Mute All").click()
    recording.wait_audible(after=unmuted_at)
    assert pressed(page, BAR) == ["Fire", "Rain"]


PRESET = {"id": "study", "name": "Study", "activeSounds": ["rain"], "volumes": {"rain": 0.6},
          "createdAt": 1_700_000_000_000}


PLAY_READY = """
const b = document.querySelector(arguments[0] + ' button[aria-label="Resume All"]');
return !!b && !b.hasAttribute('aria-disabled');
"""


# Nothing selected at start: the user had switched everything off, or an older version left
# the empty mix muted by a press of Resume All. Each case waits for the record to be read.
@pytest.mark.parametrize("stored, ready, press, selected", [
    ({"lastMix": STORED_MIX}, PLAY_READY, "Resume All", ["Fire", "Rain"]),
    ({"isMuted": True, "mixPresets": [PRESET]}, PLAY_READY, "Resume All", ["Rain"]),
    ({"isMuted": True}, None, "Rain", ["Rain"]),
], ids=["last-mix", "preset-used-last", "sound-chosen-after-a-mute"])
def test_play_with_nothing_selected_is_heard(launch, recording, stored, ready, press, selected):
    running = launch(page=True, prepare=seeding(**stored))
    page = running.page
    if ready:
        wait_until(lambda: page.execute(ready, BAR), what="Resume All ready for the stored mix")
    else:
        wait_until(lambda: pressed(page, BAR) == ["Mute All"], what="the restored muted mix")
    pressed_at = time.monotonic()
    button(page, press).click()
    recording.wait_audible(after=pressed_at)
    # Heard, and shown so: the sounds on, the mix not muted.
    assert pressed(page, BAR) == selected
    running.app.assert_running()


CHOOSE_A_SOUND = {"en": "Choose a sound to play", "ko": "재생할 사운드를 먼저 선택하세요"}
UNAVAILABLE = """
const b = document.querySelector(arguments[0] + ' button[aria-label="' + arguments[1] + '"]');
return !!b && b.getAttribute('aria-disabled') === 'true' && b.title === arguments[1];
"""


def hover_element(page, window, css):
    """Moves the X pointer to the middle of a page element, as a user would before a click."""
    box = page.execute("const r = document.querySelector(arguments[0]).getBoundingClientRect();"
                       "return [r.left + r.width / 2, r.top + r.height / 2]", css)
    g = window.geometry()
    subprocess.run(["xdotool", "mousemove", "--sync", str(g.x + round(box[0])),
                    str(g.y + round(box[1]))], check=True, timeout=30)


def park_pointer():
    """Moves the X pointer to the screen's bottom-right corner, away from the bar, so that no
    tooltip of an earlier test's last hover shows in a screenshot."""
    display = xwin.screen_geometry()
    subprocess.run(["xdotool", "mousemove", "--sync", str(display.width - 1),
                    str(display.height - 1)], check=True, timeout=30)


def around(*areas):
    """The smallest area holding every one of `areas`, kept on the screen."""
    display = xwin.screen_geometry()
    left = max(0, min(a.x for a in areas))
    top = max(0, min(a.y for a in areas))
    right = min(display.width, max(a.x + a.width for a in areas))
    bottom = min(display.height, max(a.y + a.height for a in areas))
    return xwin.Geometry(left, top, right - left, bottom - top)


# A first start: nothing selected, no last mix and no preset. Play is dimmed where it always
# is, and hovering it says what to do; the tooltip is the desktop's own, a window of the app.
@pytest.mark.window_manager
@pytest.mark.parametrize("lang", ["en_US.UTF-8", "ko_KR.UTF-8"])
def test_screenshot_of_play_with_nothing_to_start_and_its_tooltip(launch, tmp_path, lang):
    running = launch(page=True, lang=lang)
    page, app = running.page, running.app
    label = CHOOSE_A_SOUND[lang[:2]]
    wait_until(lambda: page.execute(UNAVAILABLE, BAR, label), what="Play shown unavailable")
    window = main_window(app)
    input_region_sent(page)
    before = xwin.viewable_windows(app.pid)
    hover_element(page, window, f'{BAR} button[aria-label="{label}"]')
    tooltip = xwin.wait_new_window(app.pid, before)
    wait_until(lambda: tooltip.geometry().width > 0, what="the tooltip's size")
    path = tmp_path / f"play-unavailable-{lang[:2]}.png"
    area = around(window.geometry(), tooltip.geometry())
    screen.save_png(area, screen.capture(area), path)
    print(f"{lang[:2]}: {path}")


# --- geometry --------------------------------------------------------------------------------

OLDER = {"id": "older", "name": "Evening", "activeSounds": ["wind"], "volumes": {"wind": 0.4},
         "createdAt": 1_700_000_000_000, "lastUsedAt": 1_700_000_500_000}
RECENT = {"id": "recent", "name": "Study", "activeSounds": ["waves", "cafe"],
          "volumes": {"waves": 0.3, "cafe": 0.7}, "createdAt": 1_700_000_100_000,
          "lastUsedAt": 1_700_000_900_000}


@pytest.mark.window_manager
@pytest.mark.parametrize("layout", ["expanded", "compact"])
def test_sound_mixer_from_the_tray_enlarges_the_window_and_closing_restores_it(
        launch, monitor, layout):
    running, window = start_player(
        launch, seeding(activeSounds=["stream"], mixPresets=[OLDER, RECENT]))
    page, app, tray = running.page, running.app, running.tray
    wait_geometry(window, centred(monitor, SIZES["expanded"], monitor.y + 25), "the start place")
    if layout == "compact":
        switch_layout(page, window, "compact",
                      centred(monitor, SIZES["compact"], monitor.y + 25))
    window.move(monitor.x + 40, monitor.y + 300)  # somewhere the view would not put it back
    before = window.geometry()
    assert (before.x, before.y) == (monitor.x + 40, monitor.y + 300)

    tray.click("Show Window")
    window.wait_viewable(False)
    assert xwin.focused() != window
    tray.click("Sound Mixer")
    window.wait_viewable(True)
    wait_geometry(window, centred(monitor, SIZES["preferences"], monitor.y + 50),
                  "the Preferences view")
    wait_until(lambda: xwin.focused() == window, what=f"{window!r} to have the focus")

    # The most recent preset is applied: its sounds are on in the mixer and in the record.
    wait_shown(page, MIXER)
    wait_until(lambda: pressed(page, MIXER) == ["Cafe", "Waves"], what="the Study preset's tiles")
    assert page.execute(
        "return [...document.querySelectorAll(arguments[0] + ' button[aria-haspopup]')]"
        ".map((b) => b.textContent.trim())", MIXER) == ["Study"]
    wait_until(lambda: stored_settings(app)["activeSounds"] == ["waves", "cafe"],
               what="the preset's sounds in the record")
    assert stored_settings(app)["volumes"]["cafe"] == 0.7

    button(page, "Close settings", within="body").click()
    wait_geometry(window, before, "the place before the view")
    wait_shown(page, f'{BAR} button[aria-label="{SWITCH_AWAY[layout]}"]')  # the same layout


@pytest.mark.window_manager
def test_layout_switch_keeps_the_window_centred_on_its_monitor_at_its_height(launch, monitor):
    running, window = start_player(launch)
    page = running.page
    wait_geometry(window, centred(monitor, SIZES["expanded"], monitor.y + 25), "the start place")
    y = monitor.y + 420
    window.move(monitor.x + 10, y)  # off centre, lower down
    for layout in ("compact", "expanded", "compact"):
        switch_layout(page, window, layout, centred(monitor, SIZES[layout], y))


# --- looks -----------------------------------------------------------------------------------


def capture(window):
    """The window's area of the screen (with no compositor, transparency is black)."""
    g = window.geometry()
    return g, screen.capture(g)


def variety(pixels):
    """(distinct colours, standard deviation of the grey level from 0 to 1)."""
    colours = {pixels[i:i + 3] for i in range(0, len(pixels), 3)}
    greys = [(pixels[i] + pixels[i + 1] + pixels[i + 2]) / 765 for i in range(0, len(pixels), 3)]
    mean = sum(greys) / len(greys)
    return len(colours), math.sqrt(sum((g - mean) ** 2 for g in greys) / len(greys))


def drawn(pixels):
    colours, spread = variety(pixels)
    return colours > 50 and spread > 0.05


# Resolves once the page has drawn arguments[0] more frames.
_FRAMES = """
const [count, done] = arguments;
let left = count;
(function next() {
  if (left-- <= 0) return done(true);
  requestAnimationFrame(next);
})();
"""


def painted_capture(page, window, path, timeout=60, frames=10, at_rest=True):
    """Saves a capture of the page at rest: once its transitions have ended and its frames are
    drawn, the first capture that shows a drawing and stays the same while the page draws
    `frames` more frames (the screen lags the page: after a resize it shows the previous
    frame, cut to size, for a while). at_rest=False skips waiting for the transitions, for a
    page that is never at rest but stands still on screen for a while, such as a running
    countdown between two seconds."""
    if at_rest:
        page.wait_at_rest(timeout)
    seen = []

    def probe():
        current = capture(window)
        settled = bool(seen) and seen[0] == current
        seen[:] = [current]
        if settled and drawn(current[1]):
            return current
        page.session.execute_async(_FRAMES, frames, timeout=timeout)
        return None

    try:
        geometry, pixels = wait_until(probe, timeout=timeout, interval=0,
                                      what="a settled drawing in the window")
    except WaitTimeout:
        if seen:
            screen.save_png(*seen[0], path)
            colours, spread = variety(seen[0][1])
            pytest.fail(f"{path} looks blank or keeps changing: {colours} colours, "
                        f"grey spread {spread:.3f}")
        raise
    screen.save_png(geometry, pixels, path)
    return geometry


@pytest.mark.window_manager
def test_screenshot_of_each_layout_shows_the_bar(launch, tmp_path):
    running, window = start_player(launch, seeding(activeSounds=["stream", "rain"], isMuted=True))
    page = running.page
    wait_until(lambda: pressed(page, BAR) == ["Mute All", "Rain", "Stream"],
               what="the restored mix in the bar")
    for layout in each_layout(page, window):
        path = tmp_path / f"bar-{layout}.png"
        geometry = painted_capture(page, window, path)
        assert (geometry.width, geometry.height) == SIZES[layout]
        print(f"{layout}: {path}")


@pytest.mark.window_manager
def test_sound_mixer_chosen_while_the_page_starts_still_opens_it(launch):
    # Chosen the moment the tray appears, before the bar listens for views to open.
    running = launch()
    running.tray.click("Sound Mixer")
    window = main_window(running.app)
    wait_until(lambda: (window.geometry().width, window.geometry().height) == SIZES["preferences"],
               timeout=60, what="the Preferences view opened by the early choice")


NOTICE = '[data-testid="update-notice"]'
NOTICE_ROOM = 28
CLOSE = {"en": "Close", "ko": "닫기"}
NOTICE_SHOWN = """
const notice = document.querySelector(arguments[0]);
return !!notice && getComputedStyle(notice).opacity === "1";
"""
BOXES = """
const box = (css) => {
  const r = document.querySelector(css).getBoundingClientRect();
  return [r.left, r.top, r.right, r.bottom];
};
return { notice: box(arguments[0]), bar: box(arguments[1]), viewport: [innerWidth, innerHeight] };
"""


@pytest.mark.window_manager
@pytest.mark.parametrize("lang", ["en_US.UTF-8", "ko_KR.UTF-8"])
def test_screenshot_of_the_update_notice_above_each_layout(launch, tmp_path, lang):
    running = launch(page=True, lang=lang)
    page = running.page
    wait_shown(page, BAR)
    window = main_window(running.app)
    park_pointer()
    page.execute("window.__DESKVIEW__.emit('update-available', '2.0.0'); return null;")
    wait_until(lambda: page.execute(NOTICE_SHOWN, NOTICE), what="the update notice to show")
    for layout in ("expanded", "compact"):
        width, height = SIZES[layout]
        if layout == "compact":
            button(page, SWITCH_AWAY["expanded"]).click()
        wait_until(lambda: (window.geometry().width, window.geometry().height)
                   == (width, height + NOTICE_ROOM), what=f"the {layout} window with the room")
        wait_equal(lambda: page.execute("return [innerWidth, innerHeight]"),
                   [width, height + NOTICE_ROOM], what="the page's viewport")
        wait_until(lambda: page.execute(BAR_SHOWN, BAR), what="the bar to fade back in")
        path = tmp_path / f"update-notice-{layout}-{lang[:2]}.png"
        painted_capture(page, window, path)
        print(f"{layout}: {path}")
        boxes = page.execute(BOXES, NOTICE, BAR)
        notice, bar, (view_width, view_height) = boxes["notice"], boxes["bar"], boxes["viewport"]
        assert notice[3] <= bar[1], f"{layout}: the notice {notice} covers the bar {bar}"
        assert 0 <= notice[1] and bar[3] <= view_height and 0 <= bar[0] and bar[2] <= view_width, (
            f"{layout}: {boxes} does not fit the window")
    # The notice takes the pointer's clicks like the pill: its close button sends it away.
    input_region_sent(page)
    click_element(page, window, f'{NOTICE} button[aria-label="{CLOSE[lang[:2]]}"]')
    wait_until(lambda: not page.execute("return !!document.querySelector(arguments[0])", NOTICE),
               what="the notice to leave")
