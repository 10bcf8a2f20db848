import { describe, expect, it, vi } from "vitest";
import type { DeliveryOptions } from "../../analytics";
import { soundList } from "../ownSounds/soundList";
import { PlaybackTracker, type PlaybackSink, type PlaybackSnapshot } from "./playbackTracker";

const EVENTS = {
  playbackStarted: "playback_started",
  playbackProgressed: "playback_progressed",
  playbackSegmentEnded: "playback_segment_ended",
  playbackEnded: "playback_ended",
  playbackMilestoneReached: "playback_milestone_reached",
  audioModeSelected: "audio_mode_selected",
  soundSelectionChanged: "sound_selection_changed",
} as const;

interface Sent {
  event: string;
  values: Record<string, unknown>;
  delivery: DeliveryOptions | undefined;
}

/** A tracker on a clock the test sets (in seconds), with ids id-1, id-2, … in order of use. */
function tracked() {
  let now = 0;
  let made = 0;
  const sent: Sent[] = [];
  const sink = Object.fromEntries(
    Object.entries(EVENTS).map(([operation, event]) => [
      operation,
      (values: Record<string, unknown>, delivery?: DeliveryOptions) =>
        sent.push({ event, values, delivery }),
    ]),
  ) as unknown as PlaybackSink;
  const tracker = new PlaybackTracker({
    clock: () => now,
    newId: () => `id-${++made}`,
    sink,
  });
  const at = (seconds: number) => {
    now = seconds * 1000;
    return tracker;
  };
  return { tracker, sent, at };
}

const ambient = (ids: string[], change: Partial<PlaybackSnapshot> = {}): PlaybackSnapshot => ({
  isPlaying: ids.length > 0,
  audioMode: "ambient",
  selectedMode: "ambient",
  activeSoundIds: ids,
  lofiTrackId: "set-1",
  triggerSource: "ui",
  selectionTriggerSource: "ui",
  ambientTriggerSource: "ui",
  ...change,
});

const lofi = (trackId: string, change: Partial<PlaybackSnapshot> = {}): PlaybackSnapshot => ({
  isPlaying: true,
  audioMode: "lofi",
  selectedMode: "lofi",
  activeSoundIds: [],
  lofiTrackId: trackId,
  triggerSource: "ui",
  selectionTriggerSource: "ui",
  ambientTriggerSource: "restore",
  ...change,
});

type Step =
  | { at: number; update: PlaybackSnapshot }
  | { at: number; heartbeat: true }
  | { at: number; close: true };

type Expected = [event: string, insertId: string, values?: Record<string, unknown>];

const playing = (ids: string[], change: Partial<PlaybackSnapshot> = {}) => ambient(ids, change);
const muted = (ids: string[]) => ambient(ids, { isPlaying: false });

interface Scenario {
  name: string;
  steps: Step[];
  expected: Expected[];
}

const SCENARIOS: Scenario[] = [
  {
    name: "muting pauses the session and unmuting starts a new one",
    steps: [
      { at: 0, update: playing(["rain"]) },
      { at: 30, update: muted(["rain"]) },
      { at: 40, update: playing(["rain"], { triggerSource: "shortcut" }) },
    ],
    expected: [
      [
        "playback_started",
        "id-2:started",
        {
          playbackSessionId: "id-1",
          playbackSegmentId: "id-2",
          audioMode: "ambient",
          activeSoundIds: ["rain"],
          lofiTrackId: undefined,
          segmentIndex: 1,
          isNewSession: true,
          triggerSource: "ui",
        },
      ],
      [
        "playback_progressed",
        "id-2:progress:1",
        {
          playbackSessionId: "id-1",
          heartbeatSequence: 1,
          qualifiedDeltaSeconds: 30,
          unverifiedGapSeconds: 0,
          progressReason: "segment_end",
        },
      ],
      [
        "playback_segment_ended",
        "id-2:ended",
        { segmentIndex: 1, segmentQualifiedSeconds: 30, endReason: "paused" },
      ],
      [
        "playback_ended",
        "id-1:ended",
        {
          lastPlaybackSegmentId: "id-2",
          finalAudioMode: "ambient",
          qualifiedSessionSeconds: 30,
          segmentCount: 1,
          endReason: "paused",
        },
      ],
      [
        "playback_started",
        "id-4:started",
        {
          playbackSessionId: "id-3",
          segmentIndex: 1,
          isNewSession: true,
          triggerSource: "shortcut",
        },
      ],
    ],
  },
  {
    name: "switching every sound off stops the session",
    steps: [
      { at: 0, update: playing(["rain"]) },
      { at: 10, update: ambient([]) },
    ],
    expected: [
      ["playback_started", "id-2:started"],
      [
        "sound_selection_changed",
        "id-3:sound:off",
        {
          soundId: "rain",
          soundCategory: "nature",
          action: "off",
          selectedMode: "ambient",
          activeSoundIds: [],
          playbackSessionId: "id-1",
        },
      ],
      ["playback_progressed", "id-2:progress:1", { qualifiedDeltaSeconds: 10 }],
      ["playback_segment_ended", "id-2:ended", { endReason: "stopped" }],
      ["playback_ended", "id-1:ended", { endReason: "stopped", qualifiedSessionSeconds: 10 }],
    ],
  },
  {
    name: "a second sound rotates the segment within the session",
    steps: [
      { at: 0, update: playing(["rain"]) },
      { at: 20, update: playing(["rain", "fire"], { ambientTriggerSource: "preset" }) },
    ],
    expected: [
      ["playback_started", "id-2:started", { activeSoundIds: ["rain"] }],
      [
        "sound_selection_changed",
        "id-3:sound:on",
        {
          soundId: "fire",
          action: "on",
          activeSoundIds: ["fire", "rain"],
          triggerSource: "preset",
          playbackSessionId: "id-1",
        },
      ],
      ["playback_progressed", "id-2:progress:1", { activeSoundIds: ["rain"] }],
      [
        "playback_segment_ended",
        "id-2:ended",
        { activeSoundIds: ["rain"], endReason: "sound_selection_changed" },
      ],
      [
        "playback_started",
        "id-4:started",
        {
          playbackSessionId: "id-1",
          activeSoundIds: ["fire", "rain"],
          segmentIndex: 2,
          isNewSession: false,
        },
      ],
    ],
  },
  {
    name: "the next lo-fi set rotates the segment",
    steps: [
      { at: 0, update: lofi("set-1") },
      { at: 5, update: lofi("set-2", { triggerSource: "auto_next" }) },
    ],
    expected: [
      ["playback_started", "id-2:started", { audioMode: "lofi", lofiTrackId: "set-1" }],
      ["playback_progressed", "id-2:progress:1", { lofiTrackId: "set-1" }],
      [
        "playback_segment_ended",
        "id-2:ended",
        { lofiTrackId: "set-1", endReason: "track_changed" },
      ],
      [
        "playback_started",
        "id-3:started",
        { lofiTrackId: "set-2", segmentIndex: 2, triggerSource: "auto_next" },
      ],
    ],
  },
  {
    name: "ambient to lo-fi without a silent moment changes the mode within the session",
    steps: [
      { at: 0, update: playing(["rain"]) },
      { at: 15, update: lofi("set-1", { activeSoundIds: ["rain"] }) },
    ],
    expected: [
      ["playback_started", "id-2:started"],
      [
        "audio_mode_selected",
        "id-3:mode-selected",
        { previousMode: "ambient", selectedMode: "lofi", playbackSessionId: "id-1" },
      ],
      ["playback_progressed", "id-2:progress:1", { qualifiedDeltaSeconds: 15 }],
      ["playback_segment_ended", "id-2:ended", { endReason: "mode_changed" }],
      [
        "playback_started",
        "id-4:started",
        { audioMode: "lofi", activeSoundIds: [], segmentIndex: 2, isNewSession: false },
      ],
    ],
  },
  {
    name: "ambient to lo-fi through a silent moment pauses and starts a lo-fi session",
    steps: [
      { at: 0, update: playing(["rain"]) },
      { at: 15, update: lofiPending() },
      { at: 17, update: lofi("set-1", { activeSoundIds: ["rain"] }) },
    ],
    expected: [
      ["playback_started", "id-2:started"],
      ["audio_mode_selected", "id-3:mode-selected", { playbackSessionId: "id-1" }],
      ["playback_progressed", "id-2:progress:1"],
      ["playback_segment_ended", "id-2:ended", { endReason: "paused" }],
      ["playback_ended", "id-1:ended", { endReason: "paused" }],
      [
        "playback_started",
        "id-5:started",
        {
          playbackSessionId: "id-4",
          audioMode: "lofi",
          lofiTrackId: "set-1",
          isNewSession: true,
        },
      ],
    ],
  },
  {
    name: "a lo-fi session paused with sounds selected ends as paused, not stopped",
    steps: [
      { at: 0, update: lofi("set-1") },
      { at: 3, update: lofi("set-1", { isPlaying: false }) },
    ],
    expected: [
      ["playback_started", "id-2:started"],
      ["playback_progressed", "id-2:progress:1"],
      ["playback_segment_ended", "id-2:ended", { endReason: "paused" }],
      ["playback_ended", "id-1:ended", { endReason: "paused", finalAudioMode: "lofi" }],
    ],
  },
  {
    name: "a change with nothing playing reports the selection and opens nothing",
    steps: [
      { at: 0, update: ambient([]) },
      { at: 1, update: muted(["rain"]) },
      { at: 2, update: ambient([], { selectedMode: "lofi", selectionTriggerSource: "shortcut" }) },
    ],
    expected: [
      ["sound_selection_changed", "id-1:sound:on", { playbackSessionId: undefined }],
      [
        "audio_mode_selected",
        "id-2:mode-selected",
        { triggerSource: "shortcut", playbackSessionId: undefined },
      ],
      ["sound_selection_changed", "id-3:sound:off"],
    ],
  },
  {
    name: "sounds switched on and off at once: on in the new order, then off in the old",
    steps: [
      { at: 0, update: muted(["wind", "rain", "fire"]) },
      { at: 1, update: muted(["stream", "fire", "thunder"]) },
    ],
    expected: [
      ["sound_selection_changed", "id-1:sound:on", { soundId: "stream" }],
      ["sound_selection_changed", "id-2:sound:on", { soundId: "thunder" }],
      ["sound_selection_changed", "id-3:sound:off", { soundId: "rain" }],
      ["sound_selection_changed", "id-4:sound:off", { soundId: "wind" }],
    ],
  },
  {
    name: "the selection is kept in code-unit order, not a locale's",
    steps: [
      { at: 0, update: muted([]) },
      { at: 1, update: muted(["rain", "brown-noise", "Rain"]) },
    ],
    expected: [
      ["sound_selection_changed", "id-1:sound:on", { soundId: "Rain" }],
      ["sound_selection_changed", "id-2:sound:on", { soundId: "brown-noise" }],
      [
        "sound_selection_changed",
        "id-3:sound:on",
        { soundId: "rain", activeSoundIds: ["Rain", "brown-noise", "rain"] },
      ],
    ],
  },
  {
    name: "a reordered or repeated selection is the same selection",
    steps: [
      { at: 0, update: playing(["rain", "fire"]) },
      { at: 5, update: playing(["fire", "rain", "fire"]) },
      { at: 6, heartbeat: true },
    ],
    expected: [
      ["playback_started", "id-2:started", { activeSoundIds: ["fire", "rain"] }],
      ["playback_progressed", "id-2:progress:1", { qualifiedDeltaSeconds: 6 }],
    ],
  },
  {
    name: "a lo-fi set id outside lo-fi mode is no change",
    steps: [
      { at: 0, update: playing(["rain"], { lofiTrackId: "set-1" }) },
      { at: 5, update: playing(["rain"], { lofiTrackId: "set-2" }) },
    ],
    expected: [["playback_started", "id-2:started", { lofiTrackId: undefined }]],
  },
  {
    name: "a sound the catalogue lacks and a missing trigger source",
    steps: [
      { at: 0, update: muted([]) },
      {
        at: 1,
        update: playing(["mystery"], { triggerSource: undefined, ambientTriggerSource: null }),
      },
    ],
    expected: [
      [
        "sound_selection_changed",
        "id-1:sound:on",
        { soundId: "mystery", soundCategory: "unknown", triggerSource: "unknown" },
      ],
      ["playback_started", "id-3:started", { triggerSource: "unknown" }],
    ],
  },
  {
    name: "heartbeats flush only while something plays",
    steps: [
      { at: 60, heartbeat: true },
      { at: 60, update: muted(["rain"]) },
      { at: 120, heartbeat: true },
      { at: 130, update: playing(["rain"]) },
      { at: 190, heartbeat: true },
      { at: 200, update: muted(["rain"]) },
      { at: 260, heartbeat: true },
    ],
    expected: [
      ["playback_started", "id-2:started"],
      [
        "playback_progressed",
        "id-2:progress:1",
        { qualifiedDeltaSeconds: 60, progressReason: "heartbeat" },
      ],
      ["playback_progressed", "id-2:progress:2", { qualifiedDeltaSeconds: 10 }],
      ["playback_segment_ended", "id-2:ended", { segmentQualifiedSeconds: 70 }],
      ["playback_ended", "id-1:ended", { qualifiedSessionSeconds: 70 }],
    ],
  },
  {
    name: "a step longer than 90 s is an unverified gap",
    steps: [
      { at: 0, update: playing(["rain"]) },
      { at: 60, heartbeat: true },
      { at: 260, heartbeat: true },
      { at: 350, heartbeat: true },
    ],
    expected: [
      ["playback_started", "id-2:started"],
      ["playback_progressed", "id-2:progress:1", { qualifiedDeltaSeconds: 60 }],
      [
        "playback_progressed",
        "id-2:progress:2",
        {
          qualifiedDeltaSeconds: 0,
          unverifiedGapSeconds: 200,
          segmentQualifiedSeconds: 60,
          sessionQualifiedSeconds: 60,
        },
      ],
      [
        "playback_progressed",
        "id-2:progress:3",
        { qualifiedDeltaSeconds: 90, unverifiedGapSeconds: 0, sessionQualifiedSeconds: 150 },
      ],
    ],
  },
  {
    name: "a segment ended in the same moment it started sends no progress",
    steps: [
      { at: 5, update: playing(["rain"]) },
      { at: 5, update: playing(["rain", "fire"]) },
      { at: 4, update: muted(["rain", "fire"]) },
    ],
    expected: [
      ["playback_started", "id-2:started"],
      ["sound_selection_changed", "id-3:sound:on"],
      ["playback_segment_ended", "id-2:ended", { segmentQualifiedSeconds: 0 }],
      ["playback_started", "id-4:started"],
      ["playback_segment_ended", "id-4:ended", { endReason: "paused" }],
      ["playback_ended", "id-1:ended", { segmentCount: 2, qualifiedSessionSeconds: 0 }],
    ],
  },
];

// The ambient mix paused for the lo-fi stream, which does not sound yet.
function lofiPending(): PlaybackSnapshot {
  return ambient(["rain"], { isPlaying: false, selectedMode: "lofi" });
}

function run(steps: Step[]) {
  const { sent, at } = tracked();
  for (const step of steps) {
    const tracker = at(step.at);
    if ("update" in step) tracker.update(step.update);
    else if ("heartbeat" in step) tracker.heartbeat();
    else tracker.close();
  }
  return sent;
}

describe("PlaybackTracker.update", () => {
  it.each(SCENARIOS)("$name", ({ steps, expected }) => {
    const sent = run(steps);
    expect(sent.map(({ event, values }) => [event, values.insertId])).toEqual(
      expected.map(([event, insertId]) => [event, insertId]),
    );
    expected.forEach(([, , values = {}], i) => {
      expect(sent[i]!.values).toMatchObject(values);
    });
  });
});

/** Heartbeats every `step` seconds from the session's start until `until`. */
function listen(tracker: ReturnType<typeof tracked>, from: number, until: number, step = 60) {
  tracker.at(from).update(playing(["rain"]));
  for (let t = from + step; t <= until; t += step) tracker.at(t).heartbeat();
}

const milestones = (sent: Sent[]) =>
  sent
    .filter(({ event }) => event === "playback_milestone_reached")
    .map(({ values }) => [
      values.insertId,
      values.milestoneSeconds,
      values.qualifiedSessionSeconds,
    ]);

describe("PlaybackTracker milestones", () => {
  it("reports each milestone once, in the flush that first reaches it", () => {
    const t = tracked();
    listen(t, 0, 540);
    expect(milestones(t.sent)).toEqual([]);
    t.at(600).heartbeat();
    expect(t.sent.at(-1)).toMatchObject({
      event: "playback_milestone_reached",
      values: {
        playbackSessionId: "id-1",
        playbackSegmentId: "id-2",
        audioMode: "ambient",
        milestoneSeconds: 600,
      },
    });
    expect(t.sent.at(-2)?.values).toMatchObject({ sessionQualifiedSeconds: 600 });
    listen(t, 600, 3600);
    expect(milestones(t.sent)).toEqual([
      ["id-1:milestone:600", 600, 600],
      ["id-1:milestone:1800", 1800, 1800],
      ["id-1:milestone:3600", 3600, 3600],
    ]);
  });

  it("counts the session's time across segments and starts again in a new session", () => {
    const t = tracked();
    listen(t, 0, 300);
    t.at(300).update(playing(["rain", "fire"])); // a new segment of the same session
    for (let s = 360; s <= 600; s += 60) t.at(s).heartbeat();
    expect(milestones(t.sent)).toEqual([["id-1:milestone:600", 600, 600]]);
    expect(t.sent.at(-1)?.values.playbackSegmentId).toBe("id-4");

    t.at(700).update(muted(["rain", "fire"]));
    listen(t, 800, 1400);
    expect(milestones(t.sent)).toEqual([
      ["id-1:milestone:600", 600, 600],
      ["id-6:milestone:600", 600, 600],
    ]);
  });

  it("reports the session's time when a flush passes a milestone", () => {
    const t = tracked();
    listen(t, 0, 3690, 90);
    expect(milestones(t.sent).map(([, seconds]) => seconds)).toEqual([600, 1800, 3600]);
    expect(milestones(t.sent).map(([, , reached]) => reached)).toEqual([630, 1800, 3600]);
  });
});

describe("PlaybackTracker.close", () => {
  const BEACON = { transport: "sendBeacon", sendInstantly: true };

  it("ends the open session with page_close, sent by beacon at once", () => {
    const t = tracked();
    listen(t, 0, 60);
    t.at(75).close();
    expect(t.sent.slice(-3)).toEqual([
      {
        event: "playback_progressed",
        values: expect.objectContaining({
          insertId: "id-2:progress:2",
          qualifiedDeltaSeconds: 15,
          progressReason: "page_close",
        }),
        delivery: BEACON,
      },
      {
        event: "playback_segment_ended",
        values: expect.objectContaining({ endReason: "page_close", segmentQualifiedSeconds: 75 }),
        delivery: BEACON,
      },
      {
        event: "playback_ended",
        values: expect.objectContaining({ endReason: "page_close", qualifiedSessionSeconds: 75 }),
        delivery: BEACON,
      },
    ]);
    // Everything before the close goes the client's usual way.
    expect(t.sent.slice(0, -3).map(({ delivery }) => delivery)).toEqual([undefined, undefined]);
  });

  it("sends a milestone reached while closing by beacon too", () => {
    const t = tracked();
    listen(t, 0, 540);
    t.at(600).close();
    expect(t.sent.slice(-3).map(({ event, delivery }) => [event, delivery])).toEqual([
      ["playback_milestone_reached", BEACON],
      ["playback_segment_ended", BEACON],
      ["playback_ended", BEACON],
    ]);
  });

  it("sends nothing when no session is open, and the same state shown again reopens one", () => {
    const t = tracked();
    t.tracker.close();
    expect(t.sent).toEqual([]);

    t.at(0).update(playing(["rain"]));
    t.at(10).close();
    t.at(10).close();
    t.at(20).update(playing(["rain"]));
    expect(
      t.sent.map(({ event, values }) => [event, values.endReason ?? values.isNewSession]),
    ).toEqual([
      ["playback_started", true],
      ["playback_progressed", undefined],
      ["playback_segment_ended", "page_close"],
      ["playback_ended", "page_close"],
      ["playback_started", true],
    ]);
    expect(t.sent.at(-1)?.values.playbackSessionId).toBe("id-3");
  });

  it("takes another end reason, with segment_end progress", () => {
    const t = tracked();
    t.at(0).update(lofi("set-1"));
    t.at(1).close("stopped");
    expect(t.sent.slice(1).map(({ values }) => values.progressReason ?? values.endReason)).toEqual([
      "segment_end",
      "stopped",
      "stopped",
    ]);
  });
});

describe("PlaybackTracker seconds", () => {
  it("rounds every delta and total to milliseconds without drift", () => {
    const t = tracked();
    t.at(0).update(playing(["rain"]));
    t.at(0.1).heartbeat();
    t.at(0.3).heartbeat();
    t.at(1.2344567).heartbeat();
    const progress = t.sent.filter(({ event }) => event === "playback_progressed");
    expect(
      progress.map(({ values }) => [values.qualifiedDeltaSeconds, values.sessionQualifiedSeconds]),
    ).toEqual([
      [0.1, 0.1],
      [0.2, 0.3],
      [0.934, 1.234],
    ]);
  });

  it("reports a clock that went back as no progress", () => {
    const t = tracked();
    t.at(100).update(playing(["rain"]));
    t.at(50).heartbeat();
    t.at(110).heartbeat();
    expect(t.sent.at(-1)?.values).toMatchObject({
      heartbeatSequence: 1,
      qualifiedDeltaSeconds: 60,
    });
  });
});

describe("PlaybackTracker with a failing sink", () => {
  it("keeps its state and never throws into the player", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const calls: string[] = [];
    const failing = new Proxy({} as PlaybackSink, {
      get: (_, operation: string) => () => {
        calls.push(operation);
        throw new Error("offline");
      },
    });
    let now = 0;
    const tracker = new PlaybackTracker({ clock: () => now, sink: failing });
    expect(() => {
      tracker.update(playing(["rain"]));
      now = 5000;
      tracker.update(muted(["rain"]));
      tracker.update(playing(["rain"]));
    }).not.toThrow();
    expect(calls).toEqual([
      "playbackStarted",
      "playbackProgressed",
      "playbackSegmentEnded",
      "playbackEnded",
      "playbackStarted",
    ]);
    error.mockRestore();
  });
});

describe("own sounds", () => {
  it("are tracked by id under their own category, and their names never leave the page", () => {
    const tin = { id: "custom-aaa000000000", name: "Rain on tin" };
    soundList.replace({
      sounds: [{ ...tin, gainDb: 0, durationSeconds: 60, addedAt: "" }],
      removed: {},
    });
    const { sent, at } = tracked();
    at(0).update(ambient([]));
    at(1).update(ambient(["rain", tin.id]));
    at(700).update(ambient(["rain"]));
    at(800).close();
    soundList.replace({ sounds: [], removed: {} });

    expect(
      sent
        .filter(({ event }) => event === "sound_selection_changed")
        .map(({ values }) => [values.soundId, values.soundCategory, values.action].join(" "))
        .sort(),
    ).toEqual([`${tin.id} own off`, `${tin.id} own on`, "rain nature on"]);
    expect(sent.some(({ values }) => JSON.stringify(values).includes(tin.id))).toBe(true);
    expect(JSON.stringify(sent)).not.toContain(tin.name);
  });
});
