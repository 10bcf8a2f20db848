import { describe, expect, it } from "vitest";
import { FakeTimerClock } from "../test/fakeTimerClock";
import { TimerEngine, type TimerSnapshot } from "./timerEngine";

type Operation =
  | "start"
  | "pause"
  | "resume"
  | "reset"
  | "finish"
  | "toggleMode"
  | "toggleAutoRepeat"
  | "startBreak"
  | "skipBreak"
  | "keepAway"
  | "discardAway";

/** The machine's sleep as the page hears it: the news, the wall clock moving on meanwhile. */
type AwayStep = "sleep" | "wake" | "lock" | "unlock";

/** One step: an engine operation, time passing, or the system clock being changed. */
type Step =
  | Operation
  | { wait: number }
  | { shiftClock: number }
  | { setPreset: number }
  | { setTarget: number }
  | { setFocusDuration: number }
  | { setBreakDuration: number }
  | { extend: number }
  | { away: AwayStep };

const MIN = 60_000;

function setUp() {
  const clock = new FakeTimerClock();
  const heard: string[] = [];
  const engine = new TimerEngine({
    clock,
    onComplete: () => heard.push("complete"),
    onWarning: () => heard.push("warning"),
    onPhaseChange: (phase) => heard.push(`phase:${phase}`),
  });
  const run = (steps: readonly Step[]) => {
    for (const step of steps) {
      if (typeof step === "string") engine[step]();
      else if ("wait" in step) clock.advance(step.wait);
      else if ("shiftClock" in step) clock.shiftWallClock(step.shiftClock);
      else if ("setPreset" in step) engine.setPreset({ seconds: step.setPreset });
      else if ("setTarget" in step) engine.setTarget(step.setTarget);
      else if ("setFocusDuration" in step) engine.setFocusDuration(step.setFocusDuration);
      else if ("extend" in step) engine.extend(step.extend);
      else if ("away" in step) {
        const at = clock.now();
        if (step.away === "sleep") engine.sleep(at);
        else if (step.away === "wake") engine.wake(at);
        else if (step.away === "lock") engine.lockPause(at);
        else engine.unlockResume(at);
      } else engine.setBreakDuration(step.setBreakDuration);
    }
  };
  return { clock, engine, heard, run };
}

// A countdown of the default 25 minutes with auto-repeat (focus 25, break 5) is one
// toggleMode away from the initial stopwatch.
const FOCUS_DONE: Step[] = ["toggleMode", "start", { wait: 25 * MIN }];
const IN_BREAK: Step[] = [...FOCUS_DONE, { wait: 1500 }];
const NO_REPEAT: Step[] = ["toggleAutoRepeat", "toggleMode"];

interface Case {
  name: string;
  steps: Step[];
  expected: Partial<TimerSnapshot>;
  /** The chimes' callbacks in order, over the whole case. */
  heard?: string[];
}

const cases: Case[] = [
  {
    name: "starts in stopwatch mode at 00:00 with the default lengths",
    steps: [],
    expected: {
      mode: "stopwatch",
      formattedTime: "00:00",
      targetSeconds: 1500,
      autoRepeat: true,
      phase: "focus",
      focusDuration: 1500,
      breakDuration: 300,
      progress: 0,
    },
    heard: [],
  },
  {
    name: "the stopwatch passes from 99:59 to 100:00",
    steps: ["start", { wait: 5999_000 }],
    expected: { formattedTime: "99:59", isRunning: true },
  },
  {
    name: "the stopwatch reaches 100:00",
    steps: ["start", { wait: 6000_000 }],
    expected: { formattedTime: "100:00", progress: 0, isWarning: false },
  },
  {
    name: "a 180-minute countdown starts at 180:00",
    steps: ["toggleMode", { setTarget: 180 * 60 }, "start", { wait: 999 }],
    expected: { formattedTime: "180:00", formattedTarget: "180:00", isRunning: true },
  },
  {
    name: "a countdown of 300 s or less warns the moment it starts",
    steps: [...NO_REPEAT, { setPreset: 300 }, "start"],
    expected: { isWarning: true, currentSeconds: 300 },
    heard: ["warning"],
  },
  {
    name: "a longer countdown warns when five minutes are left, once",
    steps: [...NO_REPEAT, "start", { wait: 20 * MIN }, "pause", "resume", { wait: 60_000 }],
    expected: { formattedTime: "04:00", isWarning: true },
    heard: ["warning"],
  },
  {
    name: "not a second before five minutes are left",
    steps: [...NO_REPEAT, "start", { wait: 20 * MIN - 1 }],
    expected: { formattedTime: "05:01", isWarning: false },
    heard: [],
  },
  {
    name: "pause freezes the shown value and resume goes on from it",
    steps: [
      ...NO_REPEAT,
      "start",
      { wait: 10_500 },
      "pause",
      { wait: MIN },
      "resume",
      { wait: 600 },
    ],
    expected: { formattedTime: "24:49", isPaused: false },
  },
  {
    name: "while paused the display is frozen",
    steps: [...NO_REPEAT, "start", { wait: 10_500 }, "pause", { wait: 10 * MIN }],
    expected: { formattedTime: "24:50", isRunning: true, isPaused: true },
  },
  {
    name: "a countdown at 00:00 completes with the chime and stays there without auto-repeat",
    steps: [...NO_REPEAT, { setPreset: 60 }, "start", { wait: 10 * MIN }],
    expected: { isCompleted: true, isRunning: false, isPaused: false, progress: 1 },
    heard: ["warning", "complete"],
  },
  {
    name: "auto-repeat: the break starts 1500 ms after the focus phase completed",
    steps: [...FOCUS_DONE, { wait: 1499 }],
    expected: { phase: "focus", isCompleted: true, currentSeconds: 0 },
    heard: ["warning", "complete"],
  },
  {
    name: "auto-repeat: the break runs with its own chimes",
    steps: [...IN_BREAK, { wait: 1000 }],
    expected: { phase: "break", formattedTime: "04:59", targetSeconds: 300, isRunning: true },
    heard: ["warning", "complete", "phase:break", "warning"],
  },
  {
    name: "auto-repeat: after the break comes the next focus phase",
    steps: [...IN_BREAK, { wait: 5 * MIN + 1500 }],
    expected: { phase: "focus", currentSeconds: 1500, isRunning: true, completedAt: null },
    heard: ["warning", "complete", "phase:break", "warning", "complete", "phase:focus"],
  },
  {
    name: "turning auto-repeat off within the 1500 ms cancels the switch",
    steps: [...FOCUS_DONE, { wait: 1000 }, "toggleAutoRepeat", { wait: 5000 }],
    expected: { phase: "focus", isCompleted: true, autoRepeat: false },
    heard: ["warning", "complete"],
  },
  {
    name: "leaving the completed state within the 1500 ms cancels the switch",
    steps: [...FOCUS_DONE, { wait: 1000 }, "start", { wait: 5000 }],
    expected: { phase: "focus", formattedTime: "24:55", isRunning: true },
    heard: ["warning", "complete"],
  },
  {
    name: "reset during a break returns to the focus phase at the focus length",
    steps: [...IN_BREAK, { wait: 30_000 }, "reset", { wait: 5000 }],
    expected: { phase: "focus", currentSeconds: 1500, targetSeconds: 1500, isRunning: false },
  },
  {
    name: "play on a completed countdown runs the same length again, with its own chimes",
    steps: [
      ...NO_REPEAT,
      { setPreset: 120 },
      "start",
      { wait: 2 * MIN },
      "start",
      { wait: 30_000 },
    ],
    expected: { formattedTime: "01:30", isRunning: true, completedAt: null },
    heard: ["warning", "complete", "warning"],
  },
  {
    name: "a preset during a run starts over at the preset's full length",
    steps: [...NO_REPEAT, "start", { wait: 5 * MIN }, { setPreset: 2700 }],
    expected: { formattedTime: "45:00", focusDuration: 2700, isRunning: false, startedAt: null },
  },
  {
    name: "a new length during a run keeps the time counted",
    steps: [...NO_REPEAT, "start", { wait: 10 * MIN }, { setTarget: 30 * 60 }],
    expected: { formattedTime: "20:00", isRunning: true, focusDuration: 1800 },
  },
  {
    name: "a new length shorter than the time counted completes the run",
    steps: [...NO_REPEAT, "start", { wait: 10 * MIN }, { setTarget: 5 * 60 }, { wait: 250 }],
    expected: { isCompleted: true },
    heard: ["complete"],
  },
  {
    name: "a new focus length loads into an idle countdown in the focus phase",
    steps: ["toggleMode", { setFocusDuration: 50 * 60 }, { setBreakDuration: 10 * 60 }],
    expected: { formattedTime: "50:00", targetSeconds: 3000, breakDuration: 600 },
  },
  {
    name: "a new focus length waits while a run goes on",
    steps: ["toggleMode", "start", { setFocusDuration: 50 * 60 }, { wait: 1000 }],
    expected: { formattedTime: "24:59", focusDuration: 3000 },
  },
  {
    name: "a new break length waits while a break is paused",
    steps: [...IN_BREAK, "pause", { setBreakDuration: 10 * 60 }],
    expected: { currentSeconds: 300, breakDuration: 600 },
  },
  {
    name: "a focus length never lands in the stopwatch display",
    steps: [{ setFocusDuration: 50 * 60 }],
    expected: { mode: "stopwatch", formattedTime: "00:00", focusDuration: 3000 },
  },
  {
    name: "switching to the stopwatch ends the run at 00:00",
    steps: ["toggleMode", "start", { wait: MIN }, "toggleMode", { wait: MIN }],
    expected: { mode: "stopwatch", formattedTime: "00:00", isRunning: false, phase: "focus" },
  },
  {
    name: "moving the clock forward moves the elapsed time forward by as much",
    steps: ["start", { wait: 10_000 }, { shiftClock: MIN }, { wait: 250 }],
    expected: { formattedTime: "01:10" },
  },
  {
    name: "moving the clock back a little counts the time back by as much",
    steps: ["start", { wait: 3 * MIN }, { shiftClock: -MIN }, { wait: 250 }],
    expected: { formattedTime: "02:00" },
  },
  {
    name: "a clock set back past the start never shows negative elapsed time",
    steps: ["start", { wait: 10_000 }, { shiftClock: -60 * MIN }, { wait: 250 }],
    expected: { formattedTime: "00:00", isRunning: true },
  },
  {
    name: "and counts on from there",
    steps: ["start", { wait: 10_000 }, { shiftClock: -60 * MIN }, { wait: 5250 }],
    expected: { formattedTime: "00:05" },
  },
  {
    name: "a clock set back while paused changes nothing",
    steps: [...NO_REPEAT, "start", { wait: 10_000 }, "pause", { shiftClock: -60 * MIN }, "resume"],
    expected: { formattedTime: "24:50" },
  },
  {
    name: "a countdown set back while running restarts from its full length, no further",
    steps: [...NO_REPEAT, "start", { wait: 10_000 }, { shiftClock: -60 * MIN }, { wait: 250 }],
    expected: { formattedTime: "25:00", progress: 0 },
  },
  {
    name: "+5 min on a running countdown makes it five minutes longer",
    steps: [...NO_REPEAT, "start", { wait: 10 * MIN }, { extend: 300 }, { wait: 1000 }],
    expected: { formattedTime: "19:59", targetSeconds: 1800, isRunning: true },
  },
  {
    name: "+5 min on a completed countdown counts five minutes down again",
    steps: [
      ...NO_REPEAT,
      { setPreset: 60 },
      "start",
      { wait: MIN },
      { extend: 300 },
      { wait: 1000 },
    ],
    expected: { formattedTime: "04:59", isRunning: true, isCompleted: false, phase: "focus" },
    heard: ["warning", "complete"],
  },
  {
    name: "+5 min within the 1500 ms before the break keeps the focus phase",
    steps: [...FOCUS_DONE, { extend: 300 }, { wait: 2000 }],
    expected: { phase: "focus", formattedTime: "04:58", isRunning: true },
    heard: ["warning", "complete"],
  },
  {
    name: "+5 min does nothing to the stopwatch",
    steps: ["start", { wait: 1000 }, { extend: 300 }],
    expected: { mode: "stopwatch", formattedTime: "00:01", targetSeconds: 1500 },
  },
  {
    name: "Start break after a completed focus run starts the break at its length",
    steps: [...NO_REPEAT, { setPreset: 60 }, "start", { wait: MIN }, "startBreak", { wait: 1000 }],
    expected: { phase: "break", formattedTime: "04:59", isRunning: true },
    heard: ["warning", "complete", "phase:break", "warning"],
  },
  {
    name: "Skip break starts the next focus phase at once",
    steps: [...IN_BREAK, { wait: MIN }, "skipBreak", { wait: 1000 }],
    expected: { phase: "focus", formattedTime: "24:59", isRunning: true },
  },
  {
    name: "Skip break outside a break changes nothing",
    steps: [...NO_REPEAT, "start", { wait: 1000 }, "skipBreak"],
    expected: { phase: "focus", formattedTime: "24:59" },
  },
  {
    name: "a countdown stands while the machine sleeps and goes on at the resume",
    steps: [
      ...NO_REPEAT,
      "start",
      { wait: 10 * MIN },
      { away: "sleep" },
      { shiftClock: 8 * 60 * MIN },
      { away: "wake" },
      { wait: 1000 },
    ],
    expected: { formattedTime: "14:59", isRunning: true, isPaused: false, awayMs: 8 * 60 * MIN },
    heard: [],
  },
  {
    name: "a countdown never completes while the machine sleeps, even if the page ticks late",
    steps: [
      ...NO_REPEAT,
      "start",
      { wait: 10 * MIN },
      { away: "sleep" },
      { shiftClock: 8 * 60 * MIN },
      { wait: 250 },
    ],
    expected: { formattedTime: "15:00", isRunning: true, isPaused: true, isCompleted: false },
    heard: [],
  },
  {
    name: "keeping the time away completes a countdown it outlasts, at its length",
    steps: [
      ...NO_REPEAT,
      "start",
      { wait: 10 * MIN },
      { away: "sleep" },
      { shiftClock: 8 * 60 * MIN },
      { away: "wake" },
      "keepAway",
    ],
    expected: { isCompleted: true, currentSeconds: 0, awayMs: 0 },
    heard: ["complete"],
  },
  {
    name: "keeping the time away adds it to the stopwatch",
    steps: [
      "start",
      { wait: MIN },
      { away: "sleep" },
      { shiftClock: 60 * MIN },
      { away: "wake" },
      "keepAway",
      { wait: 1000 },
    ],
    expected: { formattedTime: "61:01", awayMs: 0 },
  },
  {
    name: "discarding it goes on from where the run stood",
    steps: [
      "start",
      { wait: MIN },
      { away: "sleep" },
      { shiftClock: 60 * MIN },
      { away: "wake" },
      "discardAway",
      { wait: 1000 },
    ],
    expected: { formattedTime: "01:01", awayMs: 0 },
  },
  {
    name: "a run the user paused stays paused across a sleep and offers nothing",
    steps: [
      "start",
      { wait: MIN },
      "pause",
      { away: "sleep" },
      { shiftClock: 60 * MIN },
      { away: "wake" },
      { wait: 1000 },
    ],
    expected: { formattedTime: "01:00", isPaused: true, awayMs: 0 },
  },
  {
    name: "a wake without a sleep changes nothing",
    steps: ["start", { wait: MIN }, { away: "wake" }, { wait: 1000 }],
    expected: { formattedTime: "01:01", isPaused: false, awayMs: 0 },
  },
  {
    name: "a reset drops the time away offered",
    steps: [
      "start",
      { wait: MIN },
      { away: "sleep" },
      { shiftClock: 60 * MIN },
      { away: "wake" },
      "reset",
      "keepAway",
      "start",
      { wait: 1000 },
    ],
    expected: { formattedTime: "00:01", awayMs: 0 },
  },
  {
    name: "the lock pauses the run until the unlock",
    steps: [
      "start",
      { wait: MIN },
      { away: "lock" },
      { wait: 10 * MIN },
      { away: "unlock" },
      { wait: 1000 },
    ],
    expected: { formattedTime: "01:01", isPaused: false, awayMs: 0 },
  },
  {
    name: "the user's play during a lock is the user's: the unlock takes nothing away",
    steps: [
      "start",
      { wait: MIN },
      { away: "lock" },
      "resume",
      { wait: MIN },
      { away: "unlock" },
      { wait: 1000 },
    ],
    expected: { formattedTime: "02:01", isPaused: false },
  },
];

describe("timer engine", () => {
  it.each(cases)("$name", ({ steps, expected, heard }) => {
    const timer = setUp();
    timer.run(steps);
    expect(timer.engine.getState()).toMatchObject(expected);
    if (heard) expect(timer.heard).toEqual(heard);
  });

  it("keeps a run's start over pause and resume and gives a replay a new one", () => {
    const { clock, engine, run } = setUp();
    run([...NO_REPEAT, { setPreset: 60 }]);
    const first = clock.now();
    run(["start", { wait: 10_000 }, "pause", { wait: 5000 }, "resume", { wait: 50_000 }]);
    expect(engine.getState()).toMatchObject({ startedAt: first, completedAt: first + 65_000 });
    run([{ wait: 1000 }, "start"]);
    expect(engine.getState().startedAt).toBe(first + 66_000);
  });

  it("a new length after a completed run makes the next start a fresh run", () => {
    const { engine, run } = setUp();
    run([...NO_REPEAT, { setPreset: 60 }, "start", { wait: MIN }, { setTarget: 120 }]);
    expect(engine.getState()).toMatchObject({ startedAt: null, completedAt: null });
    run(["start", { wait: 1000 }]);
    expect(engine.getState().formattedTime).toBe("01:59");
  });

  it("changes its state only when the shown second changes", () => {
    const { engine, run } = setUp();
    let changes = 0;
    engine.subscribe(() => (changes += 1));
    run(["start"]);
    changes = 0;
    run([{ wait: 10_000 }]);
    expect(changes).toBe(10);
  });

  it("ticks only while counting, and drops its timers when closed", () => {
    const { clock, engine, run } = setUp();
    run(["start"]);
    expect(clock.ticking).toBe(1);
    run(["pause"]);
    expect(clock.ticking).toBe(0);
    run(["resume", "pause", "resume"]);
    expect(clock.ticking).toBe(1);
    run([...FOCUS_DONE]);
    expect(clock.ticking).toBe(0);
    expect(clock.pending).toBe(1);
    engine.close();
    expect(clock.pending).toBe(0);
    engine.reopen();
    run([{ wait: 1500 }]);
    expect(engine.getState().phase).toBe("break");
  });
});
