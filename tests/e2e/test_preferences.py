"""The Preferences view's General and About sections and the settings window in the real app:
Start at Login shared with the tray, the manual update check against the local release host,
the support mail handed to the desktop's mail handler, the Korean interface, and screenshots."""

import stat
import textwrap
from urllib.parse import quote

import pytest

from harness import screen, xwin
from harness.app import build_setting
from harness.update_server import UpdateServer, manifest_for
from harness.wait import WaitTimeout, wait_until
from test_player import SIZES, drawn, main_window, painted_capture, seeding
from test_update import (  # noqa: F401 - fixtures
    NEW_VERSION,
    release,
    release_key,
    update_endpoint,
    update_items,
    wait_update_texts,
)

GENERAL = 'section[aria-label="General"], section[aria-label="일반 설정"]'
ABOUT = 'section[aria-label="About"], section[aria-label="앱 정보"]'
UPDATE_CHECK_LINE = ", ".join(f"{section} [role=status]" for section in ABOUT.split(", "))
NAVIGATION = 'nav[aria-label="Preferences navigation"], nav[aria-label="설정 탐색"]'
LOGIN_SWITCH = '[role=switch][aria-label="Start at login"], [role=switch][aria-label="로그인 시 시작"]'
SUPPORT_ADDRESS = build_setting("MURMEL_SUPPORT_EMAIL", "support@murmel.app")
SUPPORT_MAIL = f"mailto:{SUPPORT_ADDRESS}?subject={quote('Murmel Feedback')}"
# The labels the tray shows once the page has synced it, by interface language.
TRAY = {"en": {"history": "Focus History", "settings": "Settings..."},
        "ko": {"history": "집중 기록", "settings": "설정..."}}

# Presses the button whose text or accessible name is arguments[0]; false when there is none.
CLICK_BUTTON = """
const [name] = arguments;
const button = [...document.querySelectorAll('button')].find(
  (b) => b.textContent.trim() === name || b.getAttribute('aria-label') === name);
if (!button || button.disabled) return false;
button.click();
return true;
"""

HAS_BUTTON = """
return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === arguments[0]);
"""

# The support buttons' text is their label followed by the line under it.
PRESS_STARTING_WITH = """
const button = [...document.querySelectorAll('button')].find(
  (b) => b.textContent.startsWith(arguments[0]));
if (button) button.click();
return !!button;
"""

SWITCH_STATE = """
const element = document.querySelector(arguments[0]);
return element && { checked: element.getAttribute('aria-checked'), disabled: element.disabled };
"""


def present(page, css):
    return page.execute("return !!document.querySelector(arguments[0])", css)


def text_of(page, css):
    return page.execute("const e = document.querySelector(arguments[0]); return e && e.innerText",
                        css)


def click_button(page, name):
    wait_until(lambda: page.execute(CLICK_BUTTON, name), timeout=30,
               what=f"an enabled button {name!r} to press")


def open_section(running, section_css, sidebar_label):
    """Opens the Preferences view from the tray (General) and, if asked, another section."""
    page = running.page
    running.tray.click(running.tray_settings_label)
    wait_until(lambda: present(page, GENERAL), timeout=30, what="the General section")
    if section_css != GENERAL:
        click_button(page, sidebar_label)
        wait_until(lambda: present(page, section_css), timeout=30, what=f"{sidebar_label}")


def login_switch(page):
    return page.execute(SWITCH_STATE, LOGIN_SWITCH)


def start(launch, ui="en", **options):
    """The app with its main page, once the page has put the tray in the `ui` language."""
    lang = {"en": "en_US.UTF-8", "ko": "ko_KR.UTF-8"}[ui]
    running = launch(lang=lang, page=True, **options)
    running.tray.wait_for_label(TRAY[ui]["history"], timeout=60)
    running.tray_settings_label = TRAY[ui]["settings"]
    return running


def test_general_and_the_tray_share_start_at_login(launch):
    running = start(launch)
    page = running.page
    open_section(running, GENERAL, "General")
    wait_until(lambda: login_switch(page) == {"checked": "false", "disabled": False},
               timeout=30, what="the switch off and enabled")

    click_button(page, "Close settings")
    wait_until(lambda: not present(page, GENERAL), timeout=30, what="the view to close")
    running.tray.click("Start at Login")
    running.tray.wait_for(lambda t: t.find("Start at Login").checked, timeout=30,
                          what="Start at Login checked in the tray")

    open_section(running, GENERAL, "General")
    wait_until(lambda: login_switch(page) == {"checked": "true", "disabled": False},
               timeout=30, what="the switch on after the tray turned it on")

    # And the switch acts on the same facility: it removes the entry.
    click_button(page, "Start at login")
    wait_until(lambda: login_switch(page) == {"checked": "false", "disabled": False},
               timeout=30, what="the switch off")
    wait_until(lambda: not running.app.autostart_file.exists(), timeout=30,
               what="the autostart entry removed")
    running.tray.wait_for(lambda t: not t.find("Start at Login").checked, timeout=30,
                          what="Start at Login no longer checked in the tray")


def test_about_reports_up_to_date_against_the_release_host(launch, update_endpoint, version):  # noqa: F811
    with UpdateServer(manifest_for(version)) as server:
        running = start(launch)
        page = running.page
        open_section(running, ABOUT, "About")
        wait_until(lambda: text_of(page, '[data-testid="app-version"]') == f"Version {version}",
                   timeout=30, what="the version under the name")
        served = len(server.paths())
        click_button(page, "Check for updates")
        wait_until(lambda: text_of(page, UPDATE_CHECK_LINE) == "You’re up to date.",
                   timeout=60, what="the up-to-date line")
        assert len(server.paths()) > served, "the check did not ask the release host"
        assert not page.execute(HAS_BUTTON, "Install update"), "an install button with no update"


def test_about_and_the_tray_show_one_update_state_and_failures_are_logged(
        launch, release):  # noqa: F811
    # No release host at start: the startup check fails, in the tray and in About.
    running = start(launch)
    page, tray, app = running.page, running.tray, running.app
    wait_update_texts(tray, "⚠ Update check failed", "Retry update check")
    open_section(running, ABOUT, "About")
    failed = "Unable to check for updates. Please try again."
    wait_until(lambda: text_of(page, UPDATE_CHECK_LINE) == failed, timeout=30,
               what="About opened on the failed check")

    with UpdateServer(release.manifest, release.package.parent):
        click_button(page, "Check for updates")
        available = f"Version {NEW_VERSION} is available."
        wait_until(lambda: text_of(page, UPDATE_CHECK_LINE) == available, timeout=60,
                   what="About's check to find the new version")
        wait_update_texts(tray, f"⬆ Update available: v{NEW_VERSION}",
                          f"Install update (v{NEW_VERSION})")

    logged = app.log_file.read_text().count("update check failed")
    click_button(page, "Check for updates")
    wait_update_texts(tray, "⚠ Update check failed", "Retry update check", timeout=60)
    wait_until(lambda: text_of(page, UPDATE_CHECK_LINE) == failed, timeout=30,
               what="About's failed check")
    wait_until(lambda: app.log_file.read_text().count("update check failed") == logged + 1,
               timeout=30, what="About's failed check in the log")
    assert update_items(tray)[1].label.startswith("Version ")


def stand_in_mail_handler(app):
    """A desktop entry that handles mailto: and writes the URL it was given to a file.

    The opener hands URLs to GIO's default handler for their scheme (the same lookup
    xdg-open makes through the desktop's MIME associations), so the stand-in is registered
    the way a mail client registers itself."""
    received = app.root / "mail-handler-received.txt"
    script = app.root / "bin" / "stand-in-mail-client"
    script.parent.mkdir(parents=True, exist_ok=True)
    script.write_text(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> {received}\n")
    script.chmod(script.stat().st_mode | stat.S_IXUSR)
    applications = app.data_home / "applications"
    applications.mkdir(parents=True, exist_ok=True)
    (applications / "stand-in-mail-client.desktop").write_text(textwrap.dedent(f"""\
        [Desktop Entry]
        Type=Application
        Name=Stand-in mail client
        Exec={script} %u
        MimeType=x-scheme-handler/mailto;
        NoDisplay=true
        """))
    app.config_home.mkdir(parents=True, exist_ok=True)
    (app.config_home / "mimeapps.list").write_text(
        "[Default Applications]\nx-scheme-handler/mailto=stand-in-mail-client.desktop\n")
    return received


def test_support_mail_reaches_the_mail_handler(launch):
    received = {}

    def prepare(app):
        received["file"] = stand_in_mail_handler(app)

    running = start(launch, prepare=prepare)
    page = running.page
    open_section(running, GENERAL, "General")
    page.execute("""
      window.__e2eOpened = [];
      const open = window.open;
      window.open = (...args) => { window.__e2eOpened.push(args[0]); return open(...args); };
    """)
    wait_until(lambda: page.execute(PRESS_STARTING_WITH, "Send Feedback"), timeout=30,
               what="the Send Feedback button")
    lines = wait_until(
        lambda: received["file"].exists() and received["file"].read_text().splitlines(),
        timeout=60, what="the stand-in mail client to receive a URL")
    assert lines == [SUPPORT_MAIL]
    assert page.execute("return window.__e2eOpened") == [], "the page fell back to window.open"


def test_korean_interface_shows_korean_sidebar_and_language(launch):
    running = start(launch, ui="ko")
    page = running.page
    open_section(running, GENERAL, "일반 설정")
    labels = page.execute(
        "return [...document.querySelectorAll(arguments[0] + ' button')].map(b => b.innerText)",
        NAVIGATION)
    assert labels == ["사운드", "타이머", "집중 기록", "일반 설정", "앱 정보"]
    pressed = page.execute(
        "return [...document.querySelector(arguments[0]).querySelectorAll("
        "'[role=group] button[aria-pressed=true]')].map(b => b.textContent)", GENERAL)
    assert pressed == ["한국어"]
    wait_until(lambda: login_switch(page) == {"checked": "false", "disabled": False},
               timeout=30, what="the switch read in Korean")


PRESET = {"id": "study", "name": "Study", "activeSounds": ["rain"], "volumes": {"rain": 0.5},
          "createdAt": 1_700_000_000_000}
PRESET_LIST = 'ul[aria-label="My Presets"]'


def test_escape_closes_the_preset_list_then_the_view_and_the_settings_window(launch, tmp_path):
    running = start(launch, prepare=seeding(mixPresets=[PRESET]))
    page, app = running.page, running.app
    window = main_window(app)
    bar_geometry = window.geometry()
    running.tray.click("Sound Mixer")
    wait_until(lambda: window.geometry().width == SIZES["preferences"][0], timeout=30,
               what="the Preferences view's window")
    click_button(page, "Study")
    wait_until(lambda: present(page, PRESET_LIST), timeout=30, what="the preset list")

    window.key("Escape")
    wait_until(lambda: not present(page, PRESET_LIST), timeout=30, what="the list to close")
    assert present(page, 'section[aria-label="Sound Mixer"]'), "the view closed with the list"
    window.key("Escape")
    wait_until(lambda: window.geometry() == bar_geometry, timeout=30,
               what="the window back at its place")
    assert not present(page, 'section[aria-label="Sound Mixer"]')

    settings = show_settings_window(running, 1420, 150)
    # Its page draws the settings once it has loaded; a key before that reaches nothing.
    settled_capture(settings, tmp_path / "settings.png")
    settings.key("Escape")
    wait_until(lambda: not settings.viewable(), timeout=30, what="the settings window to close")
    app.assert_running()


# --- looks -----------------------------------------------------------------------------------


def show_settings_window(running, x, y):
    """Shows the settings window and moves it to (x, y); returns its X window."""
    page, app = running.page, running.app
    before = xwin.viewable_windows(app.pid)
    page.invoke("window|show", {"label": "settings"})
    settings = xwin.wait_new_window(app.pid, before)
    page.invoke("window|set_position", {"label": "settings", "x": x, "y": y})
    # Under a window manager the client area starts below and right of the frame's corner.
    wait_until(lambda: settings.geometry().x >= x and settings.geometry().y >= y, timeout=30,
               what=f"the settings window at {x}, {y}")
    return settings


def settled_capture(window, path, unlike=None, timeout=60):
    """Saves a capture of a window that no WebDriver session drives: the first drawn one that
    two captures in a row agree on, and that differs from `unlike` (an earlier one). Returns
    the pixels."""
    seen = []

    def probe():
        g = window.geometry()
        current = (g, screen.capture(g))
        settled = bool(seen) and seen[0] == current
        seen[:] = [current]
        fresh = unlike is None or current[1] != unlike
        return current if settled and fresh and drawn(current[1]) else None

    try:
        geometry, pixels = wait_until(probe, timeout=timeout, interval=0.2,
                                      what="a settled drawing of the settings window")
    except WaitTimeout:
        if seen:
            screen.save_png(*seen[0], path)
            pytest.fail(f"{path} looks blank or keeps changing")
        raise
    screen.save_png(geometry, pixels, path)
    return pixels


@pytest.mark.window_manager
def test_screenshots_of_general_about_and_the_settings_window(launch, release, managed,  # noqa: F811
                                                             tmp_path):
    # A newer version on offer, so About shows its status line and the install button.
    with UpdateServer(release.manifest, release.package.parent):
        running = start(launch)
        page, app = running.page, running.app
        window = main_window(app)
        # Below the bar and its update notice, which keep above every window at the top.
        settings = show_settings_window(running, 720, 460)
        english_window = None

        for lang in ("en", "ko"):
            texts = SCREENSHOT_TEXTS[lang]
            if lang == "ko":
                running.tray.click("Language", "한국어")
                running.tray.wait_for_label(TRAY["ko"]["history"], timeout=30)
                running.tray_settings_label = TRAY["ko"]["settings"]
            # Before the view opens, which would cover it. Without a compositor a web view
            # that has been covered or moved is not drawn again where it was hidden, so the
            # settings window is captured under the window manager only.
            if managed:
                english_window = settled_capture(
                    settings, tmp_path / f"settings-window-{lang}.png", unlike=english_window)
            open_section(running, GENERAL, texts["general"])
            wait_until(lambda: present(page, f'button[aria-pressed=true][lang="{lang}"]'),
                       timeout=30, what=f"the {lang} language button pressed")
            wait_until(lambda: (window.geometry().width, window.geometry().height)
                       == SIZES["preferences"], timeout=30, what="the enlarged window")
            wait_until(lambda: (login_switch(page) or {}).get("disabled") is False, timeout=30,
                       what="the switch read")
            painted_capture(page, window, tmp_path / f"general-{lang}.png")

            click_button(page, texts["about"])
            wait_until(lambda: present(page, ABOUT), timeout=30, what="the About section")
            # It opens on what the startup check found, as the tray shows it.
            wait_until(lambda: text_of(page, UPDATE_CHECK_LINE) == texts["available"],
                       timeout=60, what="the offered version as About opens")
            painted_capture(page, window, tmp_path / f"about-opened-{lang}.png")
            click_button(page, texts["check"])
            wait_until(lambda: text_of(page, UPDATE_CHECK_LINE) == texts["available"],
                       timeout=60, what="the offered version")
            painted_capture(page, window, tmp_path / f"about-{lang}.png")
            # The bar's update notice stays mounted behind the view, never over its header.
            assert page.execute(NOTICE_COVERED) is True
            click_button(page, texts["close"])
            wait_until(lambda: not present(page, ABOUT), timeout=30, what="the view to close")
            wait_until(lambda: window.geometry().height < SIZES["preferences"][1], timeout=30,
                       what="the bar back in its own size")
        print(f"screenshots in {tmp_path}")


@pytest.mark.window_manager
def test_the_settings_window_follows_a_language_chosen_in_general(launch, managed, tmp_path):
    if not managed:
        pytest.skip("without a compositor a moved web view is not drawn again to compare")
    running = start(launch)
    page = running.page
    # Right of where the Preferences view will stand, so neither covers the other.
    settings = show_settings_window(running, 1420, 150)
    english = settled_capture(settings, tmp_path / "settings-en.png")
    open_section(running, GENERAL, "General")
    click_button(page, "한국어")
    running.tray.wait_for_label(TRAY["ko"]["history"], timeout=30)
    settled_capture(settings, tmp_path / "settings-ko.png", unlike=english)
    # And back: the same drawing as before, so the change was the language and nothing else.
    click_button(page, "English")
    wait_until(lambda: screen.capture(settings.geometry()) == english, timeout=30,
               what="the settings window in English again")


# True when the update notice is there and the Preferences view is what its middle shows.
NOTICE_COVERED = """
const notice = document.querySelector('[data-testid="update-notice"]');
if (!notice) return null;
const box = notice.getBoundingClientRect();
const shown = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
return !notice.contains(shown);
"""

SCREENSHOT_TEXTS = {
    "en": {"general": "General", "about": "About", "check": "Check for updates",
           "available": f"Version {NEW_VERSION} is available.", "close": "Close settings"},
    "ko": {"general": "일반 설정", "about": "앱 정보", "check": "업데이트 확인",
           "available": f"새 버전 {NEW_VERSION}이 준비되었습니다.", "close": "설정 닫기"},
}
