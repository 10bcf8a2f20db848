import type { TimerSession } from "../timer/timerSession";
import { dayKey } from "./historyFormats";

export interface TimerStats {
  /** The sessions that started on today's local date. */
  readonly todaySessions: readonly TimerSession[];
  /** Seconds focused over every session, completed or not. */
  readonly totalFocusTime: number;
}

export const sumActualSeconds = (sessions: readonly TimerSession[]) =>
  sessions.reduce((sum, session) => sum + session.actualSeconds, 0);

export function timerStats(sessions: readonly TimerSession[], now: number): TimerStats {
  const today = dayKey(now);
  return {
    todaySessions: sessions.filter((session) => dayKey(session.startedAt) === today),
    totalFocusTime: sumActualSeconds(sessions),
  };
}
