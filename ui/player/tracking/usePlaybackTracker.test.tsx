import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AudioModeState } from "../audioMode";
import type { SoundEngineState } from "../engine/soundEngine";
import type { LofiPlaybackState } from "../lofi/lofiPlayback";
import { fakeLofi } from "../../test/fakeLofi";
import { PlaybackTracker, type PlaybackSink } from "./playbackTracker";
import {
  HEARTBEAT_MS,
  playbackSnapshot,
  usePlaybackTracker,
  type PlaybackTrackerInputs,
} from "./usePlaybackTracker";

const mixState = (change: Partial<SoundEngineState> = {}): SoundEngineState => ({
  activeSounds: [],
  volumes: { rain: 0.5, fire: 0.5 },
  isMuted: false,
  masterVolume: 1,
  isPlaying: false,
  lastTriggerSource: "restore",
  ...change,
});

const lofiState = (change: Partial<LofiPlaybackState> = {}): LofiPlaybackState => ({
  ...fakeLofi().lofi.getState(),
  ...change,
});

const modeState = (change: Partial<AudioModeState> = {}): AudioModeState => ({
  mode: "noise",
  lastTriggerSource: "restore",
  ...change,
});

describe("playbackSnapshot", () => {
  it.each([
    {
      name: "no lo-fi player, mix playing",
      lofi: null,
      mix: mixState({ activeSounds: ["rain"], isPlaying: true, lastTriggerSource: "ui" }),
      mode: modeState(),
      expected: {
        isPlaying: true,
        audioMode: "ambient",
        selectedMode: "ambient",
        activeSoundIds: ["rain"],
        lofiTrackId: null,
        triggerSource: "ui",
        selectionTriggerSource: "restore",
        ambientTriggerSource: "ui",
      },
    },
    {
      name: "lo-fi sounding takes the lo-fi trigger source",
      lofi: lofiState({ isPlaying: true, lastTriggerSource: "shortcut" }),
      mix: mixState({ activeSounds: ["rain"], lastTriggerSource: "preset" }),
      mode: modeState({ mode: "lofi", lastTriggerSource: "ui" }),
      expected: {
        isPlaying: true,
        audioMode: "lofi",
        selectedMode: "lofi",
        activeSoundIds: ["rain"],
        lofiTrackId: "set-1",
        triggerSource: "shortcut",
        selectionTriggerSource: "ui",
        ambientTriggerSource: "preset",
      },
    },
    {
      name: "lo-fi chosen but still silent: ambient, not playing",
      lofi: lofiState({ isPlaybackRequested: true, isPlaying: false, lastTriggerSource: "ui" }),
      mix: mixState({ activeSounds: ["rain"], lastTriggerSource: "ui" }),
      mode: modeState({ mode: "lofi" }),
      expected: { isPlaying: false, audioMode: "ambient", selectedMode: "lofi" },
    },
  ])("$name", ({ lofi, mix, mode, expected }) => {
    expect(playbackSnapshot({ lofi, mix, audioMode: mode })).toMatchObject(expected);
  });
});

/** A tracker on fake timers and a sink that lists what it was handed. */
function trackerHarness() {
  const sent: { event: string; values: Record<string, unknown>; delivery: unknown }[] = [];
  const record = (event: string) => (values: Record<string, unknown>, delivery?: unknown) =>
    sent.push({ event, values, delivery });
  const sink = {
    playbackStarted: record("playback_started"),
    playbackProgressed: record("playback_progressed"),
    playbackSegmentEnded: record("playback_segment_ended"),
    playbackEnded: record("playback_ended"),
    playbackMilestoneReached: record("playback_milestone_reached"),
    audioModeSelected: record("audio_mode_selected"),
    soundSelectionChanged: record("sound_selection_changed"),
  } as unknown as PlaybackSink;
  const tracker = new PlaybackTracker({ clock: () => Date.now(), sink });

  let mode = modeState();
  const listeners = new Set<() => void>();
  const audioMode: PlaybackTrackerInputs["audioMode"] = {
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    getState: () => mode,
  };
  const setMode = (change: Partial<AudioModeState>) => {
    mode = { ...mode, ...change };
    act(() => listeners.forEach((listener) => listener()));
  };

  interface Props {
    mix: SoundEngineState;
    lofi: LofiPlaybackState | null;
  }
  const initialProps: Props = { mix: mixState(), lofi: null };
  const hook = renderHook(
    ({ mix, lofi }: Props) => usePlaybackTracker({ mix, lofi, audioMode }, () => tracker),
    { initialProps },
  );
  const events = () => sent.map(({ event }) => event);
  return { hook, sent, events, setMode };
}

const RAIN_PLAYING = mixState({ activeSounds: ["rain"], isPlaying: true, lastTriggerSource: "ui" });

describe("usePlaybackTracker", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("reports each change of the player's state", () => {
    const { hook, events, sent, setMode } = trackerHarness();
    hook.rerender({ mix: RAIN_PLAYING, lofi: null });
    expect(sent.at(-1)?.values).toMatchObject({ activeSoundIds: ["rain"], triggerSource: "ui" });

    setMode({ mode: "lofi", lastTriggerSource: "shortcut" });
    hook.rerender({ mix: RAIN_PLAYING, lofi: lofiState({ isPlaying: true }) });
    expect(events()).toEqual([
      "sound_selection_changed",
      "playback_started",
      "audio_mode_selected",
      "playback_segment_ended",
      "playback_started",
    ]);
    expect(sent[2]?.values).toMatchObject({ selectedMode: "lofi", triggerSource: "shortcut" });
    expect(sent.at(-1)?.values).toMatchObject({ audioMode: "lofi", lofiTrackId: "set-1" });
  });

  it("sends a heartbeat every minute from mount on while something plays, and keeps no timer otherwise", () => {
    const { hook, sent, events } = trackerHarness();
    expect(vi.getTimerCount()).toBe(0);
    act(() => vi.advanceTimersByTime(HEARTBEAT_MS + 20_000));
    expect(sent).toEqual([]); // nothing plays: nothing to flush

    hook.rerender({ mix: RAIN_PLAYING, lofi: null });
    // The next minute since mount: 40 s after the start of play.
    act(() => vi.advanceTimersByTime(39_999));
    expect(events().filter((e) => e === "playback_progressed")).toHaveLength(0);
    act(() => vi.advanceTimersByTime(1));
    expect(events().filter((e) => e === "playback_progressed")).toHaveLength(1);
    act(() => vi.advanceTimersByTime(HEARTBEAT_MS));
    expect(events().filter((e) => e === "playback_progressed")).toHaveLength(2);
    expect(sent.at(-1)?.values).toMatchObject({
      heartbeatSequence: 2,
      qualifiedDeltaSeconds: 60,
      progressReason: "heartbeat",
    });

    hook.rerender({ mix: { ...RAIN_PLAYING, isPlaying: false }, lofi: null });
    expect(vi.getTimerCount()).toBe(0);
    hook.unmount();
    act(() => vi.advanceTimersByTime(HEARTBEAT_MS * 3));
    expect(events().filter((e) => e === "playback_progressed")).toHaveLength(2);
  });

  it.each(["pagehide", "beforeunload"])(
    "closes on %s with beacon delivery; pageshow opens a new session",
    (closing) => {
      const { hook, sent, events } = trackerHarness();
      hook.rerender({ mix: RAIN_PLAYING, lofi: null });
      act(() => vi.advanceTimersByTime(20_000));
      window.dispatchEvent(new Event(closing));

      const closed = sent.slice(-3);
      expect(
        closed.map(({ event, values }) => [event, values.progressReason ?? values.endReason]),
      ).toEqual([
        ["playback_progressed", "page_close"],
        ["playback_segment_ended", "page_close"],
        ["playback_ended", "page_close"],
      ]);
      for (const { delivery } of closed) {
        expect(delivery).toEqual({ transport: "sendBeacon", sendInstantly: true });
      }

      // A change the tracker does not follow (a volume) opens nothing after the close.
      hook.rerender({ mix: { ...RAIN_PLAYING, volumes: { rain: 0.9 } }, lofi: null });
      expect(events().at(-1)).toBe("playback_ended");

      window.dispatchEvent(new Event("pageshow"));
      expect(sent.at(-1)).toMatchObject({
        event: "playback_started",
        values: { isNewSession: true, activeSoundIds: ["rain"] },
      });
      expect(sent.at(-1)?.values.playbackSessionId).not.toBe(sent[1]?.values.playbackSessionId);
    },
  );
});
