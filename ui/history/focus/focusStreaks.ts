import type { DayGroup } from "../shared/DayGroupList";
import { dayKey } from "../shared/historyFormats";
import { startOfDay } from "../shared/weekPaging";
import type { FocusSession } from "./focusSession";

// A stopwatch run this long or longer counts as a day's focus like a completed countdown.
const STREAK_STOPWATCH_SECONDS = 600;

export interface FocusStreaks {
  /** Days in a row up to today, or up to yesterday while today has nothing yet. */
  readonly current: number;
  readonly longest: number;
}

/** Whether a session makes its day one of the streak's. */
function countsForStreak(session: FocusSession): boolean {
  return session.mode === "timer"
    ? session.completed
    : session.actualSeconds >= STREAK_STOPWATCH_SECONDS;
}

// The local day before a day key, by date: days with a clock change are 23 or 25 hours long.
function dayBefore(key: string): string {
  const date = new Date(startOfDay(key));
  date.setDate(date.getDate() - 1);
  return dayKey(date);
}

interface StreakDays {
  readonly days: ReadonlySet<string>;
  readonly longest: number;
  /** The current streak as last worked out, and the day it ends on or after. */
  current?: { readonly today: string; readonly count: number };
}

// The days come from a cache that hands out the same list until the history changes.
const seen = new WeakMap<readonly DayGroup<FocusSession>[], StreakDays>();

function streakDays(groups: readonly DayGroup<FocusSession>[]): StreakDays {
  let found = seen.get(groups);
  if (!found) {
    // Newest day first, as the groups are.
    const keys = groups.filter((group) => group.sessions.some(countsForStreak)).map((g) => g.key);
    let longest = 0;
    let run = 0;
    keys.forEach((key, index) => {
      run = index > 0 && dayBefore(keys[index - 1] ?? "") === key ? run + 1 : 1;
      longest = Math.max(longest, run);
    });
    found = { days: new Set(keys), longest };
    seen.set(groups, found);
  }
  return found;
}

/** The streaks of days, by the local date each session started on (a run past midnight counts
 * for the day it began). */
export function focusStreaks(groups: readonly DayGroup<FocusSession>[], now: number): FocusStreaks {
  const found = streakDays(groups);
  const today = dayKey(now);
  // A long streak is a walk of as many days: once a day is enough.
  if (found.current?.today !== today) {
    found.current = { today, count: currentStreak(found.days, today) };
  }
  return { current: found.current.count, longest: found.longest };
}

function currentStreak(days: ReadonlySet<string>, today: string): number {
  // Today without a session yet does not end the streak that ran to yesterday.
  let day = days.has(today) ? today : dayBefore(today);
  let count = 0;
  while (days.has(day)) {
    count += 1;
    day = dayBefore(day);
  }
  return count;
}
