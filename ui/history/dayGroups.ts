import type { TimerSession } from "../timer/timerSession";
import { dayKey } from "./historyFormats";

export interface DayGroup<Session = TimerSession> {
  readonly key: string;
  readonly sessions: readonly Session[];
}

// The store hands out a new list with every change, so a list seen before has the same groups:
// switching back to the view does not group a long history again.
const grouped = new WeakMap<readonly TimerSession[], readonly DayGroup[]>();

/** The sessions by the local date of their start, newest day first; inside a day in the
 * store's order (most recently recorded first). */
export function groupByDay(sessions: readonly TimerSession[]): readonly DayGroup[] {
  let groups = grouped.get(sessions);
  if (!groups) {
    groups = groupSessions(sessions);
    grouped.set(sessions, groups);
  }
  return groups;
}

function groupSessions(sessions: readonly TimerSession[]): DayGroup[] {
  const groups = new Map<string, TimerSession[]>();
  for (const session of sessions) {
    const key = dayKey(session.startedAt);
    const group = groups.get(key);
    if (group) group.push(session);
    else groups.set(key, [session]);
  }
  // Day keys sort as text in date order.
  return [...groups]
    .sort(([a], [b]) => (a < b ? 1 : a > b ? -1 : 0))
    .map(([key, grouped]) => ({ key, sessions: grouped }));
}
