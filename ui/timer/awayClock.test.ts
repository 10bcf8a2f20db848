import { describe, expect, it } from "vitest";
import { applyAway, countedAt, runningClock, type AwayEvent } from "./awayClock";

const MIN = 60_000;
const HOUR = 60 * MIN;

interface Case {
  name: string;
  /** The run's length in minutes; a stopwatch when absent. */
  length?: number;
  /** The events after a run that started counting at 0; times in ms. */
  events: AwayEvent[];
  /** When the counted time is read. */
  readAt: number;
  counted: number;
  offered?: number;
}

const cases: Case[] = [
  {
    name: "a suspend and its resume: the sleep is offered, not counted",
    length: 25,
    events: [
      { type: "suspend", at: 10 * MIN },
      { type: "resume", at: 8 * HOUR },
    ],
    readAt: 8 * HOUR + 2 * MIN,
    counted: 12 * MIN,
    offered: 8 * HOUR - 10 * MIN,
  },
  {
    name: "discarding the time away keeps the run where it stood",
    events: [{ type: "suspend", at: 10 * MIN }, { type: "resume", at: HOUR }, { type: "discard" }],
    readAt: HOUR + MIN,
    counted: 11 * MIN,
    offered: 0,
  },
  {
    name: "keeping it counts the sleep as well",
    events: [{ type: "suspend", at: 10 * MIN }, { type: "resume", at: HOUR }, { type: "keep" }],
    readAt: HOUR + MIN,
    counted: HOUR + MIN,
    offered: 0,
  },
  {
    name: "kept time never takes a countdown beyond its length",
    length: 25,
    events: [{ type: "suspend", at: 10 * MIN }, { type: "resume", at: 8 * HOUR }, { type: "keep" }],
    readAt: 8 * HOUR + MIN,
    counted: 25 * MIN,
  },
  {
    name: "a countdown does not run out while the machine sleeps",
    length: 25,
    events: [{ type: "suspend", at: 20 * MIN }],
    readAt: 8 * HOUR,
    counted: 20 * MIN,
  },
  {
    name: "a resume without a suspend changes nothing",
    events: [{ type: "resume", at: 5 * MIN }],
    readAt: 6 * MIN,
    counted: 6 * MIN,
    offered: 0,
  },
  {
    name: "a second suspend keeps the first one's moment",
    events: [
      { type: "suspend", at: 10 * MIN },
      { type: "suspend", at: 30 * MIN },
      { type: "resume", at: HOUR },
    ],
    readAt: HOUR,
    counted: 10 * MIN,
    offered: 50 * MIN,
  },
  {
    name: "a second resume offers nothing more",
    events: [
      { type: "suspend", at: 10 * MIN },
      { type: "resume", at: HOUR },
      { type: "discard" },
      { type: "resume", at: 2 * HOUR },
    ],
    readAt: 2 * HOUR,
    counted: 10 * MIN + HOUR,
    offered: 0,
  },
  {
    name: "a clock set back during the sleep offers no time away",
    events: [{ type: "suspend", at: 10 * MIN }, { type: "resume", at: 4 * MIN }, { type: "keep" }],
    readAt: 5 * MIN,
    counted: 11 * MIN,
    offered: 0,
  },
  {
    name: "a clock set back past the stretch's start counts nothing negative",
    events: [
      { type: "suspend", at: 10 * MIN },
      { type: "resume", at: 20 * MIN },
    ],
    readAt: 15 * MIN,
    counted: 10 * MIN,
  },
  {
    name: "the locked screen stands the run until the unlock",
    events: [
      { type: "lock", at: 10 * MIN },
      { type: "unlock", at: 40 * MIN },
    ],
    readAt: 45 * MIN,
    counted: 15 * MIN,
    offered: 0,
  },
  {
    name: "a sleep inside a lock: the run waits for the unlock, and the locked time is not offered",
    events: [
      { type: "lock", at: 10 * MIN },
      { type: "suspend", at: 20 * MIN },
      { type: "resume", at: HOUR },
      { type: "unlock", at: HOUR + MIN },
    ],
    readAt: HOUR + 2 * MIN,
    counted: 11 * MIN,
    offered: 0,
  },
  {
    name: "a lock heard during a sleep changes nothing: the run goes on at the resume",
    events: [
      { type: "suspend", at: 10 * MIN },
      { type: "lock", at: 11 * MIN },
      { type: "resume", at: HOUR },
    ],
    readAt: 2 * HOUR,
    counted: HOUR + 10 * MIN,
  },
  {
    name: "an unlock without a lock changes nothing",
    events: [{ type: "unlock", at: 5 * MIN }],
    readAt: 6 * MIN,
    counted: 6 * MIN,
  },
];

describe("the time a run counts while the user is away", () => {
  it.each(cases)("$name", ({ length, events, readAt, counted, offered }) => {
    const clock = events.reduce(
      applyAway,
      runningClock(0, 0, length === undefined ? null : length * MIN),
    );
    expect(countedAt(clock, readAt)).toBe(counted);
    if (offered !== undefined) expect(clock.offeredAway).toBe(offered);
  });

  it("never counts less than nothing nor more than the length", () => {
    const events: AwayEvent[] = [
      { type: "suspend", at: 5 * MIN },
      { type: "resume", at: -HOUR },
      { type: "keep" },
      { type: "lock", at: -2 * HOUR },
      { type: "unlock", at: 3 * HOUR },
      { type: "suspend", at: 3 * HOUR },
      { type: "resume", at: 30 * HOUR },
      { type: "keep" },
    ];
    let clock = runningClock(0, 0, 25 * MIN);
    for (const event of events) {
      clock = applyAway(clock, event);
      for (const at of [-10 * HOUR, 0, 10 * HOUR, 100 * HOUR]) {
        const now = countedAt(clock, at);
        expect(now).toBeGreaterThanOrEqual(0);
        expect(now).toBeLessThanOrEqual(25 * MIN);
      }
    }
  });
});
