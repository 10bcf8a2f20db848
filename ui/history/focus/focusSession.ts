import type { TimerSessionRecord } from "../../timer";
import { isObject, isOptionalText, isSeconds, isTextList, isTime } from "../shared/storedFields";

/** A finished timer run as the history keeps it: the timer's record and the id it was given. */
export interface FocusSession extends TimerSessionRecord {
  readonly id: string;
}

/**
 * A stored element as a session the view can draw, or null when a field is missing or of the
 * wrong kind. Elements that fail stay in the stored list untouched; they are only not shown.
 */
export function readFocusSession(value: unknown): FocusSession | null {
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
  return value as unknown as FocusSession;
}

/** The record as it is stored: its fields in their fixed order, optional ones only when set. */
export function storedFocusSession(record: TimerSessionRecord, id: string): FocusSession {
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
