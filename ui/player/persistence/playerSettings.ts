import { trackEvent, type TrackEvent } from "../../analytics";
import type { AppSettingsStorage } from "../../appSettings";
import {
  markMilestone,
  type SoundEngine,
  type SoundEngineState,
  type TriggerSource,
} from "../engine/soundEngine";
import { soundList as pageSoundList, type SoundList } from "../ownSounds/soundList";
import { mostRecentPreset, volumesOf, type MixPreset } from "../presets";
import {
  readPlayerFields,
  withPlayerFields,
  type PlayerFields,
  type SelectedMix,
} from "./playerFields";

export interface PlayerSettingsOptions {
  storage: AppSettingsStorage;
  now?: () => number;
  newId?: () => string;
  log?: Pick<Console, "error">;
  track?: TrackEvent;
  /** Own sounds that leave it leave the mix and the presets; the page's list by default. */
  soundList?: SoundList;
}

export interface PlayerSettingsState {
  /** Oldest first. */
  readonly presets: readonly MixPreset[];
  /** The stored record has been read (or failed to be); writing is allowed from then on. */
  readonly restored: boolean;
  /** The last selection that was not empty, with its volumes; kept when everything goes off. */
  readonly lastMix: SelectedMix | null;
}

type MixFields = Pick<SoundEngineState, "activeSounds" | "volumes" | "isMuted" | "masterVolume">;

const without = (
  volumes: Readonly<Record<string, number>>,
  gone: (id: string) => boolean,
): Record<string, number> =>
  Object.fromEntries(Object.entries(volumes).filter(([id]) => !gone(id)));

const sameMix = (a: MixFields, b: MixFields) =>
  a.activeSounds === b.activeSounds &&
  a.volumes === b.volumes &&
  a.isMuted === b.isMuted &&
  a.masterVolume === b.masterVolume;

/**
 * The player's part of the app settings record: restores the mix into the engine once,
 * keeps the presets, and writes the record after every change of the mix or the presets.
 * Each write reads the stored record first and replaces only the player's fields, so the
 * fields other writers own are never put back stale. Writes run one at a time; changes
 * made while one runs are written together by the next. An own sound that is no longer in
 * the list of sounds leaves the mix, the last mix and the presets, which note its name.
 */
export class PlayerSettings {
  private readonly storage: AppSettingsStorage;
  private readonly now: () => number;
  private readonly newId: () => string;
  private readonly log: Pick<Console, "error">;
  private readonly track: TrackEvent;
  private readonly soundList: SoundList;

  private language = "en";
  private state: PlayerSettingsState = { presets: [], restored: false, lastMix: null };
  private readonly listeners = new Set<() => void>();
  private started = false;
  private disposed = false;
  private writing = false;
  private changed = false;
  // Set when the record could not be read at start: then a write may replace it, since there
  // is nothing readable left to keep and the record would otherwise never be saved again.
  private replaceUnreadable = false;
  private writtenMix: MixFields;
  private stopFollowingEngine: (() => void) | null = null;
  private stopFollowingSounds: (() => void) | null = null;

  constructor(
    private readonly engine: SoundEngine,
    options: PlayerSettingsOptions,
  ) {
    this.storage = options.storage;
    this.now = options.now ?? Date.now;
    this.newId = options.newId ?? (() => crypto.randomUUID());
    this.log = options.log ?? console;
    this.track = options.track ?? trackEvent;
    this.soundList = options.soundList ?? pageSoundList;
    this.writtenMix = engine.getState();
  }

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  readonly getState = (): PlayerSettingsState => this.state;

  /** Reads the record once and restores the mix and the presets from it. */
  start(): Promise<void> {
    if (this.started) return Promise.resolve();
    this.started = true;
    markMilestone("settings requested");
    return this.storage.read().then(
      (record) => {
        if (this.disposed) return;
        markMilestone("settings read");
        const fields = readPlayerFields(record, this.newId);
        this.language = fields.language;
        this.engine.restore(fields);
        this.finishRestore(fields.mixPresets, fields.lastMix);
      },
      (error: unknown) => {
        if (this.disposed) return;
        this.log.error("Failed to load app settings:", error);
        this.replaceUnreadable = true;
        this.finishRestore([], null);
      },
    );
  }

  dispose(): void {
    this.disposed = true;
    this.stopFollowingEngine?.();
    this.stopFollowingEngine = null;
    this.stopFollowingSounds?.();
    this.stopFollowingSounds = null;
  }

  /** Saves the current selection under `name` (trimmed); null when there is nothing to save. */
  readonly savePreset = (name: string): MixPreset | null => {
    const trimmed = name.trim();
    const { activeSounds, volumes } = this.engine.getState();
    if (trimmed === "" || activeSounds.length === 0) return null;
    const preset: MixPreset = {
      id: this.newId(),
      name: trimmed,
      activeSounds: [...activeSounds],
      volumes: volumesOf(activeSounds, volumes),
      createdAt: this.now(),
    };
    this.setPresets([...this.state.presets, preset]);
    this.track("preset_saved", { preset_id: preset.id, sounds_count: activeSounds.length });
    return preset;
  };

  /** Puts the current selection and its volumes into the preset `id`. */
  readonly updatePresetContent = (id: string): void => {
    const { activeSounds, volumes } = this.engine.getState();
    if (
      !this.replacePreset(id, () => ({
        activeSounds: [...activeSounds],
        volumes: volumesOf(activeSounds, volumes),
        lastUsedAt: this.now(),
        removedSounds: undefined,
      }))
    )
      return;
    this.track("preset_updated", { preset_id: id, sounds_count: activeSounds.length });
  };

  readonly deletePreset = (id: string): void => {
    const presets = this.state.presets.filter((preset) => preset.id !== id);
    if (presets.length === this.state.presets.length) return;
    this.setPresets(presets);
    this.track("preset_deleted", { preset_id: id });
  };

  /** Plays the preset `id`; an id that no longer exists does nothing. */
  readonly loadPreset = (id: string, source: TriggerSource = "preset"): void => {
    const preset = this.state.presets.find((p) => p.id === id);
    if (!preset) return;
    this.engine.applyPreset(preset.activeSounds, preset.volumes, source);
    this.replacePreset(id, () => ({ lastUsedAt: this.now() }));
    this.track("preset_loaded", { preset_id: id, sounds_count: preset.activeSounds.length });
  };

  /** Runs `fn` once the stored record has been read: at once when it has been. */
  readonly whenRestored = (fn: () => void): void => {
    if (this.state.restored) {
      fn();
      return;
    }
    const listener = () => {
      if (!this.state.restored) return;
      this.listeners.delete(listener);
      fn();
    };
    this.listeners.add(listener);
  };

  /** Plays the most recent preset without counting it as used; its id, or null with none. */
  readonly applyMostRecentPreset = (): string | null => {
    const preset = this.mostRecentPlayable();
    if (!preset) return null;
    this.engine.applyPreset(preset.activeSounds, preset.volumes, "preset");
    return preset.id;
  };

  /**
   * What Play starts when nothing is selected: the last selection, else the preset used last;
   * null when there has been neither.
   */
  readonly mixToResume = (): SelectedMix | null => {
    if (this.state.lastMix) return this.state.lastMix;
    const preset = this.mostRecentPlayable();
    return preset ? { activeSounds: preset.activeSounds, volumes: preset.volumes } : null;
  };

  // A preset whose sounds were all removed has nothing to play.
  private mostRecentPlayable(): MixPreset | undefined {
    return mostRecentPreset(this.state.presets.filter((preset) => preset.activeSounds.length > 0));
  }

  private finishRestore(presets: readonly MixPreset[], lastMix: SelectedMix | null): void {
    this.writtenMix = this.engine.getState();
    this.stopFollowingEngine = this.engine.subscribe(this.followEngine);
    this.publish({ presets, restored: true, lastMix: this.selectedMix() ?? lastMix });
    this.stopFollowingSounds = this.soundList.subscribe(this.dropGoneSounds);
    this.dropGoneSounds();
  }

  private readonly dropGoneSounds = () => {
    const list = this.soundList;
    if (!list.getState().known) return;
    const gone = list.isGone;
    const { activeSounds, volumes } = this.engine.getState();
    const goneFromMix = [...new Set([...activeSounds, ...Object.keys(volumes)])].filter(gone);
    if (goneFromMix.length > 0) this.engine.dropSounds(goneFromMix);

    let changed = false;
    const presets = this.state.presets.map((preset) => {
      const ids = [...new Set([...preset.activeSounds, ...Object.keys(preset.volumes)])];
      const dropped = ids.filter(gone);
      if (dropped.length === 0) return preset;
      changed = true;
      const named = dropped
        .filter((id) => preset.activeSounds.includes(id))
        .map((id) => list.nameOf(id) ?? id);
      const removedSounds = [...new Set([...(preset.removedSounds ?? []), ...named])];
      return {
        ...preset,
        activeSounds: preset.activeSounds.filter((id) => !gone(id)),
        volumes: without(preset.volumes, gone),
        ...(removedSounds.length > 0 && { removedSounds }),
      };
    });
    let lastMix = this.state.lastMix;
    if (lastMix && lastMix.activeSounds.some(gone)) {
      changed = true;
      const ids = lastMix.activeSounds.filter((id) => !gone(id));
      lastMix =
        ids.length > 0 ? { activeSounds: ids, volumes: volumesOf(ids, lastMix.volumes) } : null;
    }
    if (!changed) return;
    this.publish({ ...this.state, presets, lastMix });
    this.persist();
  };

  /** The engine's selection with its volumes; null while nothing is selected. */
  private selectedMix(): SelectedMix | null {
    const { activeSounds, volumes } = this.engine.getState();
    if (activeSounds.length === 0) return null;
    return { activeSounds, volumes: volumesOf(activeSounds, volumes) };
  }

  private readonly followEngine = () => {
    const mix = this.engine.getState();
    if (sameMix(mix, this.writtenMix)) return;
    const selectionChanged =
      mix.activeSounds !== this.writtenMix.activeSounds || mix.volumes !== this.writtenMix.volumes;
    this.writtenMix = mix;
    const lastMix = selectionChanged ? this.selectedMix() : null;
    if (lastMix) this.publish({ ...this.state, lastMix });
    this.persist();
  };

  private replacePreset(id: string, change: () => Partial<MixPreset>): boolean {
    const index = this.state.presets.findIndex((preset) => preset.id === id);
    const preset = this.state.presets[index];
    if (!preset) return false;
    const presets = [...this.state.presets];
    presets[index] = { ...preset, ...change() };
    this.setPresets(presets);
    return true;
  }

  private setPresets(presets: readonly MixPreset[]): void {
    this.publish({ ...this.state, presets });
    this.persist();
  }

  private publish(state: PlayerSettingsState): void {
    this.state = state;
    for (const listener of [...this.listeners]) listener();
  }

  private fields(): PlayerFields {
    const { activeSounds, volumes, isMuted, masterVolume } = this.engine.getState();
    return {
      activeSounds,
      volumes,
      isMuted,
      masterVolume,
      language: this.language,
      mixPresets: this.state.presets,
      lastMix: this.state.lastMix,
    };
  }

  private persist(): void {
    if (!this.state.restored) return;
    this.changed = true;
    if (!this.writing) void this.writeChanges();
  }

  /** The stored record; null for one that was unreadable since the start and still is. */
  private async readBeforeWrite(): Promise<unknown> {
    try {
      const stored = await this.storage.read();
      this.replaceUnreadable = false;
      return stored;
    } catch (error) {
      if (this.replaceUnreadable) return null;
      throw error;
    }
  }

  private async writeChanges(): Promise<void> {
    this.writing = true;
    while (this.changed) {
      this.changed = false;
      try {
        const stored = await this.readBeforeWrite();
        await this.storage.write(withPlayerFields(stored, this.fields()));
        this.replaceUnreadable = false;
      } catch (error) {
        this.log.error("Failed to save app settings:", error);
      }
    }
    this.writing = false;
  }
}
