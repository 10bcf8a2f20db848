"""The bar's volume pop-up in the real app, handled with the real X pointer: reached from its
tile in 1 px steps, dragged, and drawn wholly inside the 744 x 100 window."""

import json
import subprocess

from harness import xwin
from harness.wait import wait_equal, wait_until

BAR = '[data-testid="floating-bar"]'
RAIN = f'{BAR} button[aria-label="Rain"]'
RAIN_SLIDER = f'{BAR} input[aria-label="Rain volume"]'
WINDOW_SIZE = (744, 100)


def seed_rain(app):
    app.data_dir.mkdir(parents=True, exist_ok=True)
    record = {"activeSounds": ["rain"], "volumes": {"rain": 0.5}, "isMuted": False,
              "language": "en", "mixPresets": []}
    (app.data_dir / "app-settings.json").write_text(json.dumps({"settings": record}))


def stored_volume(app, sound):
    path = app.data_dir / "app-settings.json"
    return json.loads(path.read_text())["settings"]["volumes"][sound]


def rect(page, css, parent=False):
    """The bounding box of the element (or of its parent) in page coordinates (CSS pixels)."""
    return page.execute(
        "const found = document.querySelector(arguments[0]);"
        "const r = (arguments[1] ? found.parentElement : found).getBoundingClientRect();"
        "return {left: r.left, top: r.top, right: r.right, bottom: r.bottom};", css, parent)


def centre(box):
    return round((box["left"] + box["right"]) / 2), round((box["top"] + box["bottom"]) / 2)


# What the page last saw of the pointer: the test waits on it after every step, so each 1 px
# step is a motion the page has handled, not one that the toolkit merged with the next.
_FOLLOW_POINTER = """
if (!window.__e2ePointer) {
  const seen = (window.__e2ePointer = { x: null, y: null, downs: 0, ups: 0 });
  for (const type of ["mousemove", "mousedown", "mouseup"]) {
    window.addEventListener(type, (event) => {
      seen.x = event.clientX;
      seen.y = event.clientY;
      if (type === "mousedown") seen.downs += 1;
      if (type === "mouseup") seen.ups += 1;
    }, true);
  }
}
"""

# How opaque the slider is drawn (all its ancestors' opacities) and whether it takes the pointer.
_SLIDER_SHOWN = """
const slider = document.querySelector(arguments[0]);
let opacity = 1;
for (let node = slider; node; node = node.parentElement) {
  opacity *= Number(getComputedStyle(node).opacity);
}
return { opacity, pointer: getComputedStyle(slider).pointerEvents !== "none" };
"""


class Pointer:
    """The X pointer over the window, in the page's coordinates."""

    def __init__(self, page, window):
        self.page = page
        g = window.geometry()
        self.origin = (g.x, g.y)
        page.execute(_FOLLOW_POINTER)
        # Parked outside the window, so that the first move is a motion the page sees.
        self._xdotool("mousemove", "--sync", str(g.x + g.width + 5), str(g.y + g.height + 5))

    def seen(self):
        return self.page.execute("return window.__e2ePointer")

    def _xdotool(self, *args):
        subprocess.run(["xdotool", *args], check=True, capture_output=True, timeout=10)

    def move(self, x, y):
        self._xdotool("mousemove", "--sync", str(self.origin[0] + x), str(self.origin[1] + y))
        wait_until(lambda: (s := self.seen())["x"] == x and s["y"] == y,
                   what=f"the page to see the pointer at {x},{y}")

    def creep(self, start, end):
        """From start to end one pixel at a time along the longer axis."""
        (x0, y0), (x1, y1) = start, end
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for step in range(1, steps + 1):
            self.move(round(x0 + (x1 - x0) * step / steps), round(y0 + (y1 - y0) * step / steps))

    def press(self):
        downs = self.seen()["downs"]
        self._xdotool("mousedown", "1")
        wait_until(lambda: self.seen()["downs"] > downs, what="the page to see the press")

    def release(self):
        ups = self.seen()["ups"]
        self._xdotool("mouseup", "1")
        wait_until(lambda: self.seen()["ups"] > ups, what="the page to see the release")


def slider_shown(page):
    return page.execute(_SLIDER_SHOWN, RAIN_SLIDER) == {"opacity": 1, "pointer": True}


def capture(page, window, path):
    """The screen under the window once the page is at rest and the screen shows the same
    picture twice (the screen lags the page)."""
    page.wait_at_rest()
    g = window.geometry()
    shot = ["import", "-window", "root", "-crop", f"{g.width}x{g.height}+{g.x}+{g.y}", "+repage",
            "-depth", "8", "rgb:-"]
    seen = []

    def settled():
        pixels = subprocess.run(shot, check=True, capture_output=True, timeout=20).stdout
        same = seen == [pixels]
        seen[:] = [pixels]
        return same

    wait_until(settled, interval=0.3, what="a settled picture of the window")
    subprocess.run(["convert", "-size", f"{g.width}x{g.height}", "-depth", "8", "rgb:-",
                    str(path)], input=seen[0], check=True, capture_output=True, timeout=20)
    return path


def test_the_pop_up_is_reached_in_1_px_steps_dragged_and_wholly_inside_the_window(
        launch, tmp_path):
    running = launch(page=True, prepare=seed_rain)
    page, app = running.page, running.app
    window = xwin.find_one(pid=app.pid, title="Murmel", viewable=True, timeout=20)
    wait_until(lambda: page.execute(
        "return document.querySelector(arguments[0])?.getAttribute('aria-pressed') === 'true'",
        RAIN), what="the restored Rain tile")
    assert (window.geometry().width, window.geometry().height) == WINDOW_SIZE
    wait_equal(lambda: page.execute("return [innerWidth, innerHeight, devicePixelRatio]"),
               [*WINDOW_SIZE, 1], what="the page filling the window at scale 1")

    pointer = Pointer(page, window)
    start = centre(rect(page, RAIN))
    pointer.move(*start)
    wait_until(lambda: slider_shown(page), what="the pop-up to show over the hovered tile")

    pill = rect(page, RAIN_SLIDER, parent=True)
    width, height = WINDOW_SIZE
    assert 0 <= pill["left"] and pill["right"] <= width, f"the pop-up {pill} is cut at a side"
    assert 0 <= pill["top"] and pill["bottom"] <= height, f"the pop-up {pill} is cut off"
    print(f"pop-up: {capture(page, window, tmp_path / 'volume-popup.png')}")

    # Straight down onto the thumb (at 0.5 it sits in the middle of the track).
    track = rect(page, RAIN_SLIDER)
    thumb = centre(track)
    pointer.creep(start, thumb)
    assert slider_shown(page), "the pop-up went away on the way to its slider"
    print(f"on the slider: {capture(page, window, tmp_path / 'on-the-slider.png')}")

    pointer.press()
    pointer.creep(thumb, (round(track["left"]) + 2, thumb[1]))
    pointer.release()

    wait_until(lambda: float(page.execute(
        "return document.querySelector(arguments[0]).value", RAIN_SLIDER)) < 0.2,
        what="the slider to follow the drag")
    wait_until(lambda: stored_volume(app, "rain") < 0.2, what="the lower volume in the record")
