/** A named mix the user saved. */
export interface MixPreset {
  readonly id: string;
  /** Trimmed, never empty, not unique. */
  readonly name: string;
  /** In the order the sounds were switched on; may hold ids no sound has. */
  readonly activeSounds: readonly string[];
  /** The volumes of exactly the sounds in `activeSounds`. */
  readonly volumes: Readonly<Record<string, number>>;
  readonly createdAt: number;
  /** Set by the first load or content update. */
  readonly lastUsedAt?: number;
  /**
   * The names of own sounds it held that were removed since: they were taken out of it, and
   * the preset list says so until its content is saved again.
   */
  readonly removedSounds?: readonly string[];
}

const DEFAULT_NAME = /^preset-(\d+)$/;

/** `preset-` and one more than the largest such number among the names; preset-1 with none. */
export function defaultPresetName(presets: readonly Pick<MixPreset, "name">[]): string {
  let largest = 0;
  for (const { name } of presets) {
    const digits = DEFAULT_NAME.exec(name)?.[1];
    if (digits) largest = Math.max(largest, Number.parseInt(digits, 10));
  }
  return `preset-${largest + 1}`;
}

export function recencyOf(preset: MixPreset): number {
  return preset.lastUsedAt ?? preset.createdAt;
}

/** The preset used or saved last; on equal recency the earlier one in the list. */
export function mostRecentPreset(presets: readonly MixPreset[]): MixPreset | undefined {
  let best: MixPreset | undefined;
  for (const preset of presets) {
    if (!best || recencyOf(preset) > recencyOf(best)) best = preset;
  }
  return best;
}

/** The volumes of `ids` taken from `volumes`; ids without a volume are left out. */
export function volumesOf(
  ids: readonly string[],
  volumes: Readonly<Record<string, number>>,
): Record<string, number> {
  const picked: Record<string, number> = {};
  for (const id of ids) {
    const volume = volumes[id];
    if (volume !== undefined) picked[id] = volume;
  }
  return picked;
}

/** Whether the current mix differs from what `preset` stores; false without a preset. */
export function isPresetModified(
  preset: MixPreset | undefined,
  activeSounds: readonly string[],
  volumes: Readonly<Record<string, number>>,
): boolean {
  if (!preset) return false;
  const saved = new Set(preset.activeSounds);
  const current = new Set(activeSounds);
  if (saved.size !== current.size || [...current].some((id) => !saved.has(id))) return true;
  // A sound the mix has no volume for (one the catalogue lacks) cannot differ.
  return activeSounds.some((id) => volumes[id] !== undefined && volumes[id] !== preset.volumes[id]);
}

/** The preset named `name`: the first of that exact name, else the first whatever its case. */
export function presetNamed(presets: readonly MixPreset[], name: string): MixPreset | undefined {
  const wanted = name.trim();
  const lower = wanted.toLowerCase();
  return (
    presets.find((preset) => preset.name === wanted) ??
    presets.find((preset) => preset.name.toLowerCase() === lower)
  );
}

const sameSounds = (a: readonly string[], b: readonly string[]) =>
  a.length === b.length && a.every((id) => b.includes(id));

/**
 * The preset that is playing: `preferredId` when it holds exactly the selected sounds, else
 * the first that does; undefined with nothing selected or no such preset.
 */
export function presetOfSelection(
  presets: readonly MixPreset[],
  activeSounds: readonly string[],
  preferredId: string | null,
): MixPreset | undefined {
  if (activeSounds.length === 0) return undefined;
  const preferred = presets.find((preset) => preset.id === preferredId);
  if (preferred && sameSounds(preferred.activeSounds, activeSounds)) return preferred;
  return presets.find((preset) => sameSounds(preset.activeSounds, activeSounds));
}

/**
 * The preset `step` places after `current` in the list, going round at its ends; from no
 * preset, the first for a step forward and the last for a step back.
 */
export function presetAfter(
  presets: readonly MixPreset[],
  current: MixPreset | undefined,
  step: 1 | -1,
): MixPreset | undefined {
  if (presets.length === 0) return undefined;
  const at = current ? presets.indexOf(current) : -1;
  if (at < 0) return presets[step === 1 ? 0 : presets.length - 1];
  return presets[(at + step + presets.length) % presets.length];
}
