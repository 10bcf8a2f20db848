import { minutesLeft, type SleepController, type SleepState } from "../player";
import type { Cancel, TimerClock } from "../timer";

/** What the tray's Sleep Timer status line shows, in the shell's terms. */
export interface TraySleepStatus {
  readonly phase: "off" | "running" | "fading";
  /** Left until the sounds stop, rounded up; 0 unless running. */
  readonly minutes: number;
}

export function traySleepStatus({ plan, phase }: SleepState, now: number): TraySleepStatus {
  if (!plan || phase === "off" || phase === "ended") return { phase: "off", minutes: 0 };
  if (phase === "fading") return { phase: "fading", minutes: 0 };
  return { phase: "running", minutes: minutesLeft(plan, now) };
}

/**
 * Publishes the sleep timer's status at once on every change, and while a timer waits to fade
 * again each time its minutes left drop; no timer runs between changes when none is set.
 */
export function publishSleepStatus(
  sleep: Pick<SleepController, "subscribe" | "getState">,
  clock: Pick<TimerClock, "now" | "after">,
  publish: (status: TraySleepStatus) => void,
): () => void {
  let nextMinute: Cancel | null = null;
  let last = "";
  const update = () => {
    nextMinute?.();
    nextMinute = null;
    const state = sleep.getState();
    const now = clock.now();
    const status = traySleepStatus(state, now);
    const key = `${status.phase} ${status.minutes}`;
    if (key !== last) {
      last = key;
      publish(status);
    }
    if (status.phase === "running" && state.plan) {
      // The rounded-up minutes drop when the time left passes a whole minute.
      const left = state.plan.endsAt - now;
      nextMinute = clock.after(((left - 1) % 60_000) + 1, update);
    }
  };
  const unsubscribe = sleep.subscribe(update);
  update();
  return () => {
    unsubscribe();
    nextMinute?.();
  };
}
