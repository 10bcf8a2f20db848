import type { DayGroup } from "../shared/DayGroupList";
import { dayKey } from "../shared/historyFormats";
import type { FocusSession } from "./focusSession";

// The store hands out a new list with every change, so a list seen before has the same groups:
// switching back to the view does not group a long history again.
const grouped = new WeakMap<readonly FocusSession[], readonly DayGroup<FocusSession>[]>();

/** The sessions by the local date of their start, newest day first; inside a day in the
 * store's order (most recently recorded first). */
export function focusDays(sessions: readonly FocusSession[]): readonly DayGroup<FocusSession>[] {
  let groups = grouped.get(sessions);
  if (!groups) {
    groups = groupSessions(sessions);
    grouped.set(sessions, groups);
  }
  return groups;
}

function groupSessions(sessions: readonly FocusSession[]): DayGroup<FocusSession>[] {
  const groups = new Map<string, FocusSession[]>();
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
