import { defaultVolumes } from "../catalog";
import { isOwnSoundId, soundList as pageSoundList, type SoundList } from "../ownSounds/soundList";
import type { AmbientOutput } from "./ambientOutput";
import { TaskLimiter } from "./taskLimiter";
import { WebAudioOutput, type WebAudioOutputOptions } from "./webAudioOutput";

export type { CreateDecoder, SetTimer } from "./webAudioOutput";

/** What caused an engine change; only the playback tracker reads it. */
export type TriggerSource =
  "ui" | "shortcut" | "remote" | "preset" | "restore" | "auto_next" | "screen_lock" | "sleep_timer";

export interface SoundEngineState {
  /** The selection, in the order the sounds were switched on; may hold ids no sound has. */
  readonly activeSounds: readonly string[];
  /** One volume from 0 to 1 per built-in sound, selected or not, and per own sound set. */
  readonly volumes: Readonly<Record<string, number>>;
  readonly isMuted: boolean;
  /** 0 to 1: the gain over every sound's own volume (the player's master volume). */
  readonly masterVolume: number;
  /** Some running loop is audible: volume above 0, not muted, and the output running. */
  readonly isPlaying: boolean;
  readonly lastTriggerSource: TriggerSource;
}

/** The part of the engine's state that the player stores and restores. */
export interface SavedMix {
  readonly activeSounds: readonly string[];
  readonly volumes: Readonly<Record<string, number>>;
  readonly isMuted: boolean;
  readonly masterVolume?: number;
}

export interface LoopFile {
  readonly id: string;
  readonly src: string;
}

export interface SoundEngineOptions extends WebAudioOutputOptions {
  /** What the loops play through; a Web Audio output made from the options above by default. */
  output?: AmbientOutput;
  /** The loops to visit, in order; those of the sound list unless a test narrows them. */
  sounds?: readonly LoopFile[];
  /** The built-in and own sounds; the page's list by default. */
  soundList?: SoundList;
  log?: Pick<Console, "error" | "warn">;
}

/**
 * How many files decode at once. A decode holds the file's samples and GStreamer's buffers
 * until it ends, so a selection of every loop would otherwise hold them all at the same time;
 * two let the loops of a mix decode side by side.
 */
export const DECODES_AT_ONCE = 2;

interface Slot {
  loaded?: boolean;
  pending?: Promise<boolean>;
  cancel?: AbortController;
  /** The gain last asked of the running loop. */
  target?: number;
}

interface Change {
  activeSounds?: readonly string[];
  volumes?: Record<string, number>;
  isMuted?: boolean;
  masterVolume?: number;
}

const clampVolume = (volume: number) => Math.min(1, Math.max(0, volume));

// Milestones on the page's clock (performance marks), read by the launch benchmark. The page
// keeps every mark, so only the first ones are set: plenty for a launch, bounded all day.
const MILESTONE_LIMIT = 200;
let milestonesSet = 0;

export const markMilestone = (what: string): void => {
  if (milestonesSet >= MILESTONE_LIMIT) return;
  milestonesSet += 1;
  performance.mark(`murmel:${what}`);
};

/**
 * Plays any subset of the ambient loops, each at its own volume, under one mute switch.
 * The selection is the truth; the running loops follow it whenever it or the mute switch
 * changes. State is readable through `getState` and `subscribe` (useSyncExternalStore).
 * `open` opens the output and starts what is selected, `close` releases everything it holds.
 * The output itself sleeps through silence: the engine only loads, starts, levels and stops.
 */
export class SoundEngine {
  private readonly output: AmbientOutput;
  private readonly fixedLoops: readonly LoopFile[] | undefined;
  private readonly list: SoundList;
  private readonly log: Pick<Console, "error" | "warn">;

  private activeSounds: readonly string[] = [];
  private volumes: Record<string, number> = defaultVolumes();
  private isMuted = false;
  private masterVolume = 1;
  private lastTriggerSource: TriggerSource = "restore";

  // One object per opening of the output: what a load or a command finds changed when it
  // ends tells it the output was closed (and maybe opened again) meanwhile.
  private session: object | null = null;
  private outputState: string = "closed";
  private readonly slots = new Map<string, Slot>();
  private readonly playing = new Set<string>();
  private readonly decodes = new TaskLimiter(DECODES_AT_ONCE);

  private snapshot: SoundEngineState;
  private readonly listeners = new Set<() => void>();

  constructor(options: SoundEngineOptions = {}) {
    this.output = options.output ?? new WebAudioOutput(options);
    this.fixedLoops = options.sounds;
    this.list = options.soundList ?? pageSoundList;
    this.log = options.log ?? console;
    this.snapshot = this.buildSnapshot();
    this.output.onStateChange(this.followOutputState);
    // An own sound selected before the list was read starts once it is; a removed one stops.
    if (!this.fixedLoops) this.list.subscribe(this.followSoundList);
  }

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  readonly getState = (): SoundEngineState => this.snapshot;

  /** The sounds that have a running loop right now, in the order of the list of sounds. */
  readonly playingSounds = (): string[] =>
    this.loops()
      .map((sound) => sound.id)
      .filter((id) => this.playing.has(id));

  readonly toggleSound = (id: string, source: TriggerSource = "ui"): void => {
    this.warnAboutUnknown([id]);
    const activeSounds = this.activeSounds.includes(id)
      ? this.activeSounds.filter((active) => active !== id)
      : [...this.activeSounds, id];
    this.update({ activeSounds }, source);
  };

  readonly handleVolumeChange = (
    id: string,
    volume: number,
    source: TriggerSource = "ui",
  ): void => {
    const volumes = this.mergeVolumes({ [id]: volume });
    if (volumes) this.update({ volumes }, source);
  };

  readonly toggleMute = (source: TriggerSource = "ui"): void => {
    this.update({ isMuted: !this.isMuted }, source);
  };

  /**
   * Pausing the ambient mix mutes it and resuming unmutes it: the loops keep running. Which
   * of the two follows what the player shows: a mix that is not heard yet (its loops still
   * loading) is resumed, never muted.
   */
  readonly togglePlayPause = (source: TriggerSource = "ui"): void => {
    if (this.isAudible()) this.pauseAll(source);
    else this.update({ isMuted: false }, source);
  };

  /** The gain over every sound's volume; a value that is no number leaves it as it is. */
  readonly setMasterVolume = (volume: number, source: TriggerSource = "ui"): void => {
    if (!Number.isFinite(volume)) return;
    this.update({ masterVolume: clampVolume(volume) }, source);
  };

  readonly stopAll = (source: TriggerSource = "ui"): void => {
    this.update({ activeSounds: [] }, source);
  };

  /** The output's master fade (the sleep timer's): the volumes stay as they are. */
  readonly fade = (to: number, seconds: number): void => {
    this.output.fade?.(to, seconds);
  };

  readonly pauseAll = (source: TriggerSource = "ui"): void => {
    this.update({ isMuted: true }, source);
  };

  /** The selection becomes exactly `ids`; the given volumes replace those of their sounds. */
  readonly applyPreset = (
    ids: readonly string[],
    volumes: Readonly<Record<string, number>>,
    source: TriggerSource = "preset",
  ): void => {
    const activeSounds = uniqueIds(ids);
    this.warnAboutUnknown(activeSounds);
    this.update({ activeSounds, volumes: this.mergeVolumes(volumes) ?? this.volumes }, source);
  };

  /** Takes `ids` out of the selection and forgets their volumes: sounds that are gone. */
  readonly dropSounds = (ids: readonly string[], source: TriggerSource = "ui"): void => {
    const dropped = new Set(ids);
    const activeSounds = this.activeSounds.filter((id) => !dropped.has(id));
    const kept = Object.entries(this.volumes).filter(([id]) => !dropped.has(id));
    const volumesChanged = kept.length !== Object.keys(this.volumes).length;
    if (activeSounds.length === this.activeSounds.length && !volumesChanged) return;
    this.update(
      {
        ...(activeSounds.length !== this.activeSounds.length && { activeSounds }),
        ...(volumesChanged && { volumes: Object.fromEntries(kept) }),
      },
      source,
    );
  };

  /** Takes over a stored mix in one step, so nothing sounds before the mute switch is set. */
  readonly restore = (saved: SavedMix): void => {
    const activeSounds = uniqueIds(saved.activeSounds);
    this.warnAboutUnknown(activeSounds);
    this.update(
      {
        activeSounds,
        volumes: this.mergeVolumes(saved.volumes) ?? this.volumes,
        isMuted: saved.isMuted === true,
        masterVolume:
          saved.masterVolume !== undefined && Number.isFinite(saved.masterVolume)
            ? clampVolume(saved.masterVolume)
            : 1,
      },
      "restore",
    );
  };

  /**
   * Loads the selected sounds without an output; settles once the first of them has loaded
   * (or failed to). The first sound switched on decodes alone, since decodes side by side slow
   * each other down and the first loop is the first sound heard; the others begin to decode
   * once it has loaded.
   */
  prepare(): Promise<void> {
    const loops = this.loops();
    const loads = this.activeSounds.flatMap((id) => loops.filter((sound) => sound.id === id));
    const [first, ...others] = loads;
    if (!first) return Promise.resolve();
    const firstLoad = this.load(first.id, first.src);
    for (const { id, src } of others) void this.load(id, src, firstLoad);
    return firstLoad.then(() => undefined);
  }

  /** Opens the output and starts whatever is selected. */
  open(): void {
    if (this.session) return;
    try {
      this.output.open();
    } catch (error) {
      this.log.error("Failed to create the audio output:", error);
      return;
    }
    this.session = {};
    this.outputState = this.output.state;
    markMilestone(`output ${this.outputState}`);
    this.reconcile();
    this.publish();
  }

  /** Stops every loop, cancels every load, drops the loaded loops and closes the output. */
  close(): void {
    for (const slot of this.slots.values()) slot.cancel?.abort();
    this.slots.clear();
    this.playing.clear();
    this.session = null;
    this.outputState = "closed";
    this.output.close().catch((error: unknown) => {
      this.log.error("Failed to close the audio output:", error);
    });
    this.publish();
  }

  private readonly followSoundList = () => {
    this.fillVolumes();
    this.reconcile();
    this.publish();
  };

  private loops(): readonly LoopFile[] {
    return this.fixedLoops ?? this.list.getState().sounds;
  }

  /** A sound that can have a volume: a built-in one, or an own one not known to be gone. */
  private hasSound(id: string): boolean {
    if (this.list.find(id)) return true;
    return isOwnSoundId(id) && !this.list.isGone(id);
  }

  private readonly followOutputState = () => {
    if (!this.session) return;
    this.outputState = this.output.state;
    markMilestone(`output ${this.outputState}`);
    this.publish();
  };

  private update(change: Change, source: TriggerSource): void {
    this.lastTriggerSource = source;
    const muteChanged = change.isMuted !== undefined && change.isMuted !== this.isMuted;
    if (change.activeSounds) this.activeSounds = change.activeSounds;
    if (change.volumes) this.volumes = change.volumes;
    // A newly selected sound does not play yet: its volume needs no glide.
    if (change.activeSounds) this.fillVolumes();
    if (change.isMuted !== undefined) this.isMuted = change.isMuted;
    const masterChanged =
      change.masterVolume !== undefined && change.masterVolume !== this.masterVolume;
    if (change.masterVolume !== undefined) this.masterVolume = change.masterVolume;
    if (change.activeSounds || muteChanged) this.reconcile();
    if (change.volumes || muteChanged || masterChanged) this.moveGains();
    this.publish();
  }

  /** Gives each selected sound without a volume its default one. */
  private fillVolumes(): void {
    let filled: Record<string, number> | null = null;
    for (const id of this.activeSounds) {
      const sound = this.list.find(id);
      if (!sound || this.volumes[id] !== undefined) continue;
      filled ??= { ...this.volumes };
      filled[id] = sound.defaultVolume;
    }
    if (filled) this.volumes = filled;
  }

  /** The current volumes with `changes` merged in; null when none of them is usable. */
  private mergeVolumes(changes: unknown): Record<string, number> | null {
    if (typeof changes !== "object" || changes === null) return null;
    let merged: Record<string, number> | null = null;
    for (const [id, volume] of Object.entries(changes)) {
      if (!this.hasSound(id) || typeof volume !== "number" || !Number.isFinite(volume)) {
        this.log.warn(`Ignoring volume ${String(volume)} for sound ${id}`);
        continue;
      }
      merged ??= { ...this.volumes };
      merged[id] = clampVolume(volume);
    }
    return merged;
  }

  private warnAboutUnknown(ids: readonly string[]): void {
    for (const id of ids) {
      if (!this.hasSound(id)) {
        this.log.warn(`Unknown sound ${id}: it is kept selected but never plays`);
      }
    }
  }

  private slot(id: string): Slot {
    let slot = this.slots.get(id);
    if (!slot) {
      slot = {};
      this.slots.set(id, slot);
    }
    return slot;
  }

  private targetGain(id: string): number {
    return this.isMuted ? 0 : (this.volumes[id] ?? 0) * this.masterVolume;
  }

  /**
   * Visits the sounds in order: starts (or loads) the selected ones, stops the others, and
   * those that are no longer in the list.
   */
  private reconcile(): void {
    const session = this.session;
    if (!session) return;
    const loops = this.loops();
    for (const id of [...this.playing]) {
      if (loops.some((sound) => sound.id === id)) continue;
      this.output.stop(id);
      this.playing.delete(id);
    }
    for (const { id, src } of loops) {
      const selected = this.activeSounds.includes(id);
      const running = this.playing.has(id);
      if (selected && !running) {
        if (this.slot(id).loaded) {
          this.startLoop(id);
        } else {
          void this.load(id, src).then((loaded) => {
            if (this.session !== session) return;
            if (loaded && this.activeSounds.includes(id) && !this.playing.has(id)) {
              this.startLoop(id);
              this.publish();
            }
          });
        }
      } else if (!selected && running) {
        this.output.stop(id);
        this.playing.delete(id);
      }
    }
  }

  // A load needs no open output: close cancels it, as it drops the loaded loops. Its decode
  // waits for `after`, if given. Resolves whether the loop can start.
  private load(id: string, src: string, after?: Promise<unknown>): Promise<boolean> {
    const slot = this.slot(id);
    if (slot.loaded) return Promise.resolve(true);
    if (slot.pending) return slot.pending;
    const cancel = new AbortController();
    const cancelled = () => cancel.signal.aborted;
    const turn = async <T>(decode: () => Promise<T>): Promise<T | undefined> => {
      await after;
      return this.decodes.run(() => {
        if (cancelled()) return Promise.resolve(undefined);
        markMilestone(`decode ${id}`);
        return decode();
      });
    };
    slot.cancel = cancel;
    slot.pending = (async () => {
      try {
        // Named for the page's fetch, which a native load leaves to the shell; the launch
        // benchmark reads it as the start of the load.
        markMilestone(`fetch ${id}`);
        const loaded = await this.output.load(id, src, cancel.signal, turn);
        if (cancelled() || !loaded) return false;
        markMilestone(`decoded ${id}`);
        slot.loaded = true;
        return true;
      } catch (error) {
        if (!cancelled()) this.log.error(`Failed to load sound ${id}:`, error);
        return false;
      } finally {
        slot.pending = undefined;
        slot.cancel = undefined;
      }
    })();
    return slot.pending;
  }

  // A loop starts at its level at once; only later changes glide.
  private startLoop(id: string): void {
    const gain = this.targetGain(id);
    try {
      this.output.start(id, gain);
    } catch (error) {
      this.log.error(`Failed to start sound ${id}:`, error);
      return;
    }
    markMilestone(`loop started ${id}`);
    this.slot(id).target = gain;
    this.playing.add(id);
  }

  /** Glides every running loop whose target changed toward its new one. */
  private moveGains(): void {
    if (!this.session) return;
    for (const id of this.playing) {
      const slot = this.slot(id);
      const target = this.targetGain(id);
      if (slot.target === target) continue;
      this.output.glide(id, target);
      slot.target = target;
    }
  }

  private buildSnapshot(): SoundEngineState {
    return {
      activeSounds: this.activeSounds,
      volumes: this.volumes,
      isMuted: this.isMuted,
      masterVolume: this.masterVolume,
      isPlaying: this.isAudible(),
      lastTriggerSource: this.lastTriggerSource,
    };
  }

  private isAudible(): boolean {
    if (this.isMuted || this.outputState !== "running") return false;
    return [...this.playing].some((id) => this.targetGain(id) > 0);
  }

  private publish(): void {
    const next = this.buildSnapshot();
    const previous = this.snapshot;
    const same = (Object.keys(next) as (keyof SoundEngineState)[]).every(
      (field) => next[field] === previous[field],
    );
    if (same) return;
    this.snapshot = next;
    for (const listener of [...this.listeners]) listener();
  }
}

function uniqueIds(ids: unknown): string[] {
  if (!Array.isArray(ids)) return [];
  return [...new Set(ids.filter((id): id is string => typeof id === "string"))];
}
