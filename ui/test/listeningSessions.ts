import type { ListeningSession } from "../history/listening/listeningSession";

/** A listening session of the nature sounds, started and stopped by the user. */
export function listened(
  id: string,
  startedAt: number,
  durationSeconds = 60,
  fields: Partial<ListeningSession> = {},
): ListeningSession {
  const endedAt = startedAt + durationSeconds * 1000;
  return {
    id,
    startedAt,
    endedAt,
    durationSeconds,
    audioMode: "noise",
    activeSounds: ["rain"],
    events: [
      { type: "start", timestamp: startedAt },
      { type: "stop", timestamp: endedAt },
    ],
    endReason: "stop",
    ...fields,
  };
}

/** A day's record as the history stores it, its total the sum of its sessions. */
export const listeningDay = (date: string, ...sessions: ListeningSession[]) => ({
  date,
  totalSeconds: sessions.reduce((sum, s) => sum + s.durationSeconds, 0),
  sessions,
});
