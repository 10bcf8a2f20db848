/**
 * The time a run counts while the user is away: the machine asleep, or the screen locked with
 * the timer set to pause. Pure arithmetic on the run's counted time, so the engine and the
 * tests share one set of rules:
 *
 * - a suspend stops the count at the moment the shell heard it; the resume starts it again
 *   and offers the time away, which counts only if the user keeps it;
 * - a resume without a suspend, a second suspend, a lock while asleep change nothing;
 * - a wall clock that jumps back while away gives no time away (never negative), and kept
 *   time never takes a countdown beyond its length.
 */
export interface AwayClock {
  /** Milliseconds counted in the run's earlier stretches. */
  readonly accumulated: number;
  /** Start of the stretch being counted now; null while the count stands. */
  readonly segmentStart: number | null;
  /** The run's length in milliseconds; null for a stopwatch. */
  readonly limit: number | null;
  /** When the machine went to sleep with this run counting; null when awake. */
  readonly asleepSince: number | null;
  /** When the lock paused this run; null when it did not. */
  readonly lockedSince: number | null;
  /** Time away offered at the last resume, until it is kept or discarded. */
  readonly offeredAway: number;
}

export type AwayEvent =
  | { readonly type: "suspend"; readonly at: number }
  | { readonly type: "resume"; readonly at: number }
  | { readonly type: "lock"; readonly at: number }
  | { readonly type: "unlock"; readonly at: number }
  | { readonly type: "keep" }
  | { readonly type: "discard" };

export function runningClock(
  accumulated: number,
  segmentStart: number | null,
  limit: number | null,
): AwayClock {
  return { accumulated, segmentStart, limit, asleepSince: null, lockedSince: null, offeredAway: 0 };
}

const withinLimit = (ms: number, limit: number | null) =>
  Math.max(0, limit === null ? ms : Math.min(ms, limit));

/** Milliseconds the run has counted at `now`. */
export function countedAt(clock: AwayClock, now: number): number {
  const stretch = clock.segmentStart === null ? 0 : Math.max(0, now - clock.segmentStart);
  return withinLimit(clock.accumulated + stretch, clock.limit);
}

/** The count stopped at `at`; a clock already standing is left as it is. */
function stopped(clock: AwayClock, at: number): AwayClock {
  if (clock.segmentStart === null) return clock;
  return { ...clock, accumulated: countedAt(clock, at), segmentStart: null };
}

export function applyAway(clock: AwayClock, event: AwayEvent): AwayClock {
  switch (event.type) {
    case "suspend":
      // A second suspend keeps the first one's moment; a standing run has nothing to stop.
      if (clock.asleepSince !== null || clock.segmentStart === null) return clock;
      return { ...stopped(clock, event.at), asleepSince: event.at, offeredAway: 0 };
    case "resume": {
      if (clock.asleepSince === null) return clock;
      const away = Math.max(0, event.at - clock.asleepSince);
      // A run the lock paused before the sleep goes on only when the screen is unlocked.
      const segmentStart = clock.lockedSince === null ? event.at : null;
      return { ...clock, asleepSince: null, segmentStart, offeredAway: away };
    }
    case "lock":
      if (clock.lockedSince !== null || clock.asleepSince !== null) return clock;
      if (clock.segmentStart === null) return clock;
      return { ...stopped(clock, event.at), lockedSince: event.at };
    case "unlock":
      if (clock.lockedSince === null) return clock;
      return {
        ...clock,
        lockedSince: null,
        segmentStart: clock.asleepSince === null ? event.at : null,
      };
    case "keep":
      return {
        ...clock,
        accumulated: withinLimit(clock.accumulated + clock.offeredAway, clock.limit),
        offeredAway: 0,
      };
    case "discard":
      return { ...clock, offeredAway: 0 };
  }
}
