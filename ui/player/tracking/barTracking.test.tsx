import { act, fireEvent, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { settle } from "../../test/fakeAudio";
import { fakeLofi } from "../../test/fakeLofi";
import { renderBar } from "../../test/renderBar";
import type { LofiTrack } from "../lofi/lofiPlayback";
import { ADVANCE_HOLD_MS } from "../lofi/lofiPlayer";

const sent = vi.hoisted(
  () => [] as { event: string; values: Record<string, unknown>; delivery: unknown }[],
);

vi.mock("../../analytics/catalog", () => {
  const record = (event: string) => (values: Record<string, unknown>, delivery?: unknown) =>
    sent.push({ event, values, delivery });
  return {
    analytics: {
      appStarted: () => undefined,
      registerUserProperties: () => undefined,
      playbackStarted: record("playback_started"),
      playbackProgressed: record("playback_progressed"),
      playbackSegmentEnded: record("playback_segment_ended"),
      playbackEnded: record("playback_ended"),
      playbackMilestoneReached: record("playback_milestone_reached"),
      audioModeSelected: record("audio_mode_selected"),
      soundSelectionChanged: record("sound_selection_changed"),
    },
  };
});

const barButton = (name: string) =>
  within(screen.getByTestId("floating-bar")).getByRole("button", { name });

// Progress events depend on how much time the test took; the rest is what the bar caused.
const reported = () =>
  sent
    .filter(({ event }) => event !== "playback_progressed")
    .map(({ event, values }) => [
      event,
      values.endReason ??
        values.action ??
        values.selectedMode ??
        `${values.audioMode} ${values.lofiTrackId ?? values.activeSoundIds} ${values.triggerSource}`,
    ]);

beforeEach(() => {
  sent.length = 0;
});

describe("the bar's playback tracking", () => {
  it("follows the mix, a switch to lo-fi, the next set and a silenced stream", async () => {
    const { lofi } = fakeLofi();
    await renderBar(null, { lofi });
    fireEvent.click(barButton("Rain"));
    await settle();
    fireEvent.click(barButton("Switch to Lofi"));
    act(() => lofi.nextSet("auto_next"));
    act(() => lofi.setVolume(0));

    expect(reported()).toEqual([
      ["sound_selection_changed", "on"],
      ["playback_started", "ambient rain ui"],
      // The stream sounds at once here, so the session goes on in another segment.
      ["audio_mode_selected", "lofi"],
      ["playback_segment_ended", "mode_changed"],
      ["playback_started", "lofi set-1 ui"],
      ["playback_segment_ended", "track_changed"],
      ["playback_started", "lofi set-2 auto_next"],
      ["playback_segment_ended", "paused"],
      ["playback_ended", "paused"],
    ]);
  });

  it("closes on page hide by beacon and reopens on page show while the mix still plays", async () => {
    await renderBar({ activeSounds: ["fire"] });
    expect(reported()).toEqual([
      ["sound_selection_changed", "on"],
      ["playback_started", "ambient fire restore"],
    ]);
    sent.length = 0;

    act(() => void window.dispatchEvent(new Event("pagehide")));
    act(() => void window.dispatchEvent(new Event("pageshow")));
    expect(reported()).toEqual([
      ["playback_segment_ended", "page_close"],
      ["playback_ended", "page_close"],
      ["playback_started", "ambient fire restore"],
    ]);
    const beacon = { transport: "sendBeacon", sendInstantly: true };
    const closing = sent.filter(({ values }) =>
      [values.endReason, values.progressReason].includes("page_close"),
    );
    expect(sent.map(({ delivery }) => delivery)).toEqual(
      sent.map((event) => (closing.includes(event) ? beacon : undefined)),
    );
  });

  it("with the bar's own lo-fi player: a stream that takes time to start opens a new session", async () => {
    // The fake media element sounds and stops only when told, as a real one does on its events.
    const sets: LofiTrack[] = [
      { id: "evening", title: "Evening", artist: "X", sources: ["https://cdn.test/e.mp3"] },
      { id: "night", title: "Night", artist: "X", sources: ["https://cdn.test/n.mp3"] },
    ];
    const { media, playlistHost } = await renderBar();
    fireEvent.click(barButton("Rain"));
    await settle();
    fireEvent.click(barButton("Switch to Lofi"));
    await act(async () => {
      playlistHost.answer(sets);
      await settle();
    });
    act(() => media.current().emit("playing"));
    fireEvent.click(barButton("Next Set"));
    act(() => media.current().emit("playing"));
    fireEvent.click(barButton("Switch to Nature"));
    act(() => media.current().emit("pause"));
    await settle();

    expect(reported()).toEqual([
      ["sound_selection_changed", "on"],
      ["playback_started", "ambient rain ui"],
      ["audio_mode_selected", "lofi"],
      // Nothing sounds until the stream plays.
      ["playback_segment_ended", "paused"],
      ["playback_ended", "paused"],
      ["playback_started", "lofi evening ui"],
      ["playback_segment_ended", "track_changed"],
      ["playback_started", "lofi night ui"],
      // The mix sounds again before the stream has stopped: no silent moment in between.
      ["audio_mode_selected", "ambient"],
      ["playback_segment_ended", "mode_changed"],
      ["playback_started", "ambient rain ui"],
    ]);
  });

  it("with the bar's own lo-fi player: a song that ends and the next of its set keep the session", async () => {
    const set: LofiTrack = {
      id: "evening",
      title: "Evening",
      artist: "X",
      sources: ["https://cdn.test/e1.mp3", "https://cdn.test/e2.mp3"],
    };
    const { media, playlistHost, lofiClock } = await renderBar();
    fireEvent.click(barButton("Switch to Lofi"));
    await act(async () => {
      playlistHost.answer([set]);
      await settle();
    });
    const element = media.current();
    act(() => element.emit("playing"));
    act(() => element.finish());
    act(() => element.emit("waiting"));
    act(() => lofiClock.advance(ADVANCE_HOLD_MS - 1));
    act(() => element.emit("playing"));
    expect(element.src).toBe(set.sources[1]);
    fireEvent.click(barButton("Pause"));
    act(() => element.emit("pause"));

    expect(reported()).toEqual([
      ["audio_mode_selected", "lofi"],
      ["playback_started", "lofi evening ui"],
      ["playback_segment_ended", "paused"],
      ["playback_ended", "paused"],
    ]);
  });
});
