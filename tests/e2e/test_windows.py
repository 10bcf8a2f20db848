"""The windows as the X server holds them."""

import subprocess

from harness import xwin
from harness.wait import wait_equal

MAIN_SIZE = (744, 100)  # logical; the test screen has scale 1


def screen_size():
    out = subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True, text=True,
                         check=True).stdout.split()
    return int(out[0]), int(out[1])


def test_main_window_floats_at_the_top_centre(launch):
    app = launch().app
    window = xwin.find_one(pid=app.pid, title="Murmel", viewable=True)
    screen_width, _ = screen_size()
    expected = xwin.Geometry(x=(screen_width - MAIN_SIZE[0]) // 2, y=25,
                             width=MAIN_SIZE[0], height=MAIN_SIZE[1])
    wait_equal(window.geometry, expected, what="the main window's geometry")
    assert not window.decorated()
    assert not window.override_redirect()
    assert {"ABOVE", "SKIP_TASKBAR"} <= window.net_wm_state()


def test_settings_window_hides_on_close(murmel):
    page, app = murmel.page, murmel.app
    # Its title follows its page, so it is found as the window that appears.
    before = xwin.viewable_windows(app.pid)
    page.invoke("window|show", {"label": "settings"})
    settings = xwin.wait_new_window(app.pid, before)
    assert page.invoke("window|is_visible", {"label": "settings"}) is True

    settings.close()
    settings.wait_viewable(False)
    assert settings.exists(), "closing destroyed the settings window"
    assert page.invoke("window|is_visible", {"label": "settings"}) is False
    app.assert_running()

    page.invoke("window|show", {"label": "settings"})
    settings.wait_viewable(True)
    assert xwin.viewable_windows(app.pid) - before == {settings}
