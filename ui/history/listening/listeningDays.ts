import type { DayGroup } from "../shared/DayGroupList";
import type { ListeningDayRecord, ListeningSession } from "./listeningSession";

export type ListeningDay = DayGroup<ListeningSession> & { readonly totalSeconds: number };

// The store hands out new records with every change: records seen before keep their days.
const ordered = new WeakMap<readonly ListeningDayRecord[], readonly ListeningDay[]>();

/** The days newest first, and in each the sessions by their start, newest first. */
export function listeningDays(records: readonly ListeningDayRecord[]): readonly ListeningDay[] {
  let days = ordered.get(records);
  if (!days) {
    days = [...records]
      .sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0))
      .map(({ date, totalSeconds, sessions }) => ({
        key: date,
        totalSeconds,
        sessions: [...sessions].sort((a, b) => b.startedAt - a.startedAt),
      }));
    ordered.set(records, days);
  }
  return days;
}
