"""Choosing tray items: window toggling and the events the main page receives."""

import pytest

from harness import xwin


def main_window(app, viewable=None):
    return xwin.find_one(pid=app.pid, title="Murmel", viewable=viewable)


def update_action_item(tray):
    """The item under Version; its label follows the update state."""
    items = tray.items()
    version_index = next(i for i, item in enumerate(items) if item.label.startswith("Version "))
    return items[version_index + 1]


def test_show_window_hides_and_shows_the_main_window(murmel):
    window = main_window(murmel.app, viewable=True)
    murmel.tray.click("Show Window")
    window.wait_viewable(False)
    murmel.tray.click("Show Window")
    window.wait_viewable(True)


def test_sound_mixer_shows_the_hidden_window_and_opens_the_mixer(murmel):
    window = main_window(murmel.app, viewable=True)
    murmel.page.record("open-preferences")
    murmel.tray.click("Show Window")
    window.wait_viewable(False)
    murmel.tray.click("Sound Mixer")
    window.wait_viewable(True)
    assert murmel.page.wait_recorded("open-preferences") == ["sounds"]


@pytest.mark.parametrize(
    "item, payload",
    [
        (("Focus History",), "history"),
        (("Sound Mixer",), "sounds"),
        (("Settings...",), None),
    ],
    ids=["history", "sounds", "settings"],
)
def test_view_items_emit_open_preferences(murmel, item, payload):
    murmel.page.record("open-preferences")
    murmel.tray.click(*item)
    assert murmel.page.wait_recorded("open-preferences") == [payload]


def test_update_action_opens_about(murmel):
    murmel.page.record("open-preferences")
    murmel.tray.click(update_action_item(murmel.tray).label)
    assert murmel.page.wait_recorded("open-preferences") == ["about"]


def language_marks(tray):
    language = tray.items()[6]
    return {child.label: child.checked for child in language.children if child.visible}


def test_choosing_korean_switches_marks_then_labels(murmel):
    tray, page = murmel.tray, murmel.page
    page.record("change-language")
    assert language_marks(tray) == {"한국어": False, "English": True}
    tray.click("Language", "한국어")
    assert page.wait_recorded("change-language") == ["ko"]
    tray.wait_for(lambda t: language_marks(t) == {"한국어": True, "English": False},
                  what="한국어 checked and English unchecked")
    # The page answers the event by relabelling the menu in Korean.
    tray.wait_for_label("집중 기록", timeout=15)
    tray.wait_for_label("버전 " + page.invoke("app|version"))

    tray.click("언어", "English")
    assert page.wait_recorded("change-language", count=2) == ["ko", "en"]
    tray.wait_for(lambda t: language_marks(t) == {"한국어": False, "English": True},
                  what="English checked again")
    tray.wait_for_label("Focus History", timeout=15)


def test_choosing_the_active_language_still_emits(murmel):
    murmel.page.record("change-language")
    murmel.tray.click("Language", "English")
    assert murmel.page.wait_recorded("change-language") == ["en"]
    assert language_marks(murmel.tray) == {"한국어": False, "English": True}
