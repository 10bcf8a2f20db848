import type { TimerSession, TimerSessionRecord } from "../timer/timerSession";

// Longer than any run the timer or a listening stretch can make (over thirty years); beyond it
// a figure is noise.
const MAX_SECONDS = 1e9;
// The end of the year 9999: later dates have no four-digit year to write (nor earlier than 1970
// a place in a history of runs made by this app).
const MAX_TIME = 253_402_300_799_999;

export type Fields = Record<string, unknown>;

export const isObject = (value: unknown): value is Fields =>
  typeof value === "object" && value !== null && !Array.isArray(value);

export const isSeconds = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value) && value >= 0 && value <= MAX_SECONDS;

export const isTime = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value) && value >= 0 && value <= MAX_TIME;

export const isOptionalText = (value: unknown) => value === undefined || typeof value === "string";

export const isTextList = (value: unknown): value is string[] =>
  Array.isArray(value) && value.every((item) => typeof item === "string");

/**
 * A stored element as a session the view can draw, or null when a field is missing or of the
 * wrong kind. Elements that fail stay in the stored list untouched; they are only not shown.
 */
export function readStoredSession(value: unknown): TimerSession | null {
  if (!isObject(value)) return null;
  const { mode, targetSeconds, actualSeconds, completed, startedAt, endedAt } = value;
  const { activeSounds, preset, taskDescription, id } = value;
  if (mode !== "timer" && mode !== "stopwatch") return null;
  if (!isSeconds(targetSeconds) || !isSeconds(actualSeconds)) return null;
  if (typeof completed !== "boolean") return null;
  if (!isTime(startedAt) || !isTime(endedAt)) return null;
  if (!isTextList(activeSounds)) return null;
  if (!isOptionalText(preset) || !isOptionalText(taskDescription)) return null;
  if (typeof id !== "string" || id === "") return null;
  return value as unknown as TimerSession;
}

/** The record as it is stored: its fields in their fixed order, optional ones only when set. */
export function storedSession(record: TimerSessionRecord, id: string): TimerSession {
  return {
    mode: record.mode,
    targetSeconds: record.targetSeconds,
    actualSeconds: record.actualSeconds,
    completed: record.completed,
    startedAt: record.startedAt,
    endedAt: record.endedAt,
    activeSounds: [...record.activeSounds],
    ...(record.preset !== undefined && { preset: record.preset }),
    ...(record.taskDescription !== undefined && { taskDescription: record.taskDescription }),
    id,
  };
}

/** The id of a stored element, when it has one; elements without stay as they are. */
export function storedId(value: unknown): string | null {
  return isObject(value) && typeof value.id === "string" ? value.id : null;
}

/**
 * The elements of `list` whose id is neither in `seen` nor came earlier in the list; the ids
 * kept join `seen`. Elements without an id are all kept.
 */
export function firstOfEachId(list: readonly unknown[], seen: Set<string>): unknown[] {
  return list.filter((entry) => {
    const id = storedId(entry);
    if (id === null) return true;
    if (seen.has(id)) return false;
    seen.add(id);
    return true;
  });
}
