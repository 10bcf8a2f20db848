"""A session without a StatusNotifierItem host (plain GNOME): the bar stays shown and offers
the tray's items in a menu of its own until a host appears, and again when it goes away. The
stand-in watcher of the session plays the host coming and going."""

import pytest
from test_player import SIZES, each_layout, painted_capture
from test_windows import click, click_element, settled_in

from harness import screen, xwin
from harness.backdrop import Backdrop
from harness.tray import item_of_pid
from harness.wait import wait_until

BAR = '[data-testid="floating-bar"]'
MENU = '[role="menu"]'
MENU_ITEMS = f"{MENU} [role^='menuitem']"
BUTTON_LABEL = {"en": "Menu", "ko": "메뉴"}
NO_HOST_LOG = "the tray icon cannot be seen: no StatusNotifierItem host"
HOST_LOG = "a StatusNotifierItem host shows the tray icon"

# The menu's entries that do not depend on the update check, in order.
ENTRIES = {
    "en": ["Focus History", "Sound Mixer", "No sleep timer set", "15 minutes", "30 minutes",
           "45 minutes", "60 minutes", "90 minutes", "2 hours", "When the focus timer ends", "Off",
           "Start at Login", "한국어", "English", "Settings...", "Quit"],
    "ko": ["집중 기록", "사운드 조합", "설정된 취침 타이머 없음", "15분", "30분", "45분", "60분",
           "90분", "2시간", "집중 타이머가 끝날 때", "끄기", "로그인 시 시작", "한국어", "English",
           "설정...", "종료"],
}

# A menu whose room has been made: the window grew and it faded in.
MENU_SHOWN = f"""
const menu = document.querySelector('{MENU}');
return !!menu && getComputedStyle(menu).opacity === "1";
"""


@pytest.fixture
def no_host(session):
    """No watcher on the bus while the test runs; the next tests get it back."""
    session.stop_watcher()
    yield session
    session.start_watcher()


def main_window(app):
    return xwin.find_one(pid=app.pid, title="Murmel", viewable=True)


def menu_button(page, lang="en"):
    return f'{BAR} button[aria-label="{BUTTON_LABEL[lang]}"]'


def present(page, css):
    return page.execute("return !!document.querySelector(arguments[0])", css)


def wait_present(page, css, shown=True, timeout=60, what=None):
    wait_until(lambda: present(page, css) == shown, timeout=timeout,
               what=what or f"{css} {'in' if shown else 'gone from'} the page")


def log_text(app):
    return app.log_file.read_text(errors="replace") if app.log_file.exists() else ""


def open_menu(page, lang="en"):
    page.session.find(menu_button(page, lang)).click()
    wait_until(lambda: page.execute(MENU_SHOWN), what="the open menu")
    return page.execute(
        "return [...document.querySelectorAll(arguments[0])].map((e) => e.ariaLabel)",
        MENU_ITEMS)


def choose(page, label):
    page.session.find(f'{MENU_ITEMS}[aria-label="{label}"]').click()


def without_update_items(labels):
    """The entries minus Update status, Version and the update action, whose texts follow the
    update check."""
    return [label for label in labels if not label.startswith(("Version ", "버전 "))
            and label not in ("Check for Updates", "업데이트 확인", "Retry update check",
                              "업데이트 다시 확인")
            and not label[:1] in ("…", "✓", "⚠")]


def start_without_host(launch, lang="en_US.UTF-8"):
    running = launch(lang=lang, page=True, tray=False)
    short = lang[:2]
    wait_present(running.page, menu_button(running.page, short),
                 what="the menu button of a bar without a tray host")
    return running


def test_without_a_host_the_bar_offers_the_menu_until_a_host_appears(launch, no_host):
    running = start_without_host(launch)
    app, page = running.app, running.page
    assert main_window(app).viewable()
    wait_until(lambda: NO_HOST_LOG in log_text(app), what="the log to say why")

    no_host.start_watcher()
    wait_until(lambda: item_of_pid(app.pid), timeout=60, what="the tray item to register")
    wait_present(page, menu_button(page), shown=False, what="the menu button to go away")
    wait_until(lambda: HOST_LOG in log_text(app), what="the log to tell of the host")
    # The registered item is the whole tray: its menu answers and its items act.
    app.tray().wait_for_label("Focus History", timeout=60)


@pytest.mark.window_manager
def test_a_host_that_goes_away_brings_the_menu_and_the_bar_back(launch, session):
    running = launch(page=True)
    app, page, tray = running.app, running.page, running.tray
    tray.wait_for_label("Focus History", timeout=60)
    window = main_window(app)
    assert not present(page, menu_button(page))
    tray.click("Show Window")
    window.wait_viewable(False)
    try:
        session.stop_watcher()
        wait_present(page, menu_button(page), what="the menu button once the host left")
        window.wait_viewable(True)
        wait_until(lambda: NO_HOST_LOG in log_text(app), what="the log to say why")
    finally:
        session.start_watcher()


def test_menu_items_act_like_the_tray_items(launch, no_host):
    running = start_without_host(launch)
    app, page = running.app, running.page
    page.record("open-preferences")
    assert without_update_items(open_menu(page)) == ENTRIES["en"]
    settings = page.session.find(f'{MENU_ITEMS}[aria-label="Settings..."]')
    assert settings.text == "Settings...Ctrl+,", "the tray's accelerator beside the label"

    choose(page, "Settings...")
    assert page.wait_recorded("open-preferences") == [None]
    wait_present(page, 'nav[aria-label="Preferences navigation"]', what="the Preferences view")
    wait_present(page, MENU, shown=False, what="the menu to close")
    page.session.find('button[aria-label="Close settings"]').click()
    wait_present(page, 'nav[aria-label="Preferences navigation"]', shown=False)

    open_menu(page)
    choose(page, "30 minutes")
    wait_present(page, f'{BAR} button[aria-label="Sleep Timer"][aria-pressed="true"]',
                 what="the bar's moon showing the sleep timer chosen in the menu")

    open_menu(page)
    choose(page, "Quit")
    assert app.wait_exit() == 0


def test_the_menu_is_in_the_interface_language_and_switches_it(launch, no_host):
    running = start_without_host(launch, lang="ko_KR.UTF-8")
    page = running.page
    assert without_update_items(open_menu(page, "ko")) == ENTRIES["ko"]
    checked = page.execute(
        "return [...document.querySelectorAll(\"[role='menuitemcheckbox'][aria-checked='true']\")]"
        ".map((e) => e.ariaLabel)")
    assert checked == ["한국어"]

    choose(page, "English")
    wait_present(page, menu_button(page, "en"), what="the button in English")
    assert without_update_items(open_menu(page)) == ENTRIES["en"]


@pytest.mark.window_manager
def test_screenshot_of_the_open_menu_in_each_layout(launch, no_host, tmp_path):
    running = start_without_host(launch)
    page = running.page
    window = xwin.find_one(pid=running.app.pid, title="Murmel", viewable=True)
    for layout in each_layout(page, window):
        open_menu(page)
        path = tmp_path / f"fallback-menu-{layout}.png"
        geometry = painted_capture(page, window, path)
        menu = page.execute(
            "const r = document.querySelector(arguments[0]).getBoundingClientRect();"
            "return [r.left, r.top, r.right, r.bottom, innerWidth, innerHeight]", MENU)
        left, top, right, bottom, width, height = menu
        assert 0 <= left and right <= width and bottom <= height, f"{layout}: menu {menu} cut off"
        assert geometry.width == SIZES[layout][0]
        print(f"{layout}: {path}")
        page.session.find(menu_button(page)).click()
        wait_present(page, MENU, shown=False)
        wait_until(lambda: window.geometry().height == SIZES[layout][1],
                   what="the window back at its height")


def test_without_a_session_bus_the_app_runs_and_offers_the_menu(launch, tmp_path):
    running = launch(page=True, tray=False,
                     env={"DBUS_SESSION_BUS_ADDRESS": f"unix:path={tmp_path}/no-bus"})
    app, page = running.app, running.page
    wait_present(page, menu_button(page), what="the menu button of a bar without a session bus")
    wait_until(lambda: "there is no session bus" in log_text(app), what="the log to say why")
    assert without_update_items(open_menu(page)) == ENTRIES["en"]
    app.assert_running()



BACKDROP = 0xFF00FF  # green-free: the margin, with or without a compositor, shows no green


def box(page, css):
    return page.execute("const r = document.querySelector(arguments[0]).getBoundingClientRect();"
                        "return [r.left, r.top, r.right, r.bottom]", css)


@pytest.mark.window_manager
def test_the_compact_bar_after_the_menu_shows_nothing_outside_its_pill(launch, no_host, tmp_path):
    """What the expanded bar and its menu drew is gone once the window is compact: beside the
    pill only the backdrop (or, on a bare X server, black) and the pill's dark shadow show.
    Under Xvfb the web view draws in software and every draw gets a cleared buffer, so no
    earlier frame shows here even without the window's own clearing (that needs a buffer kept
    between frames, as GTK's GL drawing keeps one): window_test.cpp's see-through test holds
    the clearing; this one is the screenshot a user sees."""
    running = start_without_host(launch)
    page = running.page
    window = main_window(running.app)
    screen_width = xwin.screen_geometry().width
    with Backdrop(xwin.Geometry(0, 0, screen_width, 700), BACKDROP):
        layouts = each_layout(page, window)
        next(layouts)
        open_menu(page)
        page.session.find(menu_button(page)).click()
        wait_present(page, MENU, shown=False)
        wait_until(lambda: window.geometry().height == SIZES["expanded"][1],
                   what="the window back at its height")
        next(layouts)
        path = tmp_path / "compact-after-menu.png"
        geometry = painted_capture(page, window, path)
        print(f"compact: {path}")
        pixels = screen.capture(geometry)
    left, top, right, bottom = (round(v) for v in box(page, BAR))
    stale = [(x, y) for y in range(geometry.height) for x in range(geometry.width)
             if not (left - 2 <= x <= right + 2 and top - 2 <= y <= bottom + 2)
             and screen.pixel(pixels, geometry.width, x, y)[1] > 8]
    assert not stale, f"{len(stale)} pixels outside the pill are drawn, first at {stale[:5]}"


@pytest.mark.window_manager
def test_beside_the_open_menu_clicks_reach_the_window_beneath(launch, no_host):
    running = start_without_host(launch)
    page = running.page
    window = main_window(running.app)
    whole = xwin.screen_geometry()
    with Backdrop(xwin.Geometry(0, 0, whole.width, whole.height), BACKDROP) as backdrop:
        open_menu(page)
        wait_until(lambda: window.geometry().height > SIZES["expanded"][1],
                   what="the window to make room for the menu")
        g = settled_in(page, window)
        menu_left, _, _, menu_bottom = box(page, MENU)
        points = [(g.x + x, g.y + y) for x, y in (
            (round(menu_left) // 2, g.height // 2), (g.width // 2, g.height - 4),
            (round(menu_left) + 20, round(menu_bottom) + 4))]
        for point in points:
            click(*point)
        assert backdrop.presses() == points, "clicks beside the menu did not all pass through"
        # The menu still takes the pointer's clicks: its Settings item opens the view.
        click_element(page, window, f'{MENU_ITEMS}[aria-label="Settings..."]')
        wait_present(page, 'nav[aria-label="Preferences navigation"]', what="the Preferences view")
