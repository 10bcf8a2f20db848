import type { Cancel, TimerClock } from "../timer/timerClock";

interface Scheduled {
  at: number;
  run: () => void;
  /** Repeats every `period` ms; one-shot when absent. */
  period?: number;
}

/**
 * A wall clock and timers under a test's hand. `advance` runs every timer that falls due on
 * the way, in order; `shiftWallClock` moves only the wall clock (the user changing the system
 * time), while the timers keep their own pace.
 */
export class FakeTimerClock implements TimerClock {
  private wall: number;
  private elapsed = 0;
  private scheduled: Scheduled[] = [];

  constructor(start = Date.UTC(2026, 0, 5, 9, 0, 0)) {
    this.wall = start;
  }

  now(): number {
    return this.wall;
  }

  every(ms: number, run: () => void): Cancel {
    return this.schedule({ at: this.elapsed + ms, run, period: ms });
  }

  after(ms: number, run: () => void): Cancel {
    return this.schedule({ at: this.elapsed + ms, run });
  }

  advance(ms: number): void {
    const until = this.elapsed + ms;
    for (;;) {
      const due = this.scheduled.filter((s) => s.at <= until).sort((a, b) => a.at - b.at)[0];
      if (!due) break;
      this.wall += due.at - this.elapsed;
      this.elapsed = due.at;
      if (due.period === undefined) this.scheduled = this.scheduled.filter((s) => s !== due);
      else due.at += due.period;
      due.run();
    }
    this.wall += until - this.elapsed;
    this.elapsed = until;
  }

  /** The system time jumps by `ms` (negative: set back). */
  shiftWallClock(ms: number): void {
    this.wall += ms;
  }

  /** Repeating timers still scheduled. */
  get ticking(): number {
    return this.scheduled.filter((s) => s.period !== undefined).length;
  }

  /** One-shot timers still scheduled. */
  get pending(): number {
    return this.scheduled.filter((s) => s.period === undefined).length;
  }

  private schedule(entry: Scheduled): Cancel {
    this.scheduled.push(entry);
    return () => {
      this.scheduled = this.scheduled.filter((s) => s !== entry);
    };
  }
}
