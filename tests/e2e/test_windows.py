"""The windows as the X server holds them, on the bare X server and under a window manager
(`--window-manager`): placement, the floating look, workspaces, focus and dialogs."""

import subprocess

import pytest

from harness import screen, xwin
from harness.backdrop import Backdrop
from harness.wait import wait_equal, wait_until

MAIN_SIZE = (744, 100)  # logical; the test screen has scale 1
DIALOG_SIZE = (396, 296)
ALL_WORKSPACES = 0xFFFFFFFF
FLOATING_STATE = {"ABOVE", "STICKY", "SKIP_TASKBAR", "SKIP_PAGER"}
BAR = '[data-testid="floating-bar"]'


def screen_size():
    display = xwin.screen_geometry()
    return display.width, display.height


def centre_offset(geometry):
    """How far the area's centre lies from the screen's (x, y)."""
    width, height = screen_size()
    return (geometry.x + geometry.width // 2 - width // 2,
            geometry.y + geometry.height // 2 - height // 2)


def assert_centred(window):
    """The window with its frame sits in the middle of the screen. GTK centres the client
    area and a manager then puts its frame there, so the frame may shift it by its own size."""
    left, right, top, bottom = window.frame_extents()
    dx, dy = centre_offset(window.outer_geometry())
    assert abs(dx) <= 1 + max(left, right) and abs(dy) <= 1 + max(top, bottom), (
        f"{window.outer_geometry()} is {dx}, {dy} off the screen's centre")


def toggle_shown(tray, window):
    tray.click("Show Window")
    window.wait_viewable(False)
    tray.click("Show Window")
    window.wait_viewable(True)


def floating(window):
    return FLOATING_STATE <= window.net_wm_state() and window.desktop() == ALL_WORKSPACES


def test_main_window_floats_at_the_top_centre_on_every_workspace(launch):
    running = launch()
    app, tray = running.app, running.tray
    window = xwin.find_one(pid=app.pid, title="Murmel", viewable=True)
    screen_width, _ = screen_size()
    top_centre = xwin.Geometry(x=(screen_width - MAIN_SIZE[0]) // 2, y=25,
                               width=MAIN_SIZE[0], height=MAIN_SIZE[1])
    wait_equal(window.geometry, top_centre, what="the main window's geometry")
    assert not window.decorated()
    assert not window.override_redirect()
    assert window.frame_extents() == (0, 0, 0, 0)
    # From the first map: without a window manager nothing but the client sets these.
    wait_until(lambda: floating(window),
               what=f"{FLOATING_STATE} and every workspace (now {window.net_wm_state()}, "
                    f"desktop {window.desktop()})")

    # Hidden and shown from the tray, it keeps its look and the place it was moved to.
    moved = xwin.Geometry(x=140, y=300, width=MAIN_SIZE[0], height=MAIN_SIZE[1])
    window.move(moved.x, moved.y)
    wait_equal(window.geometry, moved, what="the moved main window")
    toggle_shown(tray, window)
    wait_equal(window.geometry, moved, what="the main window shown again")
    wait_until(lambda: floating(window),
               what=f"{FLOATING_STATE} and every workspace after hide and show "
                    f"(now {window.net_wm_state()}, desktop {window.desktop()})")


def test_only_the_main_window_follows_to_another_workspace(murmel, managed):
    if not managed:
        pytest.skip("workspaces need a window manager")
    page, app = murmel.page, murmel.app
    main = xwin.find_one(pid=app.pid, title="Murmel", viewable=True)
    before = xwin.viewable_windows(app.pid)
    page.invoke("window|show", {"label": "settings"})
    settings = xwin.wait_new_window(app.pid, before)
    try:
        subprocess.run(["xdotool", "set_desktop", "1"], check=True, timeout=10)
        # The settings window leaving the screen shows that the switch happened.
        settings.wait_viewable(False)
        assert main.viewable(), "the main window stayed on the first workspace"
    finally:
        subprocess.run(["xdotool", "set_desktop", "0"], check=True, timeout=10)
    settings.wait_viewable(True)


def test_settings_window_is_centred_and_hides_on_close(murmel, managed):
    page, app = murmel.page, murmel.app
    # Its title follows its page, so it is found as the window that appears.
    before = xwin.viewable_windows(app.pid)
    page.invoke("window|show", {"label": "settings"})
    settings = xwin.wait_new_window(app.pid, before)
    assert page.invoke("window|is_visible", {"label": "settings"}) is True
    if managed:
        wait_until(lambda: settings.frame_extents() != (0, 0, 0, 0),
                   what="the window manager's frame around the settings window")
    assert_centred(settings)
    page.invoke("window|set_focus", {"label": "settings"})
    wait_until(lambda: xwin.focused() == settings,
               what=f"{settings!r} to have the focus")

    settings.close()
    settings.wait_viewable(False)
    assert settings.exists(), "closing destroyed the settings window"
    assert page.invoke("window|is_visible", {"label": "settings"}) is False
    app.assert_running()

    page.invoke("window|show", {"label": "settings"})
    settings.wait_viewable(True)
    assert xwin.viewable_windows(app.pid) - before == {settings}
    assert_centred(settings)


def test_a_dialog_opens_centred_above_and_focused(launch):
    running = launch()
    app, tray = running.app, running.tray
    tray.click("Start at Login")
    dialog = xwin.find_one(pid=app.pid, title="Success", viewable=True)
    wait_until(lambda: xwin.focused() == dialog, what=f"{dialog!r} to have the focus")
    geometry = dialog.geometry()
    assert (geometry.width, geometry.height) == DIALOG_SIZE
    assert dialog.frame_extents() == (0, 0, 0, 0)
    assert max(map(abs, centre_offset(geometry))) <= 1, f"{geometry} is not centred"
    assert not dialog.decorated()
    assert "ABOVE" in dialog.net_wm_state()

    dialog.close()
    wait_until(lambda: not dialog.exists(), what=f"{dialog!r} to close")
    app.assert_running()


BACKDROP = 0xFF00FF  # a colour the bar never draws


def near(rgb, colour, tolerance=40):
    """Within tolerance of colour in every channel (the bar's soft shadow reaches the margin)."""
    return all(abs(a - b) <= tolerance for a, b in zip(rgb, colour))


def test_main_window_corners_are_cut_and_its_margins_see_through(murmel, managed, tmp_path):
    """The corners outside the rounding show what lies beneath, on any X server (the window's
    shape); with a compositor the page's transparent margin around the bar does too."""
    page, app = murmel.page, murmel.app
    wait_until(lambda: page.execute("return !!document.querySelector(arguments[0])", BAR),
               what="the bar in the page")
    window = xwin.find_one(pid=app.pid, title="Murmel", viewable=True)
    g = window.geometry()
    width, height = g.width, g.height
    corners = [(0, 0), (width - 1, 0), (0, height - 1), (width - 1, height - 1)]
    margin = (2, height // 2)  # beside the bar, inside the window's shape
    bar_row = [(x, height // 2) for x in range(width // 4, 3 * width // 4, 8)]
    surround = xwin.Geometry(g.x - 20, g.y - 20, width + 40, height + 40)

    with Backdrop(surround, BACKDROP) as backdrop:
        seen = []

        def looks_right():
            pixels = screen.capture(g)
            seen[:] = [pixels]
            through = [near(screen.pixel(pixels, width, x, y), backdrop.rgb) for x, y in corners]
            if managed:
                through.append(near(screen.pixel(pixels, width, *margin), backdrop.rgb))
            bar_drawn = not any(near(screen.pixel(pixels, width, x, y), backdrop.rgb)
                                for x, y in bar_row)
            return all(through) and bar_drawn

        try:
            wait_until(looks_right, timeout=30, interval=0.2,
                       what="the backdrop in the corners (and margin) and the bar over it")
        finally:
            if seen:
                path = screen.save_png(g, seen[0], tmp_path / "main-window-over-backdrop.png")
                print(f"capture: {path}")


def click(x, y):
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], check=True,
                   timeout=30)


def click_element(page, window, css):
    """Clicks the middle of a page element with the X pointer, as a user would."""
    box = page.execute("const r = document.querySelector(arguments[0]).getBoundingClientRect();"
                       "return [r.left + r.width / 2, r.top + r.height / 2]", css)
    g = window.geometry()
    click(g.x + round(box[0]), g.y + round(box[1]))


# Points of the transparent margin around the pill, from the window's top-left corner, and
# the button each layout switches with.
MARGINS = {
    "expanded": {"points": [(4, 50), (372, 94), (740, 50)], "switch": "Compact Mode"},
    "compact": {"points": [(20, 30), (250, 2), (480, 30)], "switch": "Expand"},
}


def settled_in(page, window):
    """Waits for the page to fill the window's current size and send its input region."""
    g = window.geometry()
    wait_equal(lambda: page.execute("return [innerWidth, innerHeight]"), [g.width, g.height],
               what="the page's viewport")
    input_region_sent(page)
    return g


def test_clicks_in_the_bars_transparent_margin_reach_the_window_beneath(murmel):
    page, app = murmel.page, murmel.app
    window = xwin.find_one(pid=app.pid, title="Murmel", viewable=True)
    wait_until(lambda: page.execute("return !!document.querySelector(arguments[0])", BAR),
               what="the bar in the page")
    screen_width, _ = screen_size()
    with Backdrop(xwin.Geometry(0, 0, screen_width, 700), BACKDROP) as backdrop:
        for layout, sizes in (("expanded", (744, 100)), ("compact", (500, 60))):
            wait_until(lambda: (window.geometry().width, window.geometry().height) == sizes,
                       what=f"the {layout} window")
            g = settled_in(page, window)
            points = [(g.x + x, g.y + y) for x, y in MARGINS[layout]["points"]]
            for point in points:
                click(*point)
            assert backdrop.presses() == points, (
                f"clicks in the {layout} window's margin did not all pass through")
            # The pill itself still takes the clicks: its button switches the layout.
            click_element(page, window, f'{BAR} button[aria-label="{MARGINS[layout]["switch"]}"]')
        wait_until(lambda: window.geometry().width == 744, what="the expanded window again")
        assert backdrop.presses() == [], "a click on the pill went through it"


_NEXT_FRAMES = """
const done = arguments[0];
requestAnimationFrame(() => requestAnimationFrame(() => done(null)));
"""


def input_region_sent(page):
    """Returns once the page has sent the input region of its current layout: it gathers the
    changes of a frame and sends them in the next, and the shell answers the page's calls in
    the order they were made."""
    page.session.execute_async(_NEXT_FRAMES)
    page.invoke("app|version")


def test_the_preferences_view_takes_clicks_all_over_its_window(launch):
    running = launch(page=True)
    page, app, tray = running.page, running.app, running.tray
    window = xwin.find_one(pid=app.pid, title="Murmel", viewable=True)
    wait_until(lambda: page.execute("return !!document.querySelector(arguments[0])", BAR),
               what="the bar in the page")
    tray.wait_for_label("Settings...", timeout=60)
    screen_width, screen_height = screen_size()
    with Backdrop(xwin.Geometry(0, 0, screen_width, screen_height), BACKDROP) as backdrop:
        tray.click("Settings...")
        wait_until(lambda: (window.geometry().width, window.geometry().height) == (860, 640),
                   what="the Preferences view's window")
        close = 'button[aria-label="Close settings"]'
        wait_until(lambda: page.execute("return !!document.querySelector(arguments[0])", close),
                   what="the Preferences view")
        g = settled_in(page, window)
        # Low in the view's sidebar, where the bar's margin would be: the view ignores it.
        click(g.x + 20, g.y + 600)
        click_element(page, window, close)
        wait_until(lambda: window.geometry().height == MAIN_SIZE[1], what="the bar's window")
        assert backdrop.presses() == [], "a click on the Preferences view went through it"
