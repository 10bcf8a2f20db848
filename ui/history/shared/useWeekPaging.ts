import { useState } from "react";
import type { DayGroup } from "./DayGroupList";
import { daysOfWeek, oldestWeekOffset, weekAt, type Week } from "./weekPaging";

export interface WeekPaging<Group> {
  readonly week: Week;
  readonly isThisWeek: boolean;
  readonly canGoBack: boolean;
  readonly canGoForward: boolean;
  readonly back: () => void;
  readonly forward: () => void;
  readonly toThisWeek: () => void;
  /** The groups of the week shown, newest day first. */
  readonly days: readonly Group[];
}

/** Which week of the history is shown: this one at first, back as far as the oldest day. */
export function useWeekPaging<Group extends DayGroup<unknown>>(
  groups: readonly Group[],
  now: number,
): WeekPaging<Group> {
  // Kept as weeks before this one, so the view moves on with the clock when it shows this week.
  const [offset, setOffset] = useState(0);
  const oldest = oldestWeekOffset(groups, now);
  // A history that shrank (or a clock set back) may leave the offset beyond either end.
  const shown = Math.min(0, Math.max(oldest, offset));
  const week = weekAt(now, shown);
  return {
    week,
    isThisWeek: shown === 0,
    canGoBack: shown > oldest,
    canGoForward: shown < 0,
    back: () => setOffset(Math.max(oldest, shown - 1)),
    forward: () => setOffset(Math.min(0, shown + 1)),
    toThisWeek: () => setOffset(0),
    days: daysOfWeek(groups, week),
  };
}
