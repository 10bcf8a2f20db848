import { dayKey } from "../shared/historyFormats";
import type { ListeningDayRecord } from "./listeningSession";

export interface ListeningStats {
  /** Seconds listened on today's local date. */
  readonly todayTotal: number;
  readonly allTimeTotal: number;
}

export function listeningStats(
  records: readonly ListeningDayRecord[],
  now: number,
): ListeningStats {
  const today = dayKey(now);
  let todayTotal = 0;
  let allTimeTotal = 0;
  for (const record of records) {
    allTimeTotal += record.totalSeconds;
    if (record.date === today) todayTotal += record.totalSeconds;
  }
  return { todayTotal, allTimeTotal };
}
