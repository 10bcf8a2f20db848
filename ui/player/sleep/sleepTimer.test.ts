import { describe, expect, it } from "vitest";
import { INITIAL_TIMER_STATE, type TimerState } from "../../timer";
import {
  changeCancels,
  clampFadeSeconds,
  gainAt,
  minutesLeft,
  phaseAt,
  planSleep,
  type SleepChoice,
} from "./sleepTimer";

const NOW = Date.UTC(2026, 0, 5, 22, 0, 0);
const MIN = 60_000;

const countdown = (over: Partial<TimerState>): TimerState => ({
  ...INITIAL_TIMER_STATE,
  mode: "timer",
  isRunning: true,
  currentSeconds: 25 * 60,
  ...over,
});

describe("planSleep", () => {
  const cases: {
    name: string;
    choice: SleepChoice;
    fade?: number;
    timer?: TimerState;
    plan: { endsAt: number; fadeMs: number } | null;
  }[] = [
    {
      name: "a menu length",
      choice: { minutes: 30 },
      plan: { endsAt: NOW + 30 * MIN, fadeMs: 60_000 },
    },
    {
      name: "2 hours",
      choice: { minutes: 120 },
      plan: { endsAt: NOW + 120 * MIN, fadeMs: 60_000 },
    },
    {
      name: "the longest custom length",
      choice: { minutes: 720 },
      plan: { endsAt: NOW + 720 * MIN, fadeMs: 60_000 },
    },
    { name: "0 minutes", choice: { minutes: 0 }, plan: null },
    { name: "beyond 12 hours", choice: { minutes: 721 }, plan: null },
    { name: "a fraction of a minute", choice: { minutes: 1.5 }, plan: null },
    {
      name: "a timer shorter than the fade fades over its whole length",
      choice: { minutes: 1 },
      fade: 600,
      plan: { endsAt: NOW + MIN, fadeMs: MIN },
    },
    {
      name: "a fade below 10 s is 10 s",
      choice: { minutes: 5 },
      fade: 2,
      plan: { endsAt: NOW + 5 * MIN, fadeMs: 10_000 },
    },
    {
      name: "the running countdown",
      choice: { focusEnd: true },
      timer: countdown({ currentSeconds: 12 * 60 }),
      plan: { endsAt: NOW + 12 * MIN, fadeMs: 60_000 },
    },
    {
      name: "the focus phase of Auto Repeat",
      choice: { focusEnd: true },
      timer: countdown({ autoRepeat: true, phase: "focus", currentSeconds: 300 }),
      plan: { endsAt: NOW + 5 * MIN, fadeMs: 60_000 },
    },
    {
      name: "a countdown with seconds left fades over them",
      choice: { focusEnd: true },
      timer: countdown({ currentSeconds: 20 }),
      plan: { endsAt: NOW + 20_000, fadeMs: 20_000 },
    },
    {
      name: "an Auto Repeat break",
      choice: { focusEnd: true },
      timer: countdown({ autoRepeat: true, phase: "break" }),
      plan: null,
    },
    {
      name: "a paused countdown",
      choice: { focusEnd: true },
      timer: countdown({ isPaused: true }),
      plan: null,
    },
    {
      name: "the stopwatch",
      choice: { focusEnd: true },
      timer: countdown({ mode: "stopwatch" }),
      plan: null,
    },
    { name: "no run", choice: { focusEnd: true }, timer: INITIAL_TIMER_STATE, plan: null },
    {
      name: "a countdown at 00:00",
      choice: { focusEnd: true },
      timer: countdown({ currentSeconds: 0 }),
      plan: null,
    },
  ];
  it.each(cases)("$name", ({ choice, fade, timer, plan }) => {
    expect(planSleep(choice, NOW, fade ?? 60, timer ?? INITIAL_TIMER_STATE)).toEqual(plan);
  });

  it("keeps the fade length setting within 10 s to 10 min", () => {
    expect([5, 10, 59.6, 600, 601, Number.NaN].map(clampFadeSeconds)).toEqual([
      10, 10, 60, 600, 600, 60,
    ]);
  });
});

describe("the fade of a 10-minute timer with the default fade", () => {
  const plan = { endsAt: NOW + 10 * MIN, fadeMs: 60_000 };
  const at = (ms: number) => NOW + ms;
  it.each([
    { name: "at the start", t: at(0), gain: 1, phase: "waiting", cancels: false, left: 10 },
    {
      name: "just before the fade",
      t: at(9 * MIN - 1),
      gain: 1,
      phase: "waiting",
      cancels: false,
      left: 2,
    },
    {
      name: "as the fade begins",
      t: at(9 * MIN),
      gain: 1,
      phase: "fading",
      cancels: true,
      left: 1,
    },
    {
      name: "half-way",
      t: at(9.5 * MIN),
      gain: Math.SQRT1_2,
      phase: "fading",
      cancels: true,
      left: 1,
    },
    {
      name: "at three quarters",
      t: at(9.75 * MIN),
      gain: Math.cos(Math.PI * 0.375),
      phase: "fading",
      cancels: true,
      left: 1,
    },
    { name: "at the end", t: at(10 * MIN), gain: 0, phase: "ended", cancels: false, left: 0 },
    { name: "after the end", t: at(11 * MIN), gain: 0, phase: "ended", cancels: false, left: 0 },
  ])("$name", ({ t, gain, phase, cancels, left }) => {
    expect(gainAt(plan, t)).toBeCloseTo(gain, 12);
    expect(phaseAt(plan, t)).toBe(phase);
    expect(changeCancels(plan, t)).toBe(cancels);
    expect(minutesLeft(plan, t)).toBe(left);
  });

  it("keeps equal power: the halves of a crossfade with its mirror sum to full power", () => {
    for (let s = 0; s <= 60; s += 7.5) {
      const out = gainAt(plan, at(9 * MIN + s * 1000));
      const mirror = gainAt(plan, at(10 * MIN - s * 1000));
      expect(out ** 2 + mirror ** 2).toBeCloseTo(1, 12);
    }
  });
});
