import { defaultVolumes } from "../catalog";
import { findSound, isOwnSoundId } from "../ownSounds/soundList";
import { isRecord, type SettingsRecord } from "../../appSettings";
import { defaultPresetName, volumesOf, type MixPreset } from "../presets";

/** A selection with the volumes of its sounds. */
export interface SelectedMix {
  readonly activeSounds: readonly string[];
  readonly volumes: Readonly<Record<string, number>>;
}

/** The fields of the app settings record that the player owns. */
export interface PlayerFields {
  readonly activeSounds: readonly string[];
  readonly volumes: Readonly<Record<string, number>>;
  readonly isMuted: boolean;
  /** The master volume over the mix and the lo-fi stream, 0 to 1. */
  readonly masterVolume: number;
  /** Written back as read; the interface language is kept elsewhere. */
  readonly language: string;
  readonly mixPresets: readonly MixPreset[];
  /** The last selection that was not empty, for Play once everything has been switched off. */
  readonly lastMix: SelectedMix | null;
}

const DEFAULT_LANGUAGE = "en";

const isVolume = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value) && value >= 0 && value <= 1;

const isTime = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value);

function soundIds(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  return [...new Set(value.filter((id): id is string => typeof id === "string" && id !== ""))];
}

/**
 * One volume per built-in sound: the stored one when usable, else the default; and the
 * stored volumes of own sounds, whose list may not have been read yet.
 */
function mixVolumes(value: unknown): Record<string, number> {
  const volumes = defaultVolumes();
  if (!isRecord(value)) return volumes;
  for (const id of Object.keys(volumes)) {
    if (isVolume(value[id])) volumes[id] = value[id];
  }
  for (const [id, volume] of Object.entries(value)) {
    if (isOwnSoundId(id) && isVolume(volume)) volumes[id] = volume;
  }
  return volumes;
}

function names(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  return value.filter((name): name is string => typeof name === "string" && name.trim() !== "");
}

/** The volumes of a preset's sounds; a sound without a usable one gets its default, if it has one. */
function presetVolumes(ids: readonly string[], value: unknown): Record<string, number> {
  const stored = isRecord(value) ? value : {};
  const volumes: Record<string, number> = {};
  for (const id of ids) {
    const volume = stored[id];
    const fallback = findSound(id)?.defaultVolume;
    if (isVolume(volume)) volumes[id] = volume;
    else if (fallback !== undefined) volumes[id] = fallback;
  }
  return volumes;
}

type ParsedPreset = Omit<MixPreset, "name"> & { name: string | null };

function parsePreset(value: unknown, newId: () => string): ParsedPreset | null {
  if (!isRecord(value)) return null;
  const activeSounds = soundIds(value.activeSounds);
  const name = typeof value.name === "string" ? value.name.trim() : "";
  return {
    id: typeof value.id === "string" && value.id !== "" ? value.id : newId(),
    name: name === "" ? null : name,
    activeSounds,
    volumes: presetVolumes(activeSounds, value.volumes),
    createdAt: isTime(value.createdAt) ? value.createdAt : 0,
    ...(isTime(value.lastUsedAt) ? { lastUsedAt: value.lastUsedAt } : {}),
    ...(names(value.removedSounds).length > 0 ? { removedSounds: names(value.removedSounds) } : {}),
  };
}

/** Stored presets in their order; entries that are not objects are dropped, blank names replaced. */
function parsePresets(value: unknown, newId: () => string): MixPreset[] {
  if (!Array.isArray(value)) return [];
  const parsed = value
    .map((entry) => parsePreset(entry, newId))
    .filter((entry): entry is ParsedPreset => entry !== null);
  const presets: MixPreset[] = parsed.filter((p): p is MixPreset => p.name !== null);
  return parsed.map((preset) => {
    if (preset.name !== null) return preset as MixPreset;
    const named = { ...preset, name: defaultPresetName(presets) };
    presets.push(named);
    return named;
  });
}

function parseLastMix(value: unknown): SelectedMix | null {
  if (!isRecord(value)) return null;
  const ids = soundIds(value.activeSounds);
  return ids.length > 0 ? { activeSounds: ids, volumes: presetVolumes(ids, value.volumes) } : null;
}

/**
 * The player's fields of a stored record, whatever was stored: every field that is missing
 * or unusable gets its default, everything usable is kept.
 */
export function readPlayerFields(
  record: unknown,
  newId: () => string = () => crypto.randomUUID(),
): PlayerFields {
  const stored = isRecord(record) ? record : {};
  const activeSounds = soundIds(stored.activeSounds);
  const volumes = mixVolumes(stored.volumes);
  return {
    activeSounds,
    volumes,
    isMuted: stored.isMuted === true,
    masterVolume: isVolume(stored.masterVolume) ? stored.masterVolume : 1,
    language:
      typeof stored.language === "string" && stored.language !== ""
        ? stored.language
        : DEFAULT_LANGUAGE,
    mixPresets: parsePresets(stored.mixPresets, newId),
    // A record without a last mix but with a selection had that selection last.
    lastMix:
      parseLastMix(stored.lastMix) ??
      (activeSounds.length > 0
        ? { activeSounds, volumes: volumesOf(activeSounds, volumes) }
        : null),
  };
}

/** The stored record with the player's fields replaced and every other field kept. */
export function withPlayerFields(record: unknown, fields: PlayerFields): SettingsRecord {
  return {
    ...(isRecord(record) ? record : {}),
    activeSounds: fields.activeSounds,
    volumes: fields.volumes,
    isMuted: fields.isMuted,
    masterVolume: fields.masterVolume,
    language: fields.language,
    mixPresets: fields.mixPresets,
    lastMix: fields.lastMix,
  };
}
