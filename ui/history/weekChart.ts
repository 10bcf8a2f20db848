import type { TimerSession } from "../timer/timerSession";
import { formatTotalHours } from "./historyFormats";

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

export interface WeekChart extends WeekGrid {
  /** Per hour, the whole week. */
  readonly allDays: readonly HourTotal[];
}

/** From the most recent Sunday 00:00 to the next Sunday 00:00 (exclusive), local time. */
export function weekRange(now: number): { start: number; end: number } {
  const start = new Date(now);
  start.setHours(0, 0, 0, 0);
  start.setDate(start.getDate() - start.getDay());
  // By date, not by adding milliseconds: a week with a clock change is not 7 × 24 h long.
  const end = new Date(start);
  end.setDate(end.getDate() + 7);
  return { start: start.getTime(), end: end.getTime() };
}

/** The level of a filled share from 0 to 1, cut at a quarter, a half and three quarters. */
export function levelOfShare(share: number): Level {
  if (share < 0.25) return 1;
  if (share < 0.5) return 2;
  if (share < 0.75) return 3;
  return 4;
}

/** The level of n sessions: 0 sessions are empty, 4 or more full (a fifth each, cut as above). */
export function levelOf(count: number): Level {
  return count <= 0 ? 0 : levelOfShare(Math.min(count / 5, 1));
}

/** Mon 9:00 - 2 sessions (0.8h) */
export function timerCellTooltip(label: string, hour: number, cell: HourTotal): string {
  const total = cell.seconds > 0 ? ` (${formatTotalHours(cell.seconds)})` : "";
  return `${label} ${hour}:00 - ${cell.count} sessions${total}`;
}

export const emptyHours = (): { seconds: number; count: number }[] =>
  HOURS.map(() => ({ seconds: 0, count: 0 }));

/** This week's sessions by weekday and hour of their start, completed or not. */
export function buildWeekChart(sessions: readonly TimerSession[], now: number): WeekChart {
  const { start, end } = weekRange(now);
  const days = WEEKDAYS.map(emptyHours);
  for (const session of sessions) {
    if (session.startedAt < start || session.startedAt >= end) continue;
    const started = new Date(session.startedAt);
    const cell = days[started.getDay()]?.[started.getHours()];
    if (!cell) continue;
    cell.seconds += session.actualSeconds;
    cell.count += 1;
  }
  return {
    days: days.map((hours) => hours.map((hour) => ({ ...hour, level: levelOf(hour.count) }))),
    dayTotals: days.map((hours) => hours.reduce((sum, hour) => sum + hour.seconds, 0)),
    allDays: HOURS.map((hour) =>
      days.reduce(
        (total, hours) => {
          const cell = hours[hour];
          return cell
            ? { seconds: total.seconds + cell.seconds, count: total.count + cell.count }
            : total;
        },
        { seconds: 0, count: 0 },
      ),
    ),
  };
}
