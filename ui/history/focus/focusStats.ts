import { dayKey } from "../shared/historyFormats";
import type { FocusSession } from "./focusSession";

export interface FocusStats {
  /** The sessions that started on today's local date. */
  readonly todaySessions: readonly FocusSession[];
  /** Seconds focused over every session, completed or not. */
  readonly totalFocusTime: number;
}

export const sumActualSeconds = (sessions: readonly FocusSession[]) =>
  sessions.reduce((sum, session) => sum + session.actualSeconds, 0);

export function focusStats(sessions: readonly FocusSession[], now: number): FocusStats {
  const today = dayKey(now);
  return {
    todaySessions: sessions.filter((session) => dayKey(session.startedAt) === today),
    totalFocusTime: sumActualSeconds(sessions),
  };
}
