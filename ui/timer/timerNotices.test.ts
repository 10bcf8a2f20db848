import { describe, expect, it } from "vitest";
import { FakeTimerClock } from "../test/fakeTimerClock";
import { TimerEngine } from "./timerEngine";
import { runOfNotices, timerNotice, type NoticeOptions } from "./timerNotices";

const MIN = 60_000;

type Step = (engine: TimerEngine, clock: FakeTimerClock) => void;
const wait =
  (ms: number): Step =>
  (_engine, clock) =>
    clock.advance(ms);
const countdown =
  (minutes: number, autoRepeat: boolean): Step =>
  (engine) => {
    if (engine.getState().autoRepeat !== autoRepeat) engine.toggleAutoRepeat();
    engine.setPreset({ seconds: minutes * 60 });
    engine.start();
  };

/** Every notice and the run it belongs to (the run's number in order of appearance). */
function noticesOf(steps: Step[], options: NoticeOptions = { fiveMinutesLeft: false }) {
  const clock = new FakeTimerClock();
  const engine = new TimerEngine({ clock });
  const seen: string[] = [];
  const runs: number[] = [];
  let previous = engine.getState();
  let run: number | null = null;
  engine.subscribe(() => {
    const next = engine.getState();
    run = runOfNotices(previous, next, run);
    const notice = timerNotice(previous, next, options);
    previous = next;
    if (!notice || run === null) return;
    if (!runs.includes(run)) runs.push(run);
    const length = notice.nextSeconds === undefined ? "" : `>${notice.nextSeconds}`;
    seen.push(
      `${runs.indexOf(run)}:${notice.kind}:${notice.seconds}${length}:${notice.actions.join(",")}`,
    );
  });
  for (const step of steps) step(engine, clock);
  return seen;
}

const cases: { name: string; steps: Step[]; options?: NoticeOptions; notices: string[] }[] = [
  {
    name: "a countdown without Auto Repeat ends with Start break and +5 min",
    steps: [countdown(25, false), wait(25 * MIN)],
    notices: ["0:focus-complete:1500:start-break,extend"],
  },
  {
    name: "with Auto Repeat the beginning phase tells of the end, in one run",
    steps: [countdown(25, true), wait(25 * MIN + 1500), wait(5 * MIN + 1500)],
    notices: ["0:break-began:1500>300:skip-break,extend", "0:focus-began:300>1500:extend"],
  },
  {
    name: "a break after Start break ends with +5 min only, in the same run",
    steps: [countdown(25, false), wait(25 * MIN), (e) => e.startBreak(), wait(5 * MIN)],
    notices: ["0:focus-complete:1500:start-break,extend", "0:break-complete:300:extend"],
  },
  {
    name: "five more minutes end in the same run",
    steps: [countdown(25, false), wait(25 * MIN), (e) => e.extend(300), wait(5 * MIN)],
    notices: [
      "0:focus-complete:1500:start-break,extend",
      "0:focus-complete:300:start-break,extend",
    ],
  },
  {
    name: "a new countdown after a reset is a run of its own",
    steps: [countdown(1, false), wait(MIN), (e) => e.reset(), countdown(1, false), wait(MIN)],
    notices: ["0:focus-complete:60:start-break,extend", "1:focus-complete:60:start-break,extend"],
  },
  {
    name: "five minutes before the end, when asked for",
    steps: [countdown(25, false), wait(20 * MIN), wait(5 * MIN)],
    options: { fiveMinutesLeft: true },
    notices: ["0:five-minutes-left:1500:extend", "0:focus-complete:1500:start-break,extend"],
  },
  {
    name: "not for a countdown that starts within its last five minutes",
    steps: [countdown(3, false), wait(3 * MIN)],
    options: { fiveMinutesLeft: true },
    notices: ["0:focus-complete:180:start-break,extend"],
  },
  {
    name: "nothing for the stopwatch",
    steps: [(e) => e.start(), wait(60 * MIN), (e) => e.finish()],
    options: { fiveMinutesLeft: true },
    notices: [],
  },
  {
    name: "nothing for a countdown stopped before its end",
    steps: [countdown(25, false), wait(10 * MIN), (e) => e.finish()],
    notices: [],
  },
];

describe("the timer's notifications", () => {
  it.each(cases)("$name", ({ steps, options, notices }) => {
    expect(noticesOf(steps, options)).toEqual(notices);
  });
});
