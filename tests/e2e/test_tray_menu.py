"""The tray menu as a panel reads it over dbusmenu, in the interface language the page syncs."""

import struct
from pathlib import Path

import pytest

# Texts of the update items in each tray language, for the states a start without an update
# server can reach (checking, up to date, failed).
UPDATE_STATUS = {
    "en": {"… Checking for updates", "✓ Up to date", "⚠ Update check failed"},
    "ko": {"… 업데이트 확인 중", "✓ 최신 버전", "⚠ 업데이트 확인 실패"},
}
UPDATE_ACTION = {
    "en": {"Check for Updates", "Retry update check"},
    "ko": {"업데이트 확인", "업데이트 다시 확인"},
}

LABELS = {
    "en": {
        "show_window": "Show Window",
        "session_history": "Focus History",
        "sound_mixer": "Sound Mixer",
        "start_at_login": "Start at Login",
        "language": "Language",
        "version": "Version ",
        "settings": "Settings...",
        "quit": "Quit",
    },
    "ko": {
        "show_window": "창 보기",
        "session_history": "집중 기록",
        "sound_mixer": "사운드 조합",
        "start_at_login": "로그인 시 시작",
        "language": "언어",
        "version": "버전 ",
        "settings": "설정...",
        "quit": "종료",
    },
}


def item_summary(item):
    """What the menu shows for an item, minus the update texts (checked separately)."""
    return {
        "label": item.label,
        "separator": item.is_separator,
        "enabled": item.enabled,
        "toggle": item.toggle_type,
        "checked": item.checked,
        "shortcut": item.shortcut,
        "submenu": [item_summary(child) for child in item.children if child.visible],
    }


def expected_item(label="", enabled=True, toggle="", checked=False, shortcut=(), submenu=()):
    return {
        "label": label,
        "separator": False,
        "enabled": enabled,
        "toggle": toggle,
        "checked": checked,
        "shortcut": [list(keys) for keys in shortcut],
        "submenu": list(submenu),
    }


SEPARATOR = {**expected_item(), "separator": True}


def expected_menu(lang, version):
    text = LABELS[lang]
    return [
        expected_item(text["show_window"], shortcut=[["Control", "Shift", "space"]]),
        expected_item(text["session_history"]),
        expected_item(text["sound_mixer"]),
        SEPARATOR,
        expected_item(text["start_at_login"], toggle="checkmark", checked=False),
        expected_item(
            text["language"],
            submenu=[
                expected_item("한국어", toggle="checkmark", checked=lang == "ko"),
                expected_item("English", toggle="checkmark", checked=lang == "en"),
            ],
        ),
        SEPARATOR,
        "update status",
        expected_item(text["version"] + version, enabled=False),
        "update action",
        SEPARATOR,
        expected_item(text["settings"], shortcut=[["Control", "comma"]]),
        expected_item(text["quit"]),
    ]


def menu_matches(tray, lang, version):
    """None when the menu is as expected, else a description of the first difference."""
    items = tray.items()
    expected = expected_menu(lang, version)
    if len(items) != len(expected):
        return f"{len(items)} items instead of {len(expected)}"
    for position, (item, want) in enumerate(zip(items, expected), start=1):
        if want == "update status":
            if item.enabled or item.label not in UPDATE_STATUS[lang]:
                return f"item {position} is {item.describe()!r}, not a greyed update status"
        elif want == "update action":
            if not item.enabled or item.label not in UPDATE_ACTION[lang]:
                return f"item {position} is {item.describe()!r}, not the update action"
        elif item_summary(item) != want:
            return f"item {position}: {item_summary(item)} != {want}"
    return None


@pytest.mark.parametrize(
    "lang, tray_lang",
    [("en_US.UTF-8", "en"), ("ko_KR.UTF-8", "ko"), ("de_DE.UTF-8", "ko")],
    ids=["english", "korean", "german-shows-korean"],
)
def test_menu_after_the_page_synced(launch, version, lang, tray_lang):
    running = launch(lang=lang)
    tray = running.tray
    tray.wait_for_label(LABELS[tray_lang]["session_history"], timeout=30)
    try:
        tray.wait_for(lambda t: menu_matches(t, tray_lang, version) is None, timeout=10,
                      what=f"the {tray_lang} menu")
    except AssertionError as error:
        pytest.fail(f"{menu_matches(tray, tray_lang, version)}\n{error}")


def test_tray_icon_is_the_40x36_glyph(launch):
    tray = launch().tray
    assert tray.sni_property("Status") == "Active"
    assert tray.menu_path.startswith("/")
    icon = tray.sni_property("IconName")
    assert icon, "the item names no icon"
    # The icon is a PNG file the app wrote (AppIndicator takes a name plus a theme path).
    theme_path = tray.sni_property("IconThemePath")
    candidates = [Path(icon)] if icon.startswith("/") else []
    if theme_path:
        candidates.append(Path(theme_path) / f"{icon}.png")
    files = [path for path in candidates if path.is_file()]
    assert files, f"no icon file for IconName {icon!r}, IconThemePath {theme_path!r}"
    header = files[0].read_bytes()[:24]
    assert header[:8] == b"\x89PNG\r\n\x1a\n"
    width, height = struct.unpack(">II", header[16:24])
    assert (width, height) == (40, 36)


def test_a_lost_tray_registration_is_made_again(session, launch):
    # What the AppIndicator start-up race looks like to the panel: the item's registration
    # never arrives. The app must notice and register again, with a working menu.
    session.ignore_tray_registrations(1)
    tray = launch().tray
    tray.wait_for_label("Quit", timeout=10)
