import { FileAudio } from "lucide-react";
import { useSyncExternalStore } from "react";
import {
  IN_SHELL,
  isOwnSoundId,
  listen,
  listOwnSounds,
  readOwnSoundList,
  SOUNDS_CHANGED_EVENT,
  type OwnSound,
  type OwnSoundList,
} from "../../bridge";
import { pageLog } from "../../bridge/pageLog";
import { findCatalogSound, SOUND_CATALOG, type Sound } from "../catalog";

export { isOwnSoundId };

/** Where the list of own sounds comes from: the shell's `sounds` facility by default. */
export interface OwnSoundSource {
  list(): Promise<OwnSoundList>;
  /** Calls `handler` with every list the shell announces; resolves once it listens. */
  follow(handler: (list: OwnSoundList) => void): Promise<unknown>;
}

export interface SoundListState {
  /** The catalogue, then the own sounds in the order they were added: display order. */
  readonly sounds: readonly Sound[];
  readonly own: readonly OwnSound[];
  /** The last name of every own sound that was removed, by id. */
  readonly removed: Readonly<Record<string, string>>;
  /**
   * The list has been read. Until then (and always outside the shell, or while the list cannot
   * be read) an own sound's id is neither known nor known to be gone.
   */
  readonly known: boolean;
  /** Why the list could not be read; null once it has been. */
  readonly error: string | null;
}

/** An own sound's volume until the user sets one. */
export const OWN_SOUND_VOLUME = 0.5;

const shellSource: OwnSoundSource = {
  list: listOwnSounds,
  follow: (handler) =>
    listen(SOUNDS_CHANGED_EVENT, (event) => handler(readOwnSoundList(event.payload))),
};

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

/**
 * The sounds the player offers: the built-in catalogue followed by the user's own sounds,
 * which the shell lists and announces after every change. Readable through `getState` and
 * `subscribe` (useSyncExternalStore).
 */
export class SoundList {
  private state: SoundListState = {
    sounds: SOUND_CATALOG,
    own: [],
    removed: {},
    known: false,
    error: null,
  };
  private readonly listeners = new Set<() => void>();
  // The own sounds by id. A sound keeps its object while its name stays, so that a list that
  // changed elsewhere leaves the tiles of the others as they are.
  private byId = new Map<string, Sound>();
  private started: Promise<void> | null = null;
  // Lists announced after the one being read was asked for replace it when it comes.
  private announced = 0;

  constructor(
    private readonly source: OwnSoundSource | null = IN_SHELL ? shellSource : null,
    private readonly log: Pick<Console, "error"> = pageLog("sounds"),
  ) {}

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  readonly getState = (): SoundListState => this.state;

  /**
   * Follows the shell's list from now on and reads it once; settles when that read has ended,
   * whether or not it succeeded. Does nothing outside the shell.
   */
  start(): Promise<void> {
    this.started ??= this.readFirst();
    return this.started;
  }

  /** Settles once the list has been read or failed to be: at once outside the shell. */
  whenRead(): Promise<void> {
    return this.source ? this.start() : Promise.resolve();
  }

  /** A built-in sound or an own sound in the list, by id. */
  readonly find = (id: string): Sound | undefined => findCatalogSound(id) ?? this.byId.get(id);

  /**
   * What a sound is called: its label, an own sound's name, or the last name of a removed
   * one; undefined for an id that was never in the list.
   */
  readonly nameOf = (id: string): string | undefined => this.find(id)?.label ?? this.lastName(id);

  /**
   * A sound as a record of the past shows it: built-in, own, or a removed own sound under its
   * last name; undefined for an id that was never in the list.
   */
  readonly recordedSound = (id: string): Sound | undefined => {
    const sound = this.find(id);
    if (sound) return sound;
    const name = this.lastName(id);
    return name === undefined ? undefined : soundOf({ id, name }, undefined);
  };

  // Only an own sound's id is looked up: the record is the shell's, keyed by such ids.
  private lastName(id: string): string | undefined {
    return isOwnSoundId(id) && Object.hasOwn(this.state.removed, id)
      ? this.state.removed[id]
      : undefined;
  }

  /** An own sound's id that the list, once read, no longer holds. */
  readonly isGone = (id: string): boolean =>
    this.state.known && isOwnSoundId(id) && this.find(id) === undefined;

  /** Takes `list` as the whole list of own sounds. */
  replace(list: OwnSoundList): void {
    const own = list.sounds;
    const previous = this.byId;
    this.byId = new Map(own.map((entry) => [entry.id, soundOf(entry, previous.get(entry.id))]));
    this.publish({
      sounds: [...SOUND_CATALOG, ...this.byId.values()],
      own,
      removed: list.removed,
      known: true,
      error: null,
    });
  }

  /** Applies a rename the shell confirmed, before or after its announcement. */
  renamed(sound: OwnSound): void {
    const { own, removed, known } = this.state;
    if (!known || !own.some((entry) => entry.id === sound.id)) return;
    this.replace({ sounds: own.map((entry) => (entry.id === sound.id ? sound : entry)), removed });
  }

  /** Applies a removal the shell confirmed, before or after its announcement. */
  removedSound(id: string, name: string): void {
    const { own, removed, known } = this.state;
    const gone = own.find((entry) => entry.id === id);
    if (!known || !gone) return;
    this.replace({
      sounds: own.filter((entry) => entry !== gone),
      removed: { ...removed, [id]: name || gone.name },
    });
  }

  /** Applies sounds an import added, before or after its announcement. */
  added(sounds: readonly OwnSound[]): void {
    const { own, removed, known } = this.state;
    const fresh = sounds.filter((sound) => !own.some((entry) => entry.id === sound.id));
    // A list not read yet would be taken for the whole list.
    if (!known || fresh.length === 0) return;
    this.replace({ sounds: [...own, ...fresh], removed });
  }

  private async readFirst(): Promise<void> {
    const source = this.source;
    if (!source) return;
    try {
      await source.follow((list) => {
        this.announced += 1;
        this.replace(list);
      });
    } catch (error) {
      this.log.error("Failed to follow the list of own sounds:", error);
    }
    const announcedBefore = this.announced;
    try {
      const list = await source.list();
      if (this.announced === announcedBefore) this.replace(list);
    } catch (error) {
      this.log.error("Failed to read the list of own sounds:", error);
      if (!this.state.known) this.publish({ ...this.state, error: errorText(error) });
    }
  }

  private publish(state: SoundListState): void {
    this.state = state;
    for (const listener of [...this.listeners]) listener();
  }
}

function soundOf(own: Pick<OwnSound, "id" | "name">, previous: Sound | undefined): Sound {
  if (previous?.label === own.name) return previous;
  return {
    id: own.id,
    label: own.name,
    src: `own:${own.id}`,
    category: "own",
    defaultVolume: OWN_SOUND_VOLUME,
    icon: FileAudio,
  };
}

/** The page's list of sounds. */
export const soundList = new SoundList();

/** A built-in sound or one of the user's own, by id. */
export const findSound = (id: string): Sound | undefined => soundList.find(id);

/** The sounds of `ids` that history can show, in that order, drawn again on every change. */
export function useRecordedSounds(ids: readonly string[], list: SoundList = soundList): Sound[] {
  useSoundList(list);
  return ids.flatMap((id) => {
    const sound = list.recordedSound(id);
    return sound ? [sound] : [];
  });
}

/** The page's sounds, drawn again whenever the own sounds change. */
export function useSoundList(list: SoundList = soundList): SoundListState {
  return useSyncExternalStore(list.subscribe, list.getState);
}
