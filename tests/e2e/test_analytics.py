"""Usage analytics as the real client sends them from the app's pages to the test build's
analytics host (harness/capture_server.py on 127.0.0.1:18432)."""

import base64
import gzip
import json
import re

import pytest

from harness.capture_server import ANSWER, DROP, FAIL, decode_events

ISO_MILLISECONDS = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")


def on_page(path):
    return lambda event: event["properties"].get("$pathname") == path


def assert_app_started(event, version):
    properties = event["properties"]
    assert properties["app_version"] == version
    assert properties["platform"] == "desktop"
    assert ISO_MILLISECONDS.match(properties["timestamp"]), properties["timestamp"]
    # The module's common properties close its own: timestamp, then platform.
    names = list(properties)
    assert names.index("platform") == names.index("timestamp") + 1


def test_each_window_sends_app_started_when_its_page_first_loads(capture, murmel, version):
    page = murmel.page
    [main] = capture.wait_for_event("app_started", where=on_page("/"))
    assert_app_started(main, version)

    # The settings window is hidden and its page not loaded yet (it names its window when it
    # runs), so it has sent nothing.
    assert page.invoke("window|title", {"label": "settings"}) == "Settings"
    assert capture.named("app_started") == [main]

    page.invoke("window|show", {"label": "settings"})
    [settings] = capture.wait_for_event("app_started", where=on_page("/settings"))
    assert_app_started(settings, version)
    # One identity for both windows: they share the origin's web storage.
    assert settings["properties"]["distinct_id"] == main["properties"]["distinct_id"]
    assert [e["properties"]["$pathname"] for e in capture.named("app_started")] == ["/",
                                                                                    "/settings"]

    # Event capture is all the client does: no flags, remote configuration or scripts.
    assert capture.unexpected == []
    assert capture.undecodable == []


@pytest.mark.parametrize("answer, status", [(FAIL, 500), (DROP, 0)], ids=["500", "down"])
def test_a_failing_analytics_host_leaves_the_app_working(capture, launch, version, answer,
                                                         status):
    capture.set_answer(answer)
    running = launch(page=True)
    capture.wait_for_request(status)

    running.tray.wait_for_label("Focus History", timeout=60)  # the page still drives the tray
    assert running.page.invoke("app|version") == version
    running.app.assert_running()

    # The main page's client keeps its failed batch for a retry, which waits for the network
    # (the web view counts a loopback-only machine as offline); the next page still delivers.
    capture.set_answer(ANSWER)
    running.page.invoke("window|show", {"label": "settings"})
    [event] = capture.wait_for_event("app_started", where=on_page("/settings"))
    assert_app_started(event, version)
    running.app.assert_running()


EVENTS = [{"event": "app_started", "properties": {"platform": "desktop"}},
          {"event": "preset_saved", "properties": {"preset_id": "p", "sounds_count": 2}}]
EVENTS_JSON = json.dumps(EVENTS).encode()
EVENTS_BASE64 = base64.b64encode(EVENTS_JSON)


@pytest.mark.parametrize("body, query, expected", [
    (EVENTS_JSON, "", EVENTS),
    (json.dumps(EVENTS[0]).encode(), "", EVENTS[:1]),
    (json.dumps({"api_key": "k", "batch": EVENTS}).encode(), "", EVENTS),
    (gzip.compress(EVENTS_JSON), "compression=gzip-js&ver=1.455.2", EVENTS),
    (EVENTS_BASE64, "compression=base64", EVENTS),
    (EVENTS_BASE64.rstrip(b"="), "compression=base64", EVENTS),
    (b"data=" + base64.b64encode(EVENTS_JSON).replace(b"+", b"%2B").replace(b"=", b"%3D"),
     "compression=base64", EVENTS),
], ids=["json", "one event", "batch", "gzip", "beacon base64", "unpadded base64", "form"])
def test_the_capture_server_decodes_every_form_the_client_uses(body, query, expected):
    assert decode_events(body, query) == expected


@pytest.mark.parametrize("body, query", [
    (b"not an event", ""),
    (EVENTS_JSON, "compression=gzip-js"),
    (json.dumps({"no": "event"}).encode(), ""),
], ids=["garbage", "gzip named but not sent", "not events"])
def test_the_capture_server_refuses_what_the_service_would_not_take(body, query):
    with pytest.raises(ValueError):
        decode_events(body, query)
