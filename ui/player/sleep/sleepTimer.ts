import type { TimerState } from "../../timer";

/** The lengths offered in menus, in minutes. */
export const SLEEP_CHOICES = [15, 30, 45, 60, 90, 120] as const;
export const CUSTOM_MINUTES = { min: 1, max: 720 } as const;
export const FADE_SECONDS = { min: 10, max: 600, default: 60 } as const;
/** How fast a cancelled fade comes back to full volume. */
export const RESTORE_SECONDS = 0.3;

/** A length in minutes, or the end of the focus timer's current run. */
export type SleepChoice = { readonly minutes: number } | { readonly focusEnd: true };

/** When the sounds stop and how long the fade before it lasts. */
export interface SleepPlan {
  readonly endsAt: number;
  readonly fadeMs: number;
}

export type SleepPhase = "waiting" | "fading" | "ended";

const clamp01 = (value: number): number => Math.min(1, Math.max(0, value));

/** The equal-power fade-out: the factor at `progress` (0 to 1) of the fade. */
export function fadeOutGain(progress: number): number {
  return Math.cos((Math.PI / 2) * clamp01(progress));
}

export function clampFadeSeconds(seconds: number): number {
  if (!Number.isFinite(seconds)) return FADE_SECONDS.default;
  return Math.round(Math.min(FADE_SECONDS.max, Math.max(FADE_SECONDS.min, seconds)));
}

export function isCustomMinutes(minutes: number): boolean {
  return (
    Number.isInteger(minutes) && minutes >= CUSTOM_MINUTES.min && minutes <= CUSTOM_MINUTES.max
  );
}

/**
 * When the focus timer's current run ends: a running countdown, or with Auto Repeat the
 * focus phase under way. None for the stopwatch, a paused run, or a break.
 */
export function focusRunEndsAt(timer: TimerState, now: number): number | null {
  if (timer.mode !== "timer" || !timer.isRunning || timer.isPaused) return null;
  if (timer.autoRepeat && timer.phase !== "focus") return null;
  return now + timer.currentSeconds * 1000;
}

/** The plan of `choice` made at `now`, or null when it has no end to stop at. */
export function planSleep(
  choice: SleepChoice,
  now: number,
  fadeSeconds: number,
  timer: TimerState,
): SleepPlan | null {
  let endsAt: number | null;
  if ("focusEnd" in choice) endsAt = focusRunEndsAt(timer, now);
  else endsAt = isCustomMinutes(choice.minutes) ? now + choice.minutes * 60_000 : null;
  if (endsAt === null || endsAt <= now) return null;
  // A timer shorter than the fade fades over its whole length.
  return { endsAt, fadeMs: Math.min(clampFadeSeconds(fadeSeconds) * 1000, endsAt - now) };
}

export function fadeStartsAt(plan: SleepPlan): number {
  return plan.endsAt - plan.fadeMs;
}

export function phaseAt(plan: SleepPlan, now: number): SleepPhase {
  if (now >= plan.endsAt) return "ended";
  return now >= fadeStartsAt(plan) ? "fading" : "waiting";
}

/** The factor the sounds play at, at `now`: 1 before the fade, 0 from the end on. */
export function gainAt(plan: SleepPlan, now: number): number {
  return fadeOutGain((now - fadeStartsAt(plan)) / plan.fadeMs);
}

/** The minutes left until the sounds stop, rounded up, as a status line shows them. */
export function minutesLeft(plan: SleepPlan, now: number): number {
  return Math.max(0, Math.ceil((plan.endsAt - now) / 60_000));
}

/**
 * Whether a change the user makes at `now` cancels the timer: only during the fade (before
 * it, a change is part of listening on; after the end, there is nothing left to cancel).
 */
export function changeCancels(plan: SleepPlan, now: number): boolean {
  return phaseAt(plan, now) === "fading";
}
