import type { TimerSnapshot } from "./timerEngine";

/** What a notification's buttons do: the same as the bar's buttons of the same name. */
export type TimerNoticeAction = "start-break" | "skip-break" | "extend";

export type TimerNoticeKind =
  "focus-complete" | "break-complete" | "break-began" | "focus-began" | "five-minutes-left";

export interface TimerNotice {
  readonly kind: TimerNoticeKind;
  /** The length of the run that ended, or of the phase that began, or the whole countdown. */
  readonly seconds: number;
  /** The break's or the focus phase's length that follows an ended phase (Auto Repeat). */
  readonly nextSeconds?: number;
  readonly actions: readonly TimerNoticeAction[];
}

export interface NoticeOptions {
  readonly fiveMinutesLeft: boolean;
}

const WARNING_SECONDS = 300;

/**
 * The notification a change of the timer's state calls for, or null. A countdown that reaches
 * 00:00 tells so, unless Auto Repeat begins the next phase at once: then the beginning phase's
 * notification tells both. The five-minute warning comes only when asked for, and not for a
 * countdown that short to begin with.
 */
export function timerNotice(
  previous: TimerSnapshot,
  next: TimerSnapshot,
  options: NoticeOptions,
): TimerNotice | null {
  if (next.mode !== "timer") return null;
  if (next.isCompleted && !previous.isCompleted && !next.autoRepeat) {
    return next.phase === "focus"
      ? { kind: "focus-complete", seconds: next.targetSeconds, actions: ["start-break", "extend"] }
      : { kind: "break-complete", seconds: next.targetSeconds, actions: ["extend"] };
  }
  if (next.phase !== previous.phase && next.isRunning && next.autoRepeat && previous.isCompleted) {
    return next.phase === "break"
      ? {
          kind: "break-began",
          seconds: previous.targetSeconds,
          nextSeconds: next.targetSeconds,
          actions: ["skip-break", "extend"],
        }
      : {
          kind: "focus-began",
          seconds: previous.targetSeconds,
          nextSeconds: next.targetSeconds,
          actions: ["extend"],
        };
  }
  if (
    options.fiveMinutesLeft &&
    next.isWarning &&
    !previous.isWarning &&
    next.targetSeconds > WARNING_SECONDS &&
    next.currentSeconds > 0
  ) {
    return { kind: "five-minutes-left", seconds: next.targetSeconds, actions: ["extend"] };
  }
  return null;
}

/**
 * The start of the run a notification belongs to: an Auto Repeat phase, five more minutes or
 * a replay after 00:00 go on the run they follow, so their notifications replace its one;
 * any other new start begins a run of its own.
 */
export function runOfNotices(
  previous: TimerSnapshot,
  next: TimerSnapshot,
  current: number | null,
): number | null {
  if (next.startedAt === null || next.startedAt === previous.startedAt) return current;
  const follows = next.phase !== previous.phase || previous.isCompleted;
  if (current !== null && follows) return current;
  return next.startedAt;
}
