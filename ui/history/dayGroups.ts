import type { TimerSession } from "../timer/timerSession";
import { dayKey } from "./historyFormats";

export interface DayGroup {
  readonly key: string;
  /** In the store's order: most recently recorded first. */
  readonly sessions: readonly TimerSession[];
}

/** The sessions by the local date of their start, newest day first. */
export function groupByDay(sessions: readonly TimerSession[]): DayGroup[] {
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
