import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { focusDays } from "./focusDays";
import type { FocusSession } from "./focusSession";
import { focusStreaks } from "./focusStreaks";

// Local days are New York's here, which moves its clocks on 10 March and 3 November 2024.
const zoneBefore = process.env.TZ;
beforeAll(() => {
  process.env.TZ = "America/New_York";
});
afterAll(() => {
  if (zoneBefore === undefined) delete process.env.TZ;
  else process.env.TZ = zoneBefore;
});

// A run as "<local start> <kind>": done is a completed countdown, quit an abandoned one,
// watch:<seconds> a stopwatch run that long.
function run(text: string, index: number): FocusSession {
  const [start = "", kind = ""] = text.split(" ");
  const startedAt = new Date(start).getTime();
  const watch = /^watch:(\d+)$/.exec(kind);
  const actualSeconds = watch ? Number(watch[1]) : kind === "done" ? 1500 : 300;
  return {
    mode: watch ? "stopwatch" : "timer",
    targetSeconds: watch ? 0 : 1500,
    actualSeconds,
    completed: kind === "done",
    startedAt,
    endedAt: startedAt + actualSeconds * 1000,
    activeSounds: [],
    id: `r${index}`,
  };
}

const TUESDAY = "2024-03-12T15:00"; // the Sunday before has 23 hours

describe("focus streaks", () => {
  it.each([
    ["no sessions", TUESDAY, [], 0, 0],
    [
      "three days up to today",
      TUESDAY,
      ["2024-03-12T09:00 done", "2024-03-11T09:00 done", "2024-03-10T09:00 done"],
      3,
      3,
    ],
    [
      "today without a session yet keeps yesterday's streak",
      TUESDAY,
      ["2024-03-11T09:00 done", "2024-03-10T09:00 done"],
      2,
      2,
    ],
    [
      "a gap ends the streak",
      TUESDAY,
      ["2024-03-12T09:00 done", "2024-03-10T09:00 done", "2024-03-09T09:00 done"],
      1,
      2,
    ],
    [
      "nothing today or yesterday leaves no current streak",
      TUESDAY,
      ["2024-03-10T09:00 done", "2024-03-09T09:00 done", "2024-03-08T09:00 done"],
      0,
      3,
    ],
    [
      "a run across midnight counts for the day it started",
      TUESDAY,
      ["2024-03-11T23:50 done", "2024-03-10T20:00 done"],
      2,
      2,
    ],
    [
      "a stopwatch run of 9:59 does not count",
      TUESDAY,
      ["2024-03-11T09:00 watch:599", "2024-03-10T09:00 done"],
      0,
      1,
    ],
    [
      "a stopwatch run of 10:00 counts",
      TUESDAY,
      ["2024-03-11T09:00 watch:600", "2024-03-10T09:00 done"],
      2,
      2,
    ],
    [
      "an abandoned countdown does not count, nor does it break the day",
      TUESDAY,
      ["2024-03-12T08:00 quit", "2024-03-11T09:00 quit", "2024-03-11T10:00 done"],
      1,
      1,
    ],
    [
      "an abandoned countdown alone is no day of the streak",
      TUESDAY,
      ["2024-03-12T08:00 quit", "2024-03-11T09:00 quit"],
      0,
      0,
    ],
    [
      "the short day of the spring clock change",
      TUESDAY,
      [
        "2024-03-11T00:30 done",
        "2024-03-10T23:30 done",
        "2024-03-10T00:30 done",
        "2024-03-09T23:30 done",
      ],
      3,
      3,
    ],
    [
      "the long day of the autumn clock change",
      "2024-11-04T10:00",
      [
        "2024-11-04T00:10 done",
        "2024-11-03T23:50 done",
        "2024-11-03T01:30 done",
        "2024-11-02T00:10 done",
      ],
      3,
      3,
    ],
    [
      "the longest streak over a year's end, with many runs a day",
      TUESDAY,
      [
        "2024-03-12T09:00 done",
        "2024-01-02T09:00 done",
        "2024-01-01T09:00 done",
        "2024-01-01T11:00 done",
        "2023-12-31T09:00 watch:3600",
        "2023-12-30T09:00 done",
        "2023-12-28T09:00 done",
      ],
      1,
      4,
    ],
  ] as const)("%s", (_, now, runs, current, longest) => {
    const days = focusDays(runs.map(run));
    expect(focusStreaks(days, new Date(now).getTime())).toEqual({ current, longest });
  });
});
