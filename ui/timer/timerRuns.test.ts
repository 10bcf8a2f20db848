import { describe, expect, it, vi } from "vitest";
import { FakeTimerClock } from "../test/fakeTimerClock";
import { TimerEngine } from "./timerEngine";
import { TIMER_PRESETS } from "./timerPresets";
import { TimerRuns } from "./timerRuns";
import type { TimerSessionRecord } from "./timerSession";

const preset = (id: string) => TIMER_PRESETS.find((p) => p.id === id)!;

function setUp({ autoRepeat = false, sounds = ["rain", "fire"] } = {}) {
  const clock = new FakeTimerClock();
  const engine = new TimerEngine({ clock });
  const trackEvent = vi.fn();
  const runs = new TimerRuns(engine, trackEvent);
  const records: TimerSessionRecord[] = [];
  runs.setRecording({ recordTimerSession: (r) => records.push(r), activeSounds: sounds });
  runs.watchCompletions();
  if (!autoRepeat) engine.toggleAutoRepeat();
  const events = () => trackEvent.mock.calls.map(([name, props]) => ({ name, props }));
  return { clock, engine, runs, records, events, trackEvent };
}

type Ending = "handleTimerReset" | "handleTimerFinish" | "handleToggleMode";
const EVENT_OF: Record<Ending, string> = {
  handleTimerReset: "timer_abandoned",
  handleTimerFinish: "timer_finished_early",
  handleToggleMode: "timer_abandoned",
};

describe("runs ended by the user", () => {
  const endings: Ending[] = ["handleTimerReset", "handleTimerFinish", "handleToggleMode"];
  const cases = endings.flatMap((ending) =>
    (["stopwatch", "timer"] as const).flatMap((mode) =>
      [9, 10].map((seconds) => ({ ending, mode, seconds, paused: seconds === 10 })),
    ),
  );

  it.each(cases)(
    "$ending after $seconds s of a $mode run (paused: $paused)",
    ({ ending, mode, seconds, paused }) => {
      const { clock, engine, runs, records, events } = setUp();
      if (mode === "timer") {
        engine.toggleMode();
        runs.handleSetCustom(20 * 60, "Write the report");
      } else runs.handleTimerTogglePlayPause();
      const startedAt = clock.now();
      clock.advance(seconds * 1000 + 400);
      if (paused) runs.handleTimerTogglePlayPause();
      const before = engine.getState().mode;
      runs[ending]();

      const ended = events().filter((e) => e.name === EVENT_OF[ending]);
      if (seconds < 10) {
        expect(records).toEqual([]);
        expect(ended).toEqual([]);
      } else {
        expect(records).toEqual([
          {
            mode,
            targetSeconds: mode === "timer" ? 1200 : 1500,
            actualSeconds: 10,
            completed: false,
            startedAt,
            endedAt: startedAt + 10_400,
            activeSounds: ["rain", "fire"],
            ...(mode === "timer" && { taskDescription: "Write the report" }),
          },
        ]);
        expect(ended).toEqual([
          {
            name: EVENT_OF[ending],
            props: {
              mode,
              target_seconds: mode === "timer" ? 1200 : 1500,
              actual_seconds: 10,
              progress_percent: mode === "timer" ? 1 : null,
            },
          },
        ]);
      }
      expect(engine.getState()).toMatchObject({ isRunning: false, startedAt: null });
      if (ending === "handleToggleMode") expect(engine.getState().mode).not.toBe(before);
    },
  );

  it("does not record a completed countdown again when it is reset", () => {
    const { clock, runs, records, events } = setUp();
    runs.handleSetPreset(preset("short-break"));
    clock.advance(5 * 60_000);
    runs.handleTimerReset();
    expect(records.map((r) => r.completed)).toEqual([true]);
    expect(events().map((e) => e.name)).toEqual(["timer_preset_selected", "timer_completed"]);
  });

  it("drops the run in progress when a preset is chosen", () => {
    const { clock, engine, runs, records, events } = setUp();
    runs.handleSetPreset(preset("pomodoro"), "Inbox");
    clock.advance(10 * 60_000);
    runs.handleSetPreset(preset("focus"));
    clock.advance(1000);
    expect(records).toEqual([]);
    expect(engine.getState()).toMatchObject({ formattedTime: "44:59", isRunning: true });
    expect(events()).toEqual([
      { name: "timer_preset_selected", props: { preset_id: "pomodoro", preset_seconds: 1500 } },
      { name: "timer_preset_selected", props: { preset_id: "focus", preset_seconds: 2700 } },
    ]);
  });
});

describe("completed runs", () => {
  it("records a completed preset run with its task, sounds and preset", () => {
    const { clock, runs, records, events } = setUp();
    runs.handleSetPreset(preset("short-break"), "Stretch");
    const startedAt = clock.now();
    clock.advance(5 * 60_000);
    expect(records).toEqual([
      {
        mode: "timer",
        targetSeconds: 300,
        actualSeconds: 300,
        completed: true,
        startedAt,
        endedAt: startedAt + 300_000,
        activeSounds: ["rain", "fire"],
        preset: "short-break",
        taskDescription: "Stretch",
      },
    ]);
    expect(events()[1]).toEqual({
      name: "timer_completed",
      props: { mode: "timer", target_seconds: 300, preset: "short-break", active_sounds_count: 2 },
    });
  });

  it("records a replay of a completed countdown as a second session", () => {
    const { clock, engine, runs, records } = setUp();
    engine.toggleMode();
    const first = clock.now();
    runs.handleSetCustom(60);
    clock.advance(60_000);
    runs.handleTimerTogglePlayPause();
    clock.advance(60_000);
    expect(records.map((r) => [r.completed, r.startedAt, r.endedAt])).toEqual([
      [true, first, first + 60_000],
      [true, first + 60_000, first + 120_000],
    ]);
  });

  it("records each phase of an auto-repeat cycle like any countdown", () => {
    const { clock, engine, runs, records, events } = setUp({ autoRepeat: true, sounds: [] });
    engine.toggleMode();
    engine.setFocusDuration(5 * 60);
    engine.setBreakDuration(60);
    runs.handleTimerStart("  ");
    clock.advance(5 * 60_000 + 1500 + 60_000 + 1500);
    expect(records.map((r) => [r.targetSeconds, r.completed, r.taskDescription])).toEqual([
      [300, true, undefined],
      [60, true, undefined],
    ]);
    expect(engine.getState()).toMatchObject({ phase: "focus", isRunning: true });
    expect(events().map((e) => e.name)).toEqual([
      "timer_auto_repeat_started",
      "timer_completed",
      "timer_completed",
    ]);
    expect(events()[0]?.props).toEqual({ focus_duration: 300, break_duration: 60 });
  });

  it("sends the preset of a custom length as null and keeps the run going with it", () => {
    const { clock, engine, runs, records, events } = setUp();
    runs.handleSetPreset(preset("pomodoro"));
    clock.advance(10 * 60_000);
    runs.handleTimerTogglePlayPause();
    runs.handleSetCustom(30 * 60);
    expect(engine.getState()).toMatchObject({ formattedTime: "20:00", isPaused: false });
    clock.advance(20 * 60_000);
    expect(records).toHaveLength(1);
    expect(records[0]).toMatchObject({ targetSeconds: 1800, actualSeconds: 1800 });
    expect(records[0]).not.toHaveProperty("preset");
    expect(events().map((e) => e.name)).toEqual([
      "timer_preset_selected",
      "timer_custom_set",
      "timer_completed",
    ]);
    expect(events()[2]?.props).toMatchObject({ preset: null });
  });

  it("takes the record handler and selection current when the run ends", () => {
    const { clock, engine, runs, records } = setUp();
    const later: TimerSessionRecord[] = [];
    engine.toggleMode();
    runs.handleSetCustom(60);
    runs.setRecording({ recordTimerSession: (r) => later.push(r), activeSounds: ["waves"] });
    clock.advance(60_000);
    expect(records).toEqual([]);
    expect(later.map((r) => r.activeSounds)).toEqual([["waves"]]);
  });
});

describe("a run started for a number of minutes", () => {
  // What runs before: nothing, a stopwatch 30 s in, a countdown of 20 min 30 s in.
  const before = {
    idle: () => undefined,
    stopwatch: (runs: TimerRuns) => runs.handleTimerTogglePlayPause(),
    countdown: (runs: TimerRuns, engine: TimerEngine) => {
      engine.toggleMode();
      runs.handleSetCustom(20 * 60);
    },
  };
  it.each([
    ["idle", 25, { mode: "timer", targetSeconds: 1500, formattedTime: "25:00" }, 0],
    ["stopwatch", 1, { mode: "timer", targetSeconds: 60, formattedTime: "01:00" }, 1],
    ["countdown", 5, { mode: "timer", targetSeconds: 300, formattedTime: "05:00" }, 1],
    ["countdown", 0, { mode: "stopwatch", formattedTime: "00:00" }, 1],
    ["stopwatch", 0, { mode: "stopwatch", formattedTime: "00:00" }, 1],
  ] as const)("after %s, %d min starts afresh", (state, minutes, expected, recorded) => {
    const { clock, engine, runs, records } = setUp();
    before[state](runs, engine);
    clock.advance(30_000);
    runs.handleStartFor(minutes);
    expect(engine.getState()).toMatchObject({ ...expected, isRunning: true, isPaused: false });
    // The run it replaces is recorded as ended by the user, as a reset records it.
    expect(records.map((r) => [r.mode, r.actualSeconds, r.completed])).toEqual(
      recorded ? [[state === "countdown" ? "timer" : "stopwatch", 30, false]] : [],
    );
  });
});

describe("runs across a sleep", () => {
  const HOUR = 3_600_000;
  it.each([
    ["discarded", false, 10 * 60 + 30],
    ["kept", true, 10 * 60 + 30 + 8 * 3600],
  ])("record only the time counted when the time away is %s", (_, keep, counted) => {
    const { clock, engine, runs, records } = setUp();
    runs.handleTimerTogglePlayPause(); // the stopwatch
    clock.advance(10 * 60_000);
    engine.sleep(clock.now());
    clock.shiftWallClock(8 * HOUR);
    engine.wake(clock.now());
    if (keep) engine.keepAway();
    else engine.discardAway();
    clock.advance(30_000);
    runs.handleTimerFinish();
    expect(records.map((r) => r.actualSeconds)).toEqual([counted]);
  });

  it("a countdown kept past its length is recorded at its length, once", () => {
    const { clock, engine, runs, records } = setUp();
    engine.toggleMode();
    runs.handleSetCustom(25 * 60);
    clock.advance(10 * 60_000);
    engine.sleep(clock.now());
    clock.shiftWallClock(8 * HOUR);
    engine.wake(clock.now());
    engine.keepAway();
    clock.advance(60_000);
    expect(records.map((r) => [r.actualSeconds, r.completed])).toEqual([[1500, true]]);
  });
});
