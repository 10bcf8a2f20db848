"""Listening sessions as the real app reports them to the test build's analytics host: a sound
played and paused in the bar, a switch from the mix to the lo-fi stream, and the app quit from
the tray while a sound plays."""

from test_player import BAR, button, pressed, wait_shown


def properties(event):
    return event["properties"]


def only(capture, name, **expected):
    """The one event named `name` whose properties hold `expected`."""
    found = [e for e in capture.named(name)
             if all(properties(e).get(key) == value for key, value in expected.items())]
    assert len(found) == 1, f"{name} {expected}: {capture.summary()}"
    return properties(found[0])


def start_rain(capture, page):
    # The tray may have its labels before the bar has drawn its tiles.
    wait_shown(page, f'{BAR} button[aria-label="Rain"]')
    button(page, "Rain").click()
    assert pressed(page, BAR) == ["Rain"]
    [started] = capture.wait_for_event("playback_started")
    return properties(started)


def test_playing_then_pausing_a_sound_reports_one_listening_session(capture, murmel):
    page = murmel.page
    started = start_rain(capture, page)
    session, segment = started["playback_session_id"], started["playback_segment_id"]
    assert started["$insert_id"] == f"{segment}:started"
    assert (started["is_new_session"], started["trigger_source"], started["audio_mode"],
            started["active_sound_ids"], started["segment_index"]) == (
        True, "ui", "ambient", ["rain"], 1)
    assert "lofi_track_id" not in started
    assert (started["schema_version"], started["platform"]) == (2, "desktop")

    switched_on = only(capture, "sound_selection_changed", sound_id="rain")
    assert (switched_on["action"], switched_on["sound_category"], switched_on["sound_count"],
            switched_on["selected_mode"]) == ("on", "nature", 1, "ambient")

    button(page, "Pause All").click()
    [ended] = capture.wait_for_event("playback_ended")
    ended = properties(ended)
    assert (ended["$insert_id"], ended["playback_session_id"], ended["last_playback_segment_id"],
            ended["end_reason"], ended["final_audio_mode"], ended["segment_count"]) == (
        f"{session}:ended", session, segment, "paused", "ambient", 1)

    # A heartbeat may come between the two clicks on a slow machine; the last flush is the
    # segment's end.
    progressed = only(capture, "playback_progressed", playback_segment_id=segment,
                      progress_reason="segment_end")
    sequence = progressed["heartbeat_sequence"]
    assert (progressed["$insert_id"], progressed["playback_session_id"]) == (
        f"{segment}:progress:{sequence}", session)
    segment_ended = only(capture, "playback_segment_ended", playback_segment_id=segment)
    assert (segment_ended["$insert_id"], segment_ended["playback_session_id"],
            segment_ended["end_reason"]) == (f"{segment}:ended", session, "paused")
    # The heard time is the same figure in all three, however long the clicks took.
    heard = progressed["segment_qualified_seconds"]
    assert heard > 0
    assert (progressed["session_qualified_seconds"], segment_ended["segment_qualified_seconds"],
            ended["qualified_session_seconds"]) == (heard, heard, heard)


def test_switching_from_the_mix_to_lofi_ends_the_ambient_segment_and_starts_a_lofi_one(
        capture, lofi, launch):
    # The host has no playlist to give, so the stream plays the fallback set.
    lofi.serve_playlist(404)
    running = launch(page=True, env=lofi.app_env)
    page = running.page
    ambient = start_rain(capture, page)
    button(page, "Switch to Lofi").click()

    [lofi] = capture.wait_for_event(
        "playback_started", where=lambda e: properties(e)["audio_mode"] == "lofi")
    lofi = properties(lofi)
    assert (lofi["lofi_track_id"], lofi["active_sound_ids"], lofi["trigger_source"]) == (
        "fallback-set", [], "ui")
    selected = only(capture, "audio_mode_selected", selected_mode="lofi")
    assert (selected["previous_mode"], selected["trigger_source"],
            selected["playback_session_id"]) == ("ambient", "ui", ambient["playback_session_id"])

    # The stream takes a moment to sound, so the mix has usually fallen silent first: that
    # ends the session; a stream heard at once would only change the segment.
    segment_ended = only(capture, "playback_segment_ended",
                         playback_segment_id=ambient["playback_segment_id"])
    if segment_ended["end_reason"] == "paused":
        ended = only(capture, "playback_ended",
                     playback_session_id=ambient["playback_session_id"])
        assert ended["end_reason"] == "paused"
        assert lofi["is_new_session"] is True
        assert lofi["playback_session_id"] != ambient["playback_session_id"]
    else:
        assert segment_ended["end_reason"] == "mode_changed"
        assert (lofi["is_new_session"], lofi["segment_index"],
                lofi["playback_session_id"]) == (False, 2, ambient["playback_session_id"])

    button(page, "Pause").click()
    [ended] = capture.wait_for_event(
        "playback_ended", where=lambda e: properties(e)["final_audio_mode"] == "lofi")
    ended = properties(ended)
    assert (ended["playback_session_id"], ended["last_playback_segment_id"],
            ended["end_reason"]) == (lofi["playback_session_id"], lofi["playback_segment_id"],
                                     "paused")


# Quit closes the page, whose pagehide handler hands the tracker's last events to a beacon;
# the app stays a moment longer so that the network process sends it.
def test_quitting_from_the_tray_while_a_sound_plays_ends_the_session_as_page_close(
        capture, murmel):
    started = start_rain(capture, murmel.page)
    murmel.tray.click("Quit")
    assert murmel.app.wait_exit() == 0

    [ended] = capture.wait_for_event(
        "playback_ended", where=lambda e: properties(e)["end_reason"] == "page_close")
    ended = properties(ended)
    assert (ended["playback_session_id"], ended["last_playback_segment_id"]) == (
        started["playback_session_id"], started["playback_segment_id"])
    segment_ended = only(capture, "playback_segment_ended",
                         playback_segment_id=started["playback_segment_id"])
    assert segment_ended["end_reason"] == "page_close"
