/** A named mix the user saved. */
export interface MixPreset {
  readonly id: string;
  /** Trimmed, never empty, not unique. */
  readonly name: string;
  /** In the order the sounds were switched on; may hold ids the catalogue lacks. */
  readonly activeSounds: readonly string[];
  /** The volumes of exactly the sounds in `activeSounds`. */
  readonly volumes: Readonly<Record<string, number>>;
  readonly createdAt: number;
  /** Set by the first load or content update. */
  readonly lastUsedAt?: number;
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
