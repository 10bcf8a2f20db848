import { formatTotalHours } from "../shared/historyFormats";
import {
  emptyHours,
  HOURS,
  levelOfShare,
  WEEKDAYS,
  weekRange,
  type HourTotal,
  type Level,
  type WeekGrid,
} from "../shared/weekGrid";
import type { FocusSession } from "./focusSession";

export interface FocusWeekChart extends WeekGrid {
  /** Per hour, the whole week. */
  readonly allDays: readonly HourTotal[];
}

/** The level of n sessions: 0 sessions are empty, 4 or more full (a fifth each, cut by levelOfShare). */
export function levelOf(count: number): Level {
  return count <= 0 ? 0 : levelOfShare(Math.min(count / 5, 1));
}

/** Mon 9:00 - 2 sessions (0.8h) */
export function focusCellTooltip(label: string, hour: number, cell: HourTotal): string {
  const total = cell.seconds > 0 ? ` (${formatTotalHours(cell.seconds)})` : "";
  return `${label} ${hour}:00 - ${cell.count} sessions${total}`;
}

/** The sessions of the week `time` is in by weekday and hour of their start, completed or not. */
export function buildFocusWeekChart(
  sessions: readonly FocusSession[],
  time: number,
): FocusWeekChart {
  const { start, end } = weekRange(time);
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
