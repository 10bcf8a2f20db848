import type { TFunction } from "i18next";

const SECONDS_PER_HOUR = 3600;
// Under this an hour figure would read 0.0.
const SMALLEST_SHOWN_SECONDS = 0.1 * SECONDS_PER_HOUR;

const pad2 = (value: number) => String(value).padStart(2, "0");

const wholeSeconds = (seconds: number) => Math.max(0, Math.floor(seconds));

/** The local calendar date of `time` as 2024-01-05. */
export function dayKey(time: number | Date): string {
  const date = new Date(time);
  return `${date.getFullYear()}-${pad2(date.getMonth() + 1)}-${pad2(date.getDate())}`;
}

/** The locale dates and clock times are written in. */
export function displayLocale(language: string): "ko-KR" | "en-US" {
  return language.startsWith("ko") ? "ko-KR" : "en-US";
}

/** 3725 s as 1h 2m 5s, in the units of the interface language. */
export function formatLongDuration(seconds: number, t: TFunction): string {
  const total = wholeSeconds(seconds);
  const hours = Math.floor(total / SECONDS_PER_HOUR);
  const minutes = Math.floor((total % SECONDS_PER_HOUR) / 60);
  const rest = total % 60;
  const h = `${hours}${t("focusHistory.time.hours")}`;
  const m = `${minutes}${t("focusHistory.time.minutes")}`;
  const s = `${rest}${t("focusHistory.time.seconds")}`;
  if (hours > 0) return `${h} ${m} ${s}`;
  if (minutes > 0) return `${m} ${s}`;
  return s;
}

/** A session's length as minutes and seconds: 25:00, 62:05. */
export function formatShortDuration(seconds: number): string {
  const total = wholeSeconds(seconds);
  return `${pad2(Math.floor(total / 60))}:${pad2(total % 60)}`;
}

const hoursText = (seconds: number) => (seconds / SECONDS_PER_HOUR).toFixed(1);

/** An hour cell of the week chart: the hours alone, nothing when they would round to 0. */
export function formatCellHours(seconds: number): string {
  return seconds < SMALLEST_SHOWN_SECONDS ? "" : hoursText(seconds);
}

/** A total or tooltip figure: "-" for nothing, "<0.1h" for a little, else 1.5h. */
export function formatTotalHours(seconds: number): string {
  if (seconds <= 0) return "-";
  if (seconds < SMALLEST_SHOWN_SECONDS) return "<0.1h";
  return `${hoursText(seconds)}h`;
}

// Making a formatter costs far more than using one; a long history uses the same few.
const formatters = new Map<string, Intl.DateTimeFormat>();

const OPTIONS: Record<"clock" | "day" | "dates", Intl.DateTimeFormatOptions> = {
  clock: { hour: "2-digit", minute: "2-digit" },
  day: { weekday: "short", month: "short", day: "numeric" },
  dates: { year: "numeric", month: "short", day: "numeric" },
};

function formatter(kind: keyof typeof OPTIONS, language: string): Intl.DateTimeFormat {
  const locale = displayLocale(language);
  const key = `${kind} ${locale}`;
  let found = formatters.get(key);
  if (!found) {
    found = new Intl.DateTimeFormat(locale, OPTIONS[kind]);
    formatters.set(key, found);
  }
  return found;
}

/** Hour and minute of `time`, two digits each, in the interface language's locale. */
export function formatClockTime(time: number, language: string): string {
  return formatter("clock", language).format(time);
}

/** Today, Yesterday, or the date with short weekday and month: Mon, Jan 1. */
export function formatDayLabel(key: string, now: number, language: string, t: TFunction): string {
  const today = new Date(now);
  if (key === dayKey(today)) return t("focusHistory.date.today");
  const yesterday = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 1);
  if (key === dayKey(yesterday)) return t("focusHistory.date.yesterday");
  // A date-time without an offset is read as local time.
  return formatter("day", language).format(new Date(`${key}T00:00:00`));
}

/** The first and last day of a week: Jan 7 – 13, 2024, or 2024년 1월 7일~13일. */
export function formatWeekDates(start: number, language: string): string {
  const last = new Date(start);
  last.setDate(last.getDate() + 6);
  return formatter("dates", language).formatRange(start, last);
}
