import { describe, expect, it } from "vitest";
import {
  DISMISSAL_KEY,
  isDismissed,
  recordDismissal,
  utcDay,
  type DismissalStorage,
} from "./dismissal";

function memoryStorage(initial: string | null = null) {
  const values = new Map<string, string>();
  if (initial !== null) values.set(DISMISSAL_KEY, initial);
  return {
    values,
    getItem: (key: string) => values.get(key) ?? null,
    setItem: (key: string, value: string) => void values.set(key, value),
  };
}

const failing: DismissalStorage = {
  getItem: () => {
    throw new Error("storage disabled");
  },
  setItem: () => {
    throw new Error("quota exceeded");
  },
};

describe("utcDay", () => {
  it.each([
    ["2025-03-14T12:00:00Z", "2025-03-14"],
    // Local evening west of Greenwich is already the next day in UTC, and the reverse east.
    ["2025-03-14T21:30:00-05:00", "2025-03-15"],
    ["2025-03-15T08:30:00+09:00", "2025-03-14"],
    ["2024-12-31T23:59:59.999Z", "2024-12-31"],
    ["2025-01-01T00:00:00Z", "2025-01-01"],
  ])("%s falls on %s", (time, day) => {
    expect(utcDay(new Date(time))).toBe(day);
  });
});

describe("isDismissed", () => {
  const record = JSON.stringify({ date: "2025-03-14", ver: "2.0.0" });

  it.each([
    ["the same UTC day and version", record, "2.0.0", "2025-03-14T23:59:59Z", true],
    ["the next UTC day", record, "2.0.0", "2025-03-15T00:00:00Z", false],
    [
      "a local evening that is the next UTC day",
      record,
      "2.0.0",
      "2025-03-14T20:00:00-05:00",
      false,
    ],
    ["another version", record, "2.0.1", "2025-03-14T10:00:00Z", false],
    ["the version text as given, not normalised", record, "v2.0.0", "2025-03-14T10:00:00Z", false],
    ["no record", null, "2.0.0", "2025-03-14T10:00:00Z", false],
    ["a record that is not JSON", "{date:", "2.0.0", "2025-03-14T10:00:00Z", false],
    ["a record that is not an object", '"2025-03-14"', "2.0.0", "2025-03-14T10:00:00Z", false],
    ["a record without a version", '{"date":"2025-03-14"}', "2.0.0", "2025-03-14T10:00:00Z", false],
  ])("%s: %j", (_case, stored, version, now, dismissed) => {
    expect(isDismissed(memoryStorage(stored), version, new Date(now))).toBe(dismissed);
  });

  it("counts an unreadable storage as not dismissed", () => {
    expect(isDismissed(failing, "2.0.0", new Date("2025-03-14T10:00:00Z"))).toBe(false);
  });
});

describe("recordDismissal", () => {
  it("overwrites the last record with the UTC day and the version, date first", () => {
    const storage = memoryStorage(JSON.stringify({ date: "2025-01-01", ver: "1.9.0" }));
    recordDismissal(storage, "2.0.0", new Date("2025-03-14T21:30:00-05:00"));
    expect(storage.values.get(DISMISSAL_KEY)).toBe('{"date":"2025-03-15","ver":"2.0.0"}');
    expect(storage.values.size).toBe(1);
  });

  it("ignores a storage that refuses the write", () => {
    expect(() => recordDismissal(failing, "2.0.0", new Date())).not.toThrow();
  });
});
