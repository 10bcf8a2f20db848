"""The tray menu as a panel reads it over dbusmenu, in the interface language the page syncs."""

from pathlib import Path

import gi
import pytest

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

SYMBOLIC_GLYPH = Path(__file__).resolve().parents[2] / "shell" / "icons" / "tray-symbolic.svg"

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
        "sleep": ["Sleep Timer", "No sleep timer set", "15 minutes", "30 minutes", "45 minutes",
                  "60 minutes", "90 minutes", "2 hours", "When the focus timer ends", "Off"],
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
        "sleep": ["취침 타이머", "설정된 취침 타이머 없음", "15분", "30분", "45분", "60분", "90분",
                  "2시간", "집중 타이머가 끝날 때", "끄기"],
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


def expected_sleep_menu(lang):
    """The Sleep Timer submenu while no sleep timer runs: its status and Off greyed."""
    menu, status, *choices, off = LABELS[lang]["sleep"]
    return expected_item(menu, submenu=[
        expected_item(status, enabled=False), SEPARATOR,
        *(expected_item(choice) for choice in choices),
        SEPARATOR, expected_item(off, enabled=False),
    ])


def expected_menu(lang, version):
    text = LABELS[lang]
    return [
        expected_item(text["show_window"], shortcut=[["Control", "Shift", "space"]]),
        expected_item(text["session_history"]),
        expected_item(text["sound_mixer"]),
        expected_sleep_menu(lang),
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


def png_pixels(path):
    """(width, height, rows of (r, g, b, a)) of a PNG file."""
    pixbuf = GdkPixbuf.Pixbuf.new_from_file(str(path))
    width, height, channels = pixbuf.get_width(), pixbuf.get_height(), pixbuf.get_n_channels()
    data, stride = pixbuf.get_pixels(), pixbuf.get_rowstride()
    rows = [
        [tuple(data[y * stride + x * channels + c] for c in range(channels)) for x in range(width)]
        for y in range(height)
    ]
    return width, height, rows


def test_tray_icon_is_the_symbolic_glyph_with_a_light_png_fallback(launch):
    tray = launch().tray
    assert tray.sni_property("Status") == "Active"
    assert tray.menu_path.startswith("/")
    icon = tray.sni_property("IconName")
    theme_path = Path(tray.sni_property("IconThemePath"))
    # Panels recolour an icon whose name ends in -symbolic, found in the item's theme path.
    assert icon.endswith("-symbolic"), f"IconName {icon!r} is not symbolic"
    svg = theme_path / f"{icon}.svg"
    assert svg.is_file(), f"no {svg.name} in {theme_path}: {sorted(theme_path.iterdir())}"
    assert svg.read_bytes() == SYMBOLIC_GLYPH.read_bytes()

    # Panels that draw no symbolic icons take the plain name: a light glyph for dark panels.
    fallback = theme_path / f"{icon.removesuffix('-symbolic')}.png"
    assert fallback.is_file(), f"no PNG fallback {fallback.name} in {theme_path}"
    width, height, rows = png_pixels(fallback)
    assert (width, height) == (40, 36)
    drawn = [pixel for row in rows for pixel in row if pixel[3] >= 128]
    assert len(drawn) > 200, "the fallback glyph is empty"
    assert min(min(pixel[:3]) for pixel in drawn) >= 240, "the fallback glyph is not light"


def test_a_lost_tray_registration_is_made_again(session, launch):
    # What the AppIndicator start-up race looks like to the panel: the item's registration
    # never arrives. The app must notice and register again, with a working menu.
    session.ignore_tray_registrations(1)
    tray = launch().tray
    tray.wait_for_label("Quit", timeout=10)
