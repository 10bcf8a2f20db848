import type { DayGroup } from "./DayGroupList";
import { dayKey } from "./historyFormats";
import { weekRange } from "./weekGrid";

export interface Week {
  /** Local Sunday 00:00. */
  readonly start: number;
  /** The next Sunday 00:00, exclusive. */
  readonly end: number;
}

const WEEK_MS = 7 * 24 * 3600 * 1000;

/** The local week `offset` weeks from the one `now` is in: 0 is this week, -1 the one before. */
export function weekAt(now: number, offset: number): Week {
  const sunday = new Date(weekRange(now).start);
  // By date: a week with a clock change is 167 or 169 hours long.
  return weekRange(
    new Date(sunday.getFullYear(), sunday.getMonth(), sunday.getDate() + 7 * offset).getTime(),
  );
}

/** How many weeks the week of `time` is after the week of `now` (negative for earlier ones). */
export function weekOffset(now: number, time: number): number {
  // Clock changes make a span of weeks up to a few hours longer or shorter than n × 7 × 24 h.
  return Math.round((weekRange(time).start - weekRange(now).start) / WEEK_MS);
}

/** The local midnight a day key names. */
export const startOfDay = (key: string) => new Date(`${key}T00:00:00`).getTime();

/** The day keys of the week, Saturday first. */
export function weekDayKeys(week: Week): string[] {
  const keys: string[] = [];
  const sunday = new Date(week.start);
  for (let day = 6; day >= 0; day -= 1) {
    keys.push(dayKey(new Date(sunday.getFullYear(), sunday.getMonth(), sunday.getDate() + day)));
  }
  return keys;
}

// The groups come from caches that hand out the same list until the history changes, so each
// history is indexed once and every week after that is seven look-ups.
const indexes = new WeakMap<readonly DayGroup<unknown>[], Map<string, DayGroup<unknown>>>();

function indexOf<Group extends DayGroup<unknown>>(groups: readonly Group[]): Map<string, Group> {
  let index = indexes.get(groups);
  if (!index) {
    index = new Map(groups.map((group) => [group.key, group]));
    indexes.set(groups, index);
  }
  return index as Map<string, Group>;
}

/** The groups of the days of the week, newest first, as `groups` has them. */
export function daysOfWeek<Group extends DayGroup<unknown>>(
  groups: readonly Group[],
  week: Week,
): Group[] {
  const index = indexOf(groups);
  return weekDayKeys(week).flatMap((key) => index.get(key) ?? []);
}

/** The offset of the week of the oldest day of `groups` (newest first), 0 without any. */
export function oldestWeekOffset(groups: readonly DayGroup<unknown>[], now: number): number {
  const oldest = groups.at(-1);
  return oldest ? Math.min(0, weekOffset(now, startOfDay(oldest.key))) : 0;
}
