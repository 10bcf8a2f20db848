import { dayKey } from "../shared/historyFormats";
import {
  firstOfEachId,
  isObject,
  isOptionalText,
  isSeconds,
  isTextList,
  isTime,
  storedId,
  type Fields,
} from "../shared/storedFields";

export type ListeningMode = "noise" | "lofi";
export type EndReason = "stop" | "pause" | "page_close";
export type ListeningEventType = "start" | "pause" | "resume" | "stop";

export interface ListeningEvent {
  readonly type: ListeningEventType;
  readonly timestamp: number;
}

/** One closed stretch of listening, as it is stored. */
export interface ListeningSession {
  readonly id: string;
  readonly startedAt: number;
  readonly endedAt: number;
  /** Seconds actually heard: the unpaused stretches, each in whole seconds. */
  readonly durationSeconds: number;
  readonly audioMode: ListeningMode;
  readonly activeSounds: readonly string[];
  readonly lofiTrack?: string;
  readonly events: readonly ListeningEvent[];
  readonly endReason: EndReason;
}

/** The sessions that started on one local date. */
export interface ListeningDayRecord {
  readonly date: string;
  readonly totalSeconds: number;
  /** In the order in which they ended. */
  readonly sessions: readonly ListeningSession[];
}

/** The stored history: day records in the order their days were first written. */
export type ListeningHistory = readonly unknown[];

const EVENT_TYPES: readonly unknown[] = ["start", "pause", "resume", "stop"];
const END_REASONS: readonly unknown[] = ["stop", "pause", "page_close"];

const isEvent = (value: unknown): value is ListeningEvent =>
  isObject(value) && EVENT_TYPES.includes(value.type) && isTime(value.timestamp);

/** A stored element as a session the view can draw, or null when a field is wrong. */
export function readListeningSession(value: unknown): ListeningSession | null {
  if (!isObject(value)) return null;
  const { id, startedAt, endedAt, durationSeconds, audioMode, activeSounds } = value;
  const { lofiTrack, events, endReason } = value;
  if (typeof id !== "string" || id === "") return null;
  if (!isTime(startedAt) || !isTime(endedAt) || !isSeconds(durationSeconds)) return null;
  if (audioMode !== "noise" && audioMode !== "lofi") return null;
  if (!isTextList(activeSounds) || !isOptionalText(lofiTrack)) return null;
  if (!Array.isArray(events) || !events.every(isEvent)) return null;
  if (!END_REASONS.includes(endReason)) return null;
  return value as unknown as ListeningSession;
}

type StoredDay = Fields & { date: string; sessions: unknown[] };

// A record the history can file sessions into; any other element is kept but left alone.
const isStoredDay = (value: unknown): value is StoredDay =>
  isObject(value) && typeof value.date === "string" && Array.isArray(value.sessions);

const durationOf = (session: unknown) =>
  isObject(session) && isSeconds(session.durationSeconds) ? session.durationSeconds : 0;

const sumDurations = (sessions: readonly unknown[]) =>
  sessions.reduce<number>((sum, session) => sum + durationOf(session), 0);

const DAY_KEY = /^\d{4}-\d{2}-\d{2}$/;

/** A stored element as a day record the view can draw, holding only its readable sessions. */
export function readDayRecord(value: unknown): ListeningDayRecord | null {
  if (!isStoredDay(value) || !DAY_KEY.test(value.date)) return null;
  const sessions: ListeningSession[] = [];
  for (const stored of value.sessions) {
    const session = readListeningSession(stored);
    if (session) sessions.push(session);
  }
  const totalSeconds = isSeconds(value.totalSeconds)
    ? value.totalSeconds
    : sumDurations(value.sessions);
  return { date: value.date, totalSeconds, sessions };
}

/**
 * The history as read: inside each day a session whose id came earlier in that day is
 * dropped, and the day's total is the sum of what is left. Other elements stay as they were.
 */
export function normaliseHistory(history: ListeningHistory): ListeningHistory {
  return history.map((record) => {
    if (!isStoredDay(record)) return record;
    const sessions = firstOfEachId(record.sessions, new Set());
    return { ...record, totalSeconds: sumDurations(sessions), sessions };
  });
}

/**
 * The history with `session` filed under the day it started: appended to that day's record
 * (the history itself when the record holds its id already), or in a new record at the end.
 */
export function fileSession(
  history: ListeningHistory,
  session: ListeningSession,
): ListeningHistory {
  const date = dayKey(session.startedAt);
  const index = history.findIndex((record) => isStoredDay(record) && record.date === date);
  if (index < 0) {
    return [...history, { date, totalSeconds: session.durationSeconds, sessions: [session] }];
  }
  const record = history[index] as StoredDay;
  if (record.sessions.some((stored) => storedId(stored) === session.id)) return history;
  const total = isSeconds(record.totalSeconds) ? record.totalSeconds : 0;
  const filed = {
    ...record,
    totalSeconds: total + session.durationSeconds,
    sessions: [...record.sessions, session],
  };
  return history.map((stored, at) => (at === index ? filed : stored));
}

/**
 * The day record under `date` as a list placed by date finds it: the first element whose date
 * is `date`. Null when there is none or that element is no day record, which a day put in
 * its place would replace.
 */
export function dayRecordOf(history: ListeningHistory, date: string): unknown {
  const named = history.find((record) => isObject(record) && record.date === date);
  return named !== undefined && isStoredDay(named) ? named : null;
}

/** Every readable session of `history`, day by day. */
export function sessionsOf(history: ListeningHistory): ListeningSession[] {
  return history.flatMap((record) => readDayRecord(record)?.sessions ?? []);
}

/**
 * What of `history` sessionsOf leaves out: each element that is no day record the view can
 * draw, as it is, and of each other record the sessions that cannot be read, under its date.
 */
export function unreadableRest(history: ListeningHistory): ListeningHistory {
  return history.flatMap((record) => {
    if (!isStoredDay(record) || readDayRecord(record) === null) return [record];
    const rest = record.sessions.filter((session) => readListeningSession(session) === null);
    if (rest.length === 0) return [];
    return [{ ...record, totalSeconds: sumDurations(rest), sessions: rest }];
  });
}
