import { describe, expect, it } from "vitest";
import i18n from "../../i18n";
import {
  dayKey,
  formatCellHours,
  formatClockTime,
  formatDayLabel,
  formatLongDuration,
  formatShortDuration,
  formatTotalHours,
} from "./historyFormats";

const en = i18n.getFixedT("en");
const ko = i18n.getFixedT("ko");

describe("durations", () => {
  it.each([
    [3725, "1h 2m 5s", "1시간 2분 5초"],
    [3600, "1h 0m 0s", "1시간 0분 0초"],
    [65, "1m 5s", "1분 5초"],
    [60, "1m 0s", "1분 0초"],
    [59.9, "59s", "59초"],
    [0, "0s", "0초"],
    [-5, "0s", "0초"],
    [90061, "25h 1m 1s", "25시간 1분 1초"],
  ])("%s s read %s long (Korean %s)", (seconds, english, korean) => {
    expect(formatLongDuration(seconds, en)).toBe(english);
    expect(formatLongDuration(seconds, ko)).toBe(korean);
  });

  it.each([
    [1500, "25:00"],
    [65, "01:05"],
    [0, "00:00"],
    [3725, "62:05"],
    [6000 * 60, "6000:00"],
    [9.7, "00:09"],
  ])("%s s read %s short", (seconds, text) => {
    expect(formatShortDuration(seconds)).toBe(text);
  });
});

describe("hours", () => {
  it.each([
    [0, "", "-"],
    [300, "", "<0.1h"],
    [359, "", "<0.1h"],
    [360, "0.1", "0.1h"],
    [2880, "0.8", "0.8h"],
    [5400, "1.5", "1.5h"],
    [36000, "10.0", "10.0h"],
  ])("%s s: cell %j, total %j", (seconds, cell, total) => {
    expect(formatCellHours(seconds)).toBe(cell);
    expect(formatTotalHours(seconds)).toBe(total);
  });
});

describe("dates and times", () => {
  const now = new Date(2024, 0, 10, 15, 30).getTime(); // Wednesday

  it("writes the local date with padded month and day", () => {
    expect(dayKey(new Date(2024, 0, 5, 23, 59, 59))).toBe("2024-01-05");
    expect(dayKey(new Date(2024, 11, 31, 0, 0))).toBe("2024-12-31");
  });

  it.each([
    ["2024-01-10", "en", "Today"],
    ["2024-01-09", "en", "Yesterday"],
    ["2024-01-08", "en", "Mon, Jan 8"],
    ["2023-12-31", "en", "Sun, Dec 31"],
    ["2024-01-10", "ko", "오늘"],
    ["2024-01-09", "ko", "어제"],
    ["2024-01-08", "ko", "1월 8일 (월)"],
  ])("labels %s in %s as %s", (key, language, label) => {
    expect(formatDayLabel(key, now, language, i18n.getFixedT(language))).toBe(label);
  });

  it("finds yesterday across a month boundary", () => {
    const firstOfMarch = new Date(2024, 2, 1, 0, 5).getTime();
    expect(formatDayLabel("2024-02-29", firstOfMarch, "en", en)).toBe("Yesterday");
  });

  // Korean puts the day period first; its word depends on the ICU data of the runtime.
  it.each([
    ["en", new Date(2024, 0, 10, 9, 5), /^09:05 AM$/],
    ["en-GB", new Date(2024, 0, 10, 21, 40), /^09:40 PM$/],
    ["ko", new Date(2024, 0, 10, 9, 5), /^\S+ 09:05$/],
    ["ko-KR", new Date(2024, 0, 10, 21, 40), /^\S+ 09:40$/],
  ])("writes clock times in %s", (language, time, text) => {
    expect(formatClockTime(time.getTime(), language)).toMatch(text);
  });
});
