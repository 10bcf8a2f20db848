import { describe, expect, it } from "vitest";
import { weekRange } from "../shared/weekGrid";
import { focusDays } from "./focusDays";
import type { FocusSession } from "./focusSession";
import { buildFocusWeekChart, levelOf } from "./focusWeekChart";

// Wednesday 10 January 2024; its week runs from Sunday the 7th to Saturday the 13th.
const NOW = new Date(2024, 0, 10, 12, 0).getTime();

let lastId = 0;
function session(startedAt: Date, actualSeconds: number, extra: Partial<FocusSession> = {}) {
  return {
    mode: "timer",
    targetSeconds: 1500,
    actualSeconds,
    completed: true,
    startedAt: startedAt.getTime(),
    endedAt: startedAt.getTime() + actualSeconds * 1000,
    activeSounds: [],
    id: `s${(lastId += 1)}`,
    ...extra,
  } satisfies FocusSession;
}

describe("week range", () => {
  it.each([
    ["a Wednesday", new Date(2024, 0, 10, 12, 0)],
    ["Sunday midnight", new Date(2024, 0, 7, 0, 0, 0, 0)],
    ["the last millisecond of Saturday", new Date(2024, 0, 13, 23, 59, 59, 999)],
  ])("from %s it is Sunday 00:00 to the next Sunday 00:00", (_, now) => {
    expect(weekRange(now.getTime())).toEqual({
      start: new Date(2024, 0, 7).getTime(),
      end: new Date(2024, 0, 14).getTime(),
    });
  });
});

describe("week chart", () => {
  it.each([
    [0, 0],
    [1, 1],
    [2, 2],
    [3, 3],
    [4, 4],
    [5, 4],
    [40, 4],
  ])("%s sessions in an hour take level %s", (count, level) => {
    expect(levelOf(count)).toBe(level);
  });

  it("puts a session that runs past midnight in the hour and day of its start", () => {
    const chart = buildFocusWeekChart([session(new Date(2024, 0, 8, 23, 50), 1800)], NOW);
    expect(chart.days[1]?.[23]).toEqual({ seconds: 1800, count: 1, level: 1 });
    expect(chart.days[2]?.[0]).toEqual({ seconds: 0, count: 0, level: 0 });
    expect(chart.dayTotals).toEqual([0, 1800, 0, 0, 0, 0, 0]);
  });

  it("counts only sessions that started in this week, completed or not", () => {
    const chart = buildFocusWeekChart(
      [
        session(new Date(2024, 0, 6, 23, 59), 600), // Saturday of last week
        session(new Date(2024, 0, 14, 0, 0), 600), // next Sunday
        session(new Date(2024, 0, 7, 0, 0), 600),
        session(new Date(2024, 0, 13, 23, 59), 600, { completed: false, mode: "stopwatch" }),
      ],
      NOW,
    );
    expect(chart.dayTotals).toEqual([600, 0, 0, 0, 0, 0, 600]);
    expect(chart.days[6]?.[23]?.count).toBe(1);
    expect(chart.allDays.reduce((sum, hour) => sum + hour.count, 0)).toBe(2);
  });

  it("keeps the level of the count when the hours are too few to show", () => {
    const starts = [0, 10, 20, 30, 40].map((minute) => new Date(2024, 0, 9, 9, minute));
    const chart = buildFocusWeekChart(
      starts.map((start) => session(start, 60)),
      NOW,
    );
    expect(chart.days[2]?.[9]).toEqual({ seconds: 300, count: 5, level: 4 });
  });

  it("adds up every day of the week per hour in the All row", () => {
    const chart = buildFocusWeekChart(
      [
        session(new Date(2024, 0, 7, 9, 0), 1200),
        session(new Date(2024, 0, 10, 9, 30), 1800),
        session(new Date(2024, 0, 12, 10, 0), 600),
      ],
      NOW,
    );
    expect(chart.allDays[9]).toEqual({ seconds: 3000, count: 2 });
    expect(chart.allDays[10]).toEqual({ seconds: 600, count: 1 });
    expect(chart.allDays[11]).toEqual({ seconds: 0, count: 0 });
  });
});

describe("day groups", () => {
  it("groups by the local start date, newest day first, keeping the store's order inside", () => {
    const lateStart = session(new Date(2024, 0, 9, 23, 50), 1800); // ends on the 10th
    const morning = session(new Date(2024, 0, 10, 8, 0), 60);
    const evening = session(new Date(2024, 0, 10, 20, 0), 60);
    const lastWeek = session(new Date(2024, 0, 6, 23, 59), 60);
    // The store keeps the order of recording, which need not be the order of the starts.
    const groups = focusDays([morning, evening, lastWeek, lateStart]);
    expect(groups.map((group) => [group.key, group.sessions.map((s) => s.id)])).toEqual([
      ["2024-01-10", [morning.id, evening.id]],
      ["2024-01-09", [lateStart.id]],
      ["2024-01-06", [lastWeek.id]],
    ]);
  });
});
