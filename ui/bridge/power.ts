import { invoke } from "./core";

/** Whether the shell can keep the computer awake, and why not when it cannot. */
export interface KeepAwakeStatus {
  readonly available: boolean;
  readonly held: boolean;
  /** Why logind cannot keep the computer awake; null when it can (or is still being asked). */
  readonly reason: string | null;
}

/** The machine goes to sleep (`sleeping`) or has woken; `at` is when the shell heard it. */
export interface SleepNews {
  readonly sleeping: boolean;
  readonly at: number;
}

export interface ScreenLockNews {
  readonly locked: boolean;
}

export const SLEEP_EVENT = "deskview://sleep";
export const SCREEN_LOCK_EVENT = "deskview://screen-lock";
export const KEEP_AWAKE_EVENT = "deskview://keep-awake";

/** Holds logind's idle and sleep inhibitor while `on`; releases it when not. */
export function keepAwake(on: boolean): Promise<KeepAwakeStatus> {
  return invoke<KeepAwakeStatus>("power|keep_awake", { on });
}

export function keepAwakeStatus(): Promise<KeepAwakeStatus> {
  return invoke<KeepAwakeStatus>("power|status");
}
