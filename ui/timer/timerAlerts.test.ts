import { describe, expect, it } from "vitest";
import { MemorySettings } from "../test/memorySettings";
import { DEFAULT_TIMER_ALERTS, readTimerAlerts, TimerAlerts } from "./timerAlerts";

describe("the timer's alert settings", () => {
  it.each([
    ["no record", null, DEFAULT_TIMER_ALERTS],
    ["a record without them", { volumes: {} }, DEFAULT_TIMER_ALERTS],
    ["not an object", { timerAlerts: [true] }, DEFAULT_TIMER_ALERTS],
    [
      "stored ones",
      { timerAlerts: { notifications: false, onScreenLock: "pause-all", keepAwake: true } },
      { ...DEFAULT_TIMER_ALERTS, notifications: false, onScreenLock: "pause-all", keepAwake: true },
    ],
    [
      "fields of the wrong kind, which take their defaults",
      { timerAlerts: { notifications: "no", onScreenLock: "lock", fiveMinutesLeft: 1 } },
      DEFAULT_TIMER_ALERTS,
    ],
  ])("read from %s", (_, record, expected) => {
    expect(readTimerAlerts(record)).toEqual(expected);
  });

  it("write into the record read just before, keeping the other features' fields", async () => {
    const storage = new MemorySettings({ volumes: { rain: 0.5 } });
    const alerts = new TimerAlerts(storage);
    await alerts.load();
    storage.stored = { volumes: { rain: 0.7 }, language: "ko" };
    await alerts.update({ keepAwake: true });
    expect(storage.stored).toEqual({
      volumes: { rain: 0.7 },
      language: "ko",
      timerAlerts: { ...DEFAULT_TIMER_ALERTS, keepAwake: true },
    });
  });

  it("leave a record that is not an object to the player, and keep a change made while reading", async () => {
    const storage = new MemorySettings(["not", "a", "record"]);
    storage.hold();
    const alerts = new TimerAlerts(storage, { error: () => undefined });
    const loading = alerts.load();
    const writing = alerts.update({ notifications: false });
    storage.release();
    await Promise.all([loading, writing]);
    expect(storage.writes).toEqual([]);
    expect(alerts.getState().notifications).toBe(false);
  });
});
