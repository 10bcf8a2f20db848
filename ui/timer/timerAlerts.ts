import { isRecord, type AppSettingsStorage } from "../appSettings";

/** What the timer does when the screen locks. */
export type ScreenLockRule = "keep-running" | "pause-timer" | "pause-all";

/** The timer's notification and away settings, kept in the app settings record. */
export interface TimerAlertSettings {
  readonly notifications: boolean;
  readonly fiveMinutesLeft: boolean;
  readonly onScreenLock: ScreenLockRule;
  readonly keepAwake: boolean;
}

export const TIMER_ALERTS_KEY = "timerAlerts";

export const DEFAULT_TIMER_ALERTS: TimerAlertSettings = {
  notifications: true,
  fiveMinutesLeft: false,
  onScreenLock: "keep-running",
  keepAwake: false,
};

const SCREEN_LOCK_RULES: readonly ScreenLockRule[] = ["keep-running", "pause-timer", "pause-all"];

/** The stored settings; a field missing or of the wrong kind takes its default. */
export function readTimerAlerts(record: unknown): TimerAlertSettings {
  const stored = isRecord(record) ? record[TIMER_ALERTS_KEY] : undefined;
  if (!isRecord(stored)) return DEFAULT_TIMER_ALERTS;
  const flag = (name: "notifications" | "fiveMinutesLeft" | "keepAwake") =>
    typeof stored[name] === "boolean" ? stored[name] : DEFAULT_TIMER_ALERTS[name];
  const rule = stored.onScreenLock;
  return {
    notifications: flag("notifications"),
    fiveMinutesLeft: flag("fiveMinutesLeft"),
    keepAwake: flag("keepAwake"),
    onScreenLock: SCREEN_LOCK_RULES.includes(rule as ScreenLockRule)
      ? (rule as ScreenLockRule)
      : DEFAULT_TIMER_ALERTS.onScreenLock,
  };
}

/**
 * The settings in memory, read once from the app settings record and written back into it on
 * each change (read again right before, so the other features' fresh fields are kept). A
 * record that is there but is not an object is left to the player, which keeps it aside.
 */
export class TimerAlerts {
  private state = DEFAULT_TIMER_ALERTS;
  private readonly listeners = new Set<() => void>();
  private writes: Promise<void> = Promise.resolve();
  private changed = false;

  constructor(
    private readonly storage: AppSettingsStorage,
    private readonly log: Pick<Console, "error"> = console,
  ) {}

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  readonly getState = (): TimerAlertSettings => this.state;

  load(): Promise<void> {
    return this.storage.read().then(
      // A change made while the record was read is the newer one.
      (record) => {
        if (!this.changed) this.set(readTimerAlerts(record));
      },
      (error: unknown) => this.log.error("Failed to read the timer's alert settings:", error),
    );
  }

  readonly update = (change: Partial<TimerAlertSettings>): Promise<void> => {
    this.changed = true;
    this.set({ ...this.state, ...change });
    const fields = this.state;
    this.writes = this.writes.then(async () => {
      try {
        const record = await this.storage.read();
        if (record !== null && !isRecord(record)) return;
        await this.storage.write({ ...(record ?? {}), [TIMER_ALERTS_KEY]: { ...fields } });
      } catch (error) {
        this.log.error("Failed to save the timer's alert settings:", error);
      }
    });
    return this.writes;
  };

  private set(next: TimerAlertSettings): void {
    this.state = next;
    for (const listener of [...this.listeners]) listener();
  }
}
