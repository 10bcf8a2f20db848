/** How a focus run counted: up from 00:00, or down from a chosen length. */
export type TimerMode = "stopwatch" | "timer";

/** A finished focus run, as the timer hands it over. Field order is the stored order. */
export interface TimerSessionRecord {
  readonly mode: TimerMode;
  readonly targetSeconds: number;
  readonly actualSeconds: number;
  readonly completed: boolean;
  readonly startedAt: number;
  readonly endedAt: number;
  readonly activeSounds: readonly string[];
  readonly preset?: string;
  readonly taskDescription?: string;
}

/** Where the timer hands its finished runs. */
export type RecordTimerSession = (record: TimerSessionRecord) => void;
