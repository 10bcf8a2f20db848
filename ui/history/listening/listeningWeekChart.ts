import { formatTotalHours } from "../shared/historyFormats";
import {
  emptyHours,
  levelOfShare,
  WEEKDAYS,
  weekRange,
  type HourTotal,
  type Level,
  type WeekGrid,
} from "../shared/weekGrid";
import { startOfDay } from "../shared/weekPaging";
import type { ListeningDayRecord } from "./listeningSession";

// Half an hour of listening within one hour fills a cell.
const FULL_CELL_SECONDS = 1800;

/** The level of an hour by the time listened in it, not by its number of sessions. */
export function listeningLevel({ count, seconds }: HourTotal): Level {
  return count <= 0 ? 0 : levelOfShare(Math.min(seconds / FULL_CELL_SECONDS, 1));
}

/** Tue 21:00 - 1 sessions (0.5h) */
export function listeningCellTooltip(label: string, hour: number, cell: HourTotal): string {
  return `${label} ${hour}:00 - ${cell.count} sessions (${formatTotalHours(cell.seconds)})`;
}

/** The listening of the week `time` is in by weekday and the hour each session started. */
export function buildListeningWeekChart(
  records: readonly ListeningDayRecord[],
  time: number,
): WeekGrid {
  const { start, end } = weekRange(time);
  const days = WEEKDAYS.map(emptyHours);
  const dayTotals = WEEKDAYS.map(() => 0);
  for (const record of records) {
    const midnight = startOfDay(record.date);
    if (!(midnight >= start && midnight < end)) continue;
    const weekday = new Date(midnight).getDay();
    dayTotals[weekday] = (dayTotals[weekday] ?? 0) + record.totalSeconds;
    for (const session of record.sessions) {
      const cell = days[weekday]?.[new Date(session.startedAt).getHours()];
      if (!cell) continue;
      cell.seconds += session.durationSeconds;
      cell.count += 1;
    }
  }
  return {
    days: days.map((hours) => hours.map((hour) => ({ ...hour, level: listeningLevel(hour) }))),
    dayTotals,
  };
}
