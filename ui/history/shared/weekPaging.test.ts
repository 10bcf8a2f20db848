import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { DayGroup } from "./DayGroupList";
import { dayKey } from "./historyFormats";
import { daysOfWeek, oldestWeekOffset, weekAt, weekDayKeys, weekOffset } from "./weekPaging";

// Dates are read in the zone each table names; the process's own zone is put back after.
function inZone(zone: string) {
  const before = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = zone;
  });
  afterAll(() => {
    if (before === undefined) delete process.env.TZ;
    else process.env.TZ = before;
  });
}

const local = (text: string) => new Date(text).getTime();
const hours = (week: { start: number; end: number }) => (week.end - week.start) / 3_600_000;

// The local time paged from, the weeks paged, the first day of the week shown, its hours.
type PagingCase = readonly [now: string, offset: number, first: string, hours: number];

describe.each<{ zone: string; cases: readonly PagingCase[] }>([
  {
    zone: "America/New_York",
    cases: [
      ["2024-03-13T12:00", 0, "2024-03-10", 167], // clocks forward on Sunday 10 March
      ["2024-03-20T12:00", -1, "2024-03-10", 167],
      ["2024-03-06T12:00", 1, "2024-03-10", 167],
      ["2024-11-06T12:00", 0, "2024-11-03", 169], // back on Sunday 3 November
      ["2024-12-25T12:00", -7, "2024-11-03", 169],
      ["2024-03-16T23:59", 1, "2024-03-17", 168], // the last minute of the short week
      ["2027-01-04T09:00", -1, "2026-12-27", 168], // Monday of the first week of 2027
      ["2026-12-31T23:30", 1, "2027-01-03", 168],
      ["2020-12-31T12:00", 1, "2021-01-03", 168], // from ISO week 53 to week 1
      ["2021-01-01T00:00", -1, "2020-12-20", 168],
      ["2024-01-10T12:00", -52, "2023-01-08", 168], // a year back, over both clock changes
    ],
  },
  {
    zone: "Europe/Berlin",
    cases: [
      ["2024-04-01T12:00", 0, "2024-03-31", 167], // forward on Sunday 31 March at 02:00
      ["2024-04-07T12:00", -1, "2024-03-31", 167],
      ["2024-10-26T23:00", 1, "2024-10-27", 169], // back on Sunday 27 October
      ["2025-12-28T00:00", 1, "2026-01-04", 168],
    ],
  },
  {
    zone: "America/Santiago",
    cases: [
      // Clocks go from Saturday 24:00 to Sunday 01:00: the week's own midnight never happens.
      ["2024-09-11T12:00", 0, "2024-09-08", 167],
      ["2024-09-15T12:00", -1, "2024-09-08", 167],
      ["2024-04-10T12:00", 0, "2024-04-07", 168], // back at Saturday 24:00 into the 6th
    ],
  },
])("weeks in $zone", ({ zone, cases }) => {
  inZone(zone);

  it.each(cases)("from %s, %i weeks on starts on %s and lasts %i h", (now, offset, first, h) => {
    const week = weekAt(local(now), offset);
    expect(dayKey(week.start)).toBe(first);
    expect(new Date(week.start).getDay()).toBe(0);
    expect(hours(week)).toBe(h);
    // Seven days, each once, Saturday first.
    const keys = weekDayKeys(week);
    expect(new Set(keys).size).toBe(7);
    expect(keys.at(-1)).toBe(first);
    expect(keys[0]).toBe(dayKey(week.end - 1));
  });

  it("finds every one of two years of weeks back from any time in it", () => {
    const now = local("2025-01-01T12:00");
    for (let offset = 0; offset >= -104; offset -= 1) {
      const week = weekAt(now, offset);
      for (const time of [week.start, (week.start + week.end) / 2, week.end - 1]) {
        expect(weekOffset(now, time)).toBe(offset);
      }
      expect(weekAt(now, offset + 1).start).toBe(week.end);
    }
  });
});

describe("the days of a week", () => {
  inZone("America/New_York");
  const group = (key: string): DayGroup<string> => ({ key, sessions: [key] });
  // Newest first, as the history lists them.
  const groups = ["2024-03-17", "2024-03-16", "2024-03-10", "2024-03-09", "2023-12-31"].map(group);

  it.each([
    ["2024-03-12T12:00", 0, ["2024-03-16", "2024-03-10"]],
    ["2024-03-12T12:00", 1, ["2024-03-17"]],
    ["2024-03-12T12:00", -1, ["2024-03-09"]],
    ["2024-03-12T12:00", -5, []],
    ["2024-03-12T12:00", -10, ["2023-12-31"]],
  ] as const)("from %s, %i weeks on, are %j", (now, offset, keys) => {
    expect(daysOfWeek(groups, weekAt(local(now), offset)).map((day) => day.key)).toEqual(keys);
  });

  it.each([
    ["2024-03-12T12:00", groups, -10],
    ["2024-03-12T12:00", [], 0],
    ["2024-03-12T12:00", [group("2024-03-11")], 0],
    // A day after this week (a clock set back) leaves nothing before this week.
    ["2024-03-12T12:00", [group("2024-04-01")], 0],
  ] as const)("from %s the oldest week of %j is %i weeks on", (now, days, offset) => {
    expect(oldestWeekOffset(days, local(now))).toBe(offset);
  });
});
