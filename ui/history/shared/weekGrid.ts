export const WEEKDAYS = ["sun", "mon", "tue", "wed", "thu", "fri", "sat"] as const;
export const HOURS = Array.from({ length: 24 }, (_, hour) => hour);

/** 0 is empty; 1 to 4 are 30 %, 50 %, 70 % and 100 % of the accent colour. */
export type Level = 0 | 1 | 2 | 3 | 4;

export interface HourTotal {
  readonly seconds: number;
  readonly count: number;
}

export interface ChartCell extends HourTotal {
  readonly level: Level;
}

export interface WeekGrid {
  /** Seven rows, Sunday first, of 24 hour cells each. */
  readonly days: readonly (readonly ChartCell[])[];
  readonly dayTotals: readonly number[];
}

/** From the most recent Sunday 00:00 to the next Sunday 00:00 (exclusive), local time. */
export function weekRange(now: number): { start: number; end: number } {
  const day = new Date(now);
  const sunday = day.getDate() - day.getDay();
  // By date, not by adding milliseconds: a week with a clock change is not 7 × 24 h long. Each
  // end is made from its own date, as a midnight the clocks skip begins the day at 01:00.
  const start = new Date(day.getFullYear(), day.getMonth(), sunday);
  const end = new Date(day.getFullYear(), day.getMonth(), sunday + 7);
  return { start: start.getTime(), end: end.getTime() };
}

/** The level of a filled share from 0 to 1, cut at a quarter, a half and three quarters. */
export function levelOfShare(share: number): Level {
  if (share < 0.25) return 1;
  if (share < 0.5) return 2;
  if (share < 0.75) return 3;
  return 4;
}

export const emptyHours = (): { seconds: number; count: number }[] =>
  HOURS.map(() => ({ seconds: 0, count: 0 }));
