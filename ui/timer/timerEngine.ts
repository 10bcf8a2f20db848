import { applyAway, runningClock, type AwayClock, type AwayEvent } from "./awayClock";
import { systemClock, type Cancel, type TimerClock } from "./timerClock";
import type { TimerMode } from "./timerSession";

export type TimerPhase = "focus" | "break";

export interface TimerState {
  readonly mode: TimerMode;
  readonly targetSeconds: number;
  /** Elapsed time (stopwatch) or time left (countdown): what the display shows. */
  readonly currentSeconds: number;
  /** A run is in progress; stays true while it is paused. */
  readonly isRunning: boolean;
  readonly isPaused: boolean;
  readonly startedAt: number | null;
  /** Set when a countdown reaches 00:00 by itself. */
  readonly completedAt: number | null;
  readonly phase: TimerPhase;
  readonly autoRepeat: boolean;
  readonly focusDuration: number;
  readonly breakDuration: number;
  /** Time the machine slept while the run counted, offered to the user at the resume. */
  readonly awayMs: number;
}

export interface TimerSnapshot extends TimerState {
  /** 0 at the start of a countdown, 1 at its end; always 0 for the stopwatch. */
  readonly progress: number;
  /** The last five minutes of a running countdown. */
  readonly isWarning: boolean;
  readonly isCompleted: boolean;
  readonly formattedTime: string;
  readonly formattedTarget: string;
}

export interface TimerCallbacks {
  onComplete?: () => void;
  onWarning?: () => void;
  onPhaseChange?: (next: TimerPhase) => void;
}

export interface TimerEngineOptions extends TimerCallbacks {
  clock?: TimerClock;
}

const TICK_MS = 250;
const PHASE_SWITCH_DELAY_MS = 1500;
const WARNING_SECONDS = 300;

export const INITIAL_TIMER_STATE: TimerState = {
  mode: "stopwatch",
  targetSeconds: 1500,
  currentSeconds: 0,
  isRunning: false,
  isPaused: false,
  startedAt: null,
  completedAt: null,
  phase: "focus",
  autoRepeat: true,
  focusDuration: 1500,
  breakDuration: 300,
  awayMs: 0,
};

/** Whole minutes (at least two digits, so 180:00 stays whole), a colon, two-digit seconds. */
export function formatTimerSeconds(seconds: number): string {
  const minutes = Math.floor(seconds / 60);
  const rest = seconds % 60;
  return `${String(minutes).padStart(2, "0")}:${String(rest).padStart(2, "0")}`;
}

export function deriveSnapshot(state: TimerState): TimerSnapshot {
  const countdown = state.mode === "timer";
  return {
    ...state,
    progress:
      countdown && state.targetSeconds > 0 ? 1 - state.currentSeconds / state.targetSeconds : 0,
    isWarning:
      countdown &&
      state.isRunning &&
      state.currentSeconds > 0 &&
      state.currentSeconds <= WARNING_SECONDS,
    isCompleted: countdown && state.currentSeconds === 0 && state.completedAt !== null,
    formattedTime: formatTimerSeconds(state.currentSeconds),
    formattedTarget: formatTimerSeconds(state.targetSeconds),
  };
}

// The state of a timer with no run: what `reset`, `finish` and a mode switch leave behind.
const withoutRun = {
  isRunning: false,
  isPaused: false,
  startedAt: null,
  completedAt: null,
  awayMs: 0,
} as const;

/**
 * The focus timer: a stopwatch or a countdown, with an automatic focus/break cycle.
 *
 * Elapsed time is always recomputed from the wall clock, so a late or throttled tick never
 * loses time. The state changes only when the shown second does, so subscribers redraw at
 * most once a second while a run goes on.
 */
export class TimerEngine {
  private state: TimerSnapshot = deriveSnapshot(INITIAL_TIMER_STATE);
  private readonly listeners = new Set<() => void>();
  private readonly clock: TimerClock;
  private readonly callbacks: TimerCallbacks;

  /** Start of the current unpaused stretch; null while paused or idle. */
  private segmentStart: number | null = null;
  /** Milliseconds counted in the earlier stretches of this run. */
  private accumulated = 0;
  private warningSent = false;
  private completionSent = false;
  /** Why the count stands apart from the user's pause: asleep, locked; and the time offered. */
  private away: Pick<AwayClock, "asleepSince" | "lockedSince" | "offeredAway"> = {
    asleepSince: null,
    lockedSince: null,
    offeredAway: 0,
  };

  private open = true;
  private stopTick: Cancel | null = null;
  private cancelPhaseSwitch: Cancel | null = null;

  constructor({ clock = systemClock, ...callbacks }: TimerEngineOptions = {}) {
    this.clock = clock;
    this.callbacks = callbacks;
  }

  readonly getState = (): TimerSnapshot => this.state;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** The clock's time, for whoever records what the timer did. */
  now(): number {
    return this.clock.now();
  }

  readonly start = (): void => {
    const { isRunning, isPaused, mode, currentSeconds, targetSeconds, startedAt } = this.state;
    if (isRunning && !isPaused) return;
    const now = this.clock.now();
    const continuing = isRunning && isPaused;
    this.forgetAway(!continuing);
    this.segmentStart = now;
    if (!continuing) this.accumulated = 0;
    this.clearFlags();
    this.commit({
      // A completed countdown runs its length again.
      currentSeconds:
        !continuing && mode === "timer" && currentSeconds === 0 ? targetSeconds : currentSeconds,
      isRunning: true,
      isPaused: false,
      completedAt: null,
      startedAt: continuing ? startedAt : now,
      awayMs: continuing ? this.state.awayMs : 0,
    });
  };

  readonly pause = (): void => {
    if (!this.state.isRunning || this.state.isPaused) return;
    this.accumulated = this.elapsedMs();
    this.segmentStart = null;
    this.forgetAway(false);
    this.commit({ isPaused: true });
  };

  readonly resume = (): void => {
    if (!this.state.isRunning || !this.state.isPaused) return;
    this.forgetAway(false);
    this.segmentStart = this.clock.now();
    this.commit({ isPaused: false });
  };

  /** The machine goes to sleep at `at`: a counting run stands until it wakes. */
  readonly sleep = (at: number): void => this.applyAway({ type: "suspend", at });
  /** The machine woke at `at`: the run goes on from where it stood and offers the time away. */
  readonly wake = (at: number): void => this.applyAway({ type: "resume", at });
  /** The screen locked with the timer set to pause: the run stands until the unlock. */
  readonly lockPause = (at: number): void => this.applyAway({ type: "lock", at });
  readonly unlockResume = (at: number): void => this.applyAway({ type: "unlock", at });
  /** Counts the time away offered at the last wake, up to the countdown's length. */
  readonly keepAway = (): void => this.applyAway({ type: "keep" });
  readonly discardAway = (): void => this.applyAway({ type: "discard" });

  /**
   * Five more minutes (or `seconds`) for a countdown: a run in progress is that much longer;
   * a finished one, or one whose next phase is about to begin, counts down that long again.
   */
  readonly extend = (seconds: number): void => {
    const { mode, isRunning, isCompleted, targetSeconds, currentSeconds } = this.state;
    if (mode !== "timer") return;
    if (isRunning) {
      this.warningSent = false;
      this.commit({
        targetSeconds: targetSeconds + seconds,
        currentSeconds: currentSeconds + seconds,
      });
      return;
    }
    if (!isCompleted) return;
    this.cancelPhaseSwitch?.();
    this.cancelPhaseSwitch = null;
    this.endRun();
    // Asked for five more minutes, the user needs no warning that five minutes are left.
    this.warningSent = true;
    const now = this.clock.now();
    this.segmentStart = now;
    this.commit({
      targetSeconds: seconds,
      currentSeconds: seconds,
      isRunning: true,
      isPaused: false,
      startedAt: now,
      completedAt: null,
      awayMs: 0,
    });
  };

  /** Ends a focus phase, finished or not, with the break at its full length, counting. */
  readonly startBreak = (): void => this.beginPhase("break");

  /** Ends a break, finished or not, with the next focus phase, counting. */
  readonly skipBreak = (): void => {
    if (this.state.phase !== "break" || this.state.mode !== "timer") return;
    this.beginPhase("focus");
  };

  readonly reset = (): void => {
    const { mode, focusDuration } = this.state;
    this.endRun();
    this.commit({
      ...withoutRun,
      phase: "focus",
      ...(mode === "timer"
        ? { targetSeconds: focusDuration, currentSeconds: focusDuration }
        : { currentSeconds: 0 }),
    });
  };

  /** Ends a run stopped early; the state is the one `reset` leaves. */
  readonly finish = (): void => this.reset();

  readonly toggleMode = (): void => {
    const { mode, focusDuration } = this.state;
    this.endRun();
    this.commit({
      ...withoutRun,
      phase: "focus",
      ...(mode === "stopwatch"
        ? { mode: "timer", targetSeconds: focusDuration, currentSeconds: focusDuration }
        : { mode: "stopwatch", currentSeconds: 0 }),
    });
  };

  readonly setPreset = (preset: { readonly seconds: number }): void => {
    this.endRun();
    this.commit({
      ...withoutRun,
      mode: "timer",
      phase: "focus",
      targetSeconds: preset.seconds,
      currentSeconds: preset.seconds,
      focusDuration: preset.seconds,
    });
  };

  /**
   * A new countdown length. A run in progress keeps its start and the time it has counted,
   * and goes on with the new length less that time.
   */
  readonly setTarget = (seconds: number): void => {
    const { mode, isRunning } = this.state;
    this.clearFlags();
    if (mode !== "timer") {
      this.commit({ targetSeconds: seconds });
      return;
    }
    if (isRunning) {
      this.commit({
        targetSeconds: seconds,
        focusDuration: seconds,
        currentSeconds: Math.max(0, seconds - this.elapsedSeconds()),
      });
      return;
    }
    this.commit({ ...this.freshLength(seconds), focusDuration: seconds });
  };

  readonly toggleAutoRepeat = (): void => {
    this.commit({ autoRepeat: !this.state.autoRepeat });
  };

  readonly setFocusDuration = (seconds: number): void => {
    this.setPhaseDuration("focus", seconds);
  };

  readonly setBreakDuration = (seconds: number): void => {
    this.setPhaseDuration("break", seconds);
  };

  /** Stops the tick and a pending phase switch, e.g. when the owner goes away. */
  close(): void {
    this.open = false;
    this.stopTick?.();
    this.stopTick = null;
    this.cancelPhaseSwitch?.();
    this.cancelPhaseSwitch = null;
  }

  /** Takes up the timers the current state needs again after `close`. */
  reopen(): void {
    this.open = true;
    this.syncTimers(this.completionSent);
  }

  private setPhaseDuration(phase: TimerPhase, seconds: number): void {
    const { mode, isRunning } = this.state;
    const field = phase === "focus" ? "focusDuration" : "breakDuration";
    // The stopwatch shows elapsed time: a countdown length never lands in its display.
    const loads = mode === "timer" && this.state.phase === phase && !isRunning;
    this.commit(loads ? { [field]: seconds, ...this.freshLength(seconds) } : { [field]: seconds });
  }

  /** A new length with no run behind it: the next `start` begins afresh. */
  private freshLength(seconds: number): Partial<TimerState> {
    this.accumulated = 0;
    this.segmentStart = null;
    return { targetSeconds: seconds, currentSeconds: seconds, startedAt: null, completedAt: null };
  }

  private endRun(): void {
    this.accumulated = 0;
    this.segmentStart = null;
    this.forgetAway(true);
    this.clearFlags();
  }

  private forgetAway(offerToo: boolean): void {
    this.away = {
      asleepSince: null,
      lockedSince: null,
      offeredAway: offerToo ? 0 : this.away.offeredAway,
    };
  }

  private applyAway(event: AwayEvent): void {
    const { isRunning, isPaused, mode, targetSeconds } = this.state;
    const standsForAway = this.away.asleepSince !== null || this.away.lockedSince !== null;
    // A run the user paused, or no run at all, has nothing to stop or to go on with.
    if (!isRunning || (isPaused && !standsForAway)) {
      if (event.type !== "discard" && event.type !== "keep") return;
      this.forgetAway(true);
      if (this.state.awayMs !== 0) this.commit({ awayMs: 0 });
      return;
    }
    if (this.segmentStart !== null) this.elapsedMs(); // a clock set back is taken up first
    const limit = mode === "timer" ? targetSeconds * 1000 : null;
    const before: AwayClock = {
      ...runningClock(this.accumulated, this.segmentStart, limit),
      ...this.away,
    };
    const after = applyAway(before, event);
    this.accumulated = after.accumulated;
    this.segmentStart = after.segmentStart;
    this.away = {
      asleepSince: after.asleepSince,
      lockedSince: after.lockedSince,
      offeredAway: after.offeredAway,
    };
    this.commit({ isPaused: after.segmentStart === null, awayMs: after.offeredAway });
    if (event.type === "keep") this.tick();
  }

  private beginPhase(next: TimerPhase): void {
    if (this.state.mode !== "timer") return;
    this.cancelPhaseSwitch?.();
    this.cancelPhaseSwitch = null;
    this.switchTo(next);
  }

  private clearFlags(): void {
    this.warningSent = false;
    this.completionSent = false;
  }

  /**
   * Time counted in this run. A wall clock set back past the start of the run counts from
   * zero again at once, rather than standing still until the clock has caught up.
   */
  private elapsedMs(): number {
    if (this.segmentStart === null) return this.accumulated;
    const now = this.clock.now();
    const counted = this.accumulated + now - this.segmentStart;
    if (counted >= 0) return counted;
    this.segmentStart = now + this.accumulated;
    return 0;
  }

  private elapsedSeconds(): number {
    return Math.floor(this.elapsedMs() / 1000);
  }

  private readonly tick = (): void => {
    const { isRunning, isPaused, mode, targetSeconds, currentSeconds, completedAt } = this.state;
    if (!isRunning || isPaused) return;
    const elapsed = this.elapsedSeconds();
    const shown = mode === "stopwatch" ? elapsed : Math.max(0, targetSeconds - elapsed);
    if (mode === "timer" && shown === 0 && completedAt === null) {
      this.segmentStart = null;
      this.commit({
        currentSeconds: 0,
        isRunning: false,
        isPaused: false,
        completedAt: this.clock.now(),
      });
      return;
    }
    if (shown !== currentSeconds) this.commit({ currentSeconds: shown });
  };

  private switchPhase(): void {
    this.cancelPhaseSwitch = null;
    this.switchTo(this.state.phase === "focus" ? "break" : "focus");
  }

  private switchTo(next: TimerPhase): void {
    const { focusDuration, breakDuration } = this.state;
    const length = next === "break" ? breakDuration : focusDuration;
    this.callbacks.onPhaseChange?.(next);
    const now = this.clock.now();
    this.accumulated = 0;
    this.segmentStart = now;
    this.forgetAway(true);
    this.clearFlags();
    this.commit({
      phase: next,
      targetSeconds: length,
      currentSeconds: length,
      isRunning: true,
      isPaused: false,
      startedAt: now,
      completedAt: null,
      awayMs: 0,
    });
  }

  private commit(change: Partial<TimerState>): void {
    const previous = this.state;
    const next = deriveSnapshot({ ...previous, ...change });
    this.state = next;

    const warningBegan = next.isWarning && !previous.isWarning && !this.warningSent;
    if (warningBegan) this.warningSent = true;
    const completed = next.isCompleted && !previous.isCompleted && !this.completionSent;
    if (completed) this.completionSent = true;

    this.syncTimers(completed);
    for (const listener of [...this.listeners]) listener();
    if (warningBegan) this.callbacks.onWarning?.();
    if (completed) this.callbacks.onComplete?.();
  }

  private syncTimers(justCompleted: boolean): void {
    if (!this.open) return;
    const { isRunning, isPaused, isCompleted, autoRepeat } = this.state;
    const counting = isRunning && !isPaused;
    if (counting && !this.stopTick) this.stopTick = this.clock.every(TICK_MS, this.tick);
    if (!counting && this.stopTick) {
      this.stopTick();
      this.stopTick = null;
    }

    const switchWanted = isCompleted && autoRepeat;
    if (!switchWanted && this.cancelPhaseSwitch) {
      this.cancelPhaseSwitch();
      this.cancelPhaseSwitch = null;
    }
    if (switchWanted && justCompleted && !this.cancelPhaseSwitch) {
      this.cancelPhaseSwitch = this.clock.after(PHASE_SWITCH_DELAY_MS, () => this.switchPhase());
    }
  }
}
