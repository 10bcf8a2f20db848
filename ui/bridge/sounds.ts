import { invoke } from "./core";

/** A sound the user added from a file of their own; the shell keeps a copy of the file. */
export interface OwnSound {
  /** `custom-` and 12 lower-case hex digits. */
  readonly id: string;
  readonly name: string;
  readonly gainDb: number;
  readonly durationSeconds: number;
  readonly addedAt: string;
}

export interface OwnSoundList {
  /** In the order they were added. */
  readonly sounds: readonly OwnSound[];
  /** The last name of every sound that was removed, by id. */
  readonly removed: Readonly<Record<string, string>>;
}

export type ImportFailureReason =
  | "too_big"
  | "too_long"
  | "no_audio"
  | "undecodable"
  | "missing"
  | "limit"
  | "unreadable_list"
  | "io";

export interface ImportFailure {
  readonly path: string;
  /** One of ImportFailureReason, or a reason this page does not know yet. */
  readonly reason: string;
  /** English, for logs. */
  readonly message: string;
}

export interface ImportReport {
  readonly added: readonly OwnSound[];
  /** Files whose content is one of the own sounds already. */
  readonly already: readonly OwnSound[];
  /** Files of a chosen folder that are not audio. */
  readonly skipped: number;
  readonly failed: readonly ImportFailure[];
  /** The chooser was closed without a choice. */
  readonly cancelled: boolean;
}

/** One file of an import decoding: `index` counts from 1 to `total`. */
export interface ImportProgress {
  readonly path: string;
  readonly index: number;
  readonly total: number;
  /** 0 to 1. */
  readonly fraction: number;
}

/** Carries the whole OwnSoundList after any add, rename or removal, from any window. */
export const SOUNDS_CHANGED_EVENT = "sounds-changed";
/** Carries an ImportProgress while a file decodes. */
export const SOUNDS_IMPORT_PROGRESS_EVENT = "sounds-import-progress";

const OWN_SOUND_ID = /^custom-[0-9a-f]{12}$/;

export const isOwnSoundId = (id: unknown): id is string =>
  typeof id === "string" && OWN_SOUND_ID.test(id);

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

const finite = (value: unknown): number =>
  typeof value === "number" && Number.isFinite(value) ? value : 0;

const text = (value: unknown): string => (typeof value === "string" ? value : "");

// What the shell sends is read field by field: an entry without a usable id or name is left
// out rather than shown half.
function ownSound(value: unknown): OwnSound | null {
  if (!isRecord(value) || !isOwnSoundId(value.id)) return null;
  const name = text(value.name).trim();
  if (name === "") return null;
  return {
    id: value.id,
    name,
    gainDb: finite(value.gainDb),
    durationSeconds: finite(value.durationSeconds),
    addedAt: text(value.addedAt),
  };
}

function ownSounds(value: unknown): OwnSound[] {
  if (!Array.isArray(value)) return [];
  const seen = new Set<string>();
  return value.flatMap((entry) => {
    const sound = ownSound(entry);
    if (!sound || seen.has(sound.id)) return [];
    seen.add(sound.id);
    return [sound];
  });
}

export function readOwnSoundList(value: unknown): OwnSoundList {
  const stored = isRecord(value) ? value : {};
  const removed: Record<string, string> = {};
  if (isRecord(stored.removed)) {
    for (const [id, name] of Object.entries(stored.removed)) {
      if (isOwnSoundId(id) && typeof name === "string" && name.trim() !== "") removed[id] = name;
    }
  }
  return { sounds: ownSounds(stored.sounds), removed };
}

export function readImportReport(value: unknown): ImportReport {
  const stored = isRecord(value) ? value : {};
  const failed = Array.isArray(stored.failed)
    ? stored.failed.filter(isRecord).map((entry) => ({
        path: text(entry.path),
        reason: text(entry.reason),
        message: text(entry.message),
      }))
    : [];
  const skipped = finite(stored.skipped);
  return {
    added: ownSounds(stored.added),
    already: ownSounds(stored.already),
    skipped: skipped > 0 ? Math.round(skipped) : 0,
    failed,
    cancelled: stored.cancelled === true,
  };
}

/** Null for a payload that is not a progress report. */
export function readImportProgress(value: unknown): ImportProgress | null {
  if (!isRecord(value)) return null;
  const { path, index, total, fraction } = value;
  if (typeof path !== "string" || typeof index !== "number" || typeof total !== "number") {
    return null;
  }
  if (!Number.isFinite(index) || !Number.isFinite(total) || total < 1) return null;
  return {
    path,
    index: Math.min(Math.max(1, Math.round(index)), Math.round(total)),
    total: Math.round(total),
    fraction: Math.min(1, Math.max(0, finite(fraction))),
  };
}

export async function listOwnSounds(): Promise<OwnSoundList> {
  return readOwnSoundList(await invoke("sounds|list", {}));
}

/** Opens the desktop's chooser for files or folders and imports what is chosen. */
export async function chooseOwnSounds(folders: boolean): Promise<ImportReport> {
  return readImportReport(await invoke("sounds|choose", { folders }));
}

export async function renameOwnSound(id: string, name: string): Promise<OwnSound> {
  const sound = ownSound(await invoke("sounds|rename", { id, name }));
  if (!sound) throw new Error(`Unexpected reply to sounds|rename for ${id}`);
  return sound;
}

/** Deletes the sound's copy; the answer holds the name it had. */
export async function removeOwnSound(id: string): Promise<{ id: string; name: string }> {
  const reply: unknown = await invoke("sounds|remove", { id });
  const name = isRecord(reply) ? text(reply.name) : "";
  return { id, name };
}
