/** Cancels a scheduled callback; calling it twice is harmless. */
export type Cancel = () => void;

/** The wall clock and the timers the focus timer runs on; tests pass a fake one. */
export interface TimerClock {
  /** Milliseconds since the epoch. */
  now(): number;
  every(ms: number, run: () => void): Cancel;
  after(ms: number, run: () => void): Cancel;
}

export const systemClock: TimerClock = {
  now: () => Date.now(),
  every(ms, run) {
    const id = setInterval(run, ms);
    return () => clearInterval(id);
  },
  after(ms, run) {
    const id = setTimeout(run, ms);
    return () => clearTimeout(id);
  },
};
