import { pageLog, type PageLog } from "../../bridge/pageLog";
import { config } from "../../config";
import type { SetTimer, TriggerSource } from "../engine/soundEngine";
import type { FetchPlaylist } from "./fetchPlaylist";
import type { LofiPlayback, LofiPlaybackState } from "./lofiPlayback";
import { fallbackPlaylist, samePlaylist, type Playlist } from "./playlist";
import {
  readCachedPlaylist,
  webStorage,
  writeCachedPlaylist,
  type CacheStorage,
} from "./playlistCache";
import { PlaylistLoader, type PageVisibility } from "./playlistLoader";

/** The part of an audio element the player drives. */
export type MediaElement = Pick<
  HTMLAudioElement,
  | "src"
  | "volume"
  | "loop"
  | "preload"
  | "ended"
  | "play"
  | "pause"
  | "load"
  | "removeAttribute"
  | "addEventListener"
  | "removeEventListener"
>;

export interface LofiPlayerOptions {
  createMedia?: () => MediaElement;
  setTimer?: SetTimer;
  storage?: CacheStorage;
  fetch?: FetchPlaylist;
  /** Where `online` is heard; the window by default. */
  network?: Pick<EventTarget, "addEventListener" | "removeEventListener">;
  /** Whether the page is shown; the document by default. */
  page?: PageVisibility;
  playlistUrl?: string;
  fallbackUrl?: string;
  /** The console and the shell's log file by default. */
  log?: Pick<PageLog, "error" | "warn">;
}

const realTimer: SetTimer = (run, ms) => {
  const handle = setTimeout(run, ms);
  return () => clearTimeout(handle);
};

const STOPS_SOUNDING = ["pause", "waiting", "stalled", "error"] as const;

/**
 * How long the stream still counts as sounding after a song has ended on its own while the
 * next song of the set starts: the gap between two songs is part of listening, not its end.
 */
export const ADVANCE_HOLD_MS = 5000;

const isCancellation = (error: unknown) =>
  typeof error === "object" &&
  error !== null &&
  (error as { name?: unknown }).name === "AbortError";

const wrap = (index: number, length: number) => ((index % length) + length) % length;

/**
 * The lo-fi stream: a playlist of sets played song after song through one media element.
 * The indices and the request are the truth; the element follows them. Whether the stream
 * actually sounds is known only from the element's events, but for the gap after a song ends
 * while the next one of its set starts, which still counts as sounding. `start` creates the
 * element and looks for a playlist, `dispose` releases everything; a disposed player may start
 * again.
 */
export class LofiPlayer implements LofiPlayback {
  private readonly createMedia: () => MediaElement;
  private readonly setTimer: SetTimer;
  private readonly storage: CacheStorage;
  private readonly fetch: FetchPlaylist;
  private readonly network: Pick<EventTarget, "addEventListener" | "removeEventListener">;
  private readonly page: PageVisibility;
  private readonly playlistUrl: string;
  private readonly log: Pick<PageLog, "error" | "warn">;

  private playlist: Playlist;
  private setIndex = 0;
  private sourceIndex = 0;
  private requested = false;
  private sounding = false;
  private volume = 0.5;
  private fadeGain = 1;
  private masterVolume = 1;
  private lastTriggerSource: TriggerSource = "restore";

  private element: MediaElement | null = null;
  // The song last given to the element; null once it has played to its end.
  private elementSong: string | null = null;
  // Runs from the end of a song until the next one plays; cancels the timer that gives up.
  private cancelAdvanceHold: (() => void) | null = null;
  private loader: PlaylistLoader | null = null;
  private remoteLoaded = false;

  private readonly listeners = new Set<() => void>();
  private state: LofiPlaybackState;

  constructor(options: LofiPlayerOptions = {}) {
    this.createMedia = options.createMedia ?? (() => new Audio());
    this.setTimer = options.setTimer ?? realTimer;
    this.storage = options.storage ?? webStorage;
    this.fetch = options.fetch ?? ((input, init) => fetch(input, init));
    this.network = options.network ?? window;
    this.page = options.page ?? document;
    this.playlistUrl = options.playlistUrl ?? `${config.lofiHost}/lofi/playlist.json`;
    this.log = options.log ?? pageLog("lofi");
    this.playlist = fallbackPlaylist(options.fallbackUrl ?? config.lofiFallbackUrl);
    this.state = this.snapshot();
  }

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  readonly getState = (): LofiPlaybackState => this.state;

  /** Creates the element for the best playlist at hand and starts fetching the remote one. */
  start(): void {
    if (this.element) return;
    const cached = readCachedPlaylist(this.storage);
    if (cached && !samePlaylist(cached, this.playlist)) this.playlist = cached;
    this.replaceElement();
    this.changed();
    if (this.remoteLoaded) return;
    this.loader = new PlaylistLoader({
      url: this.playlistUrl,
      fetch: this.fetch,
      setTimer: this.setTimer,
      network: this.network,
      page: this.page,
      log: this.log,
      onPlaylist: (playlist) => {
        this.remoteLoaded = true;
        this.usePlaylist(playlist);
        writeCachedPlaylist(this.storage, playlist);
      },
    });
    this.loader.start();
  }

  dispose(): void {
    this.loader?.dispose();
    this.loader = null;
    this.releaseElement();
    this.sounding = false;
    this.changed();
  }

  readonly togglePlayPause = (source: TriggerSource = "ui"): void => {
    this.lastTriggerSource = source;
    this.dropAdvanceHold();
    this.requested = !this.requested;
    if (this.element && !this.followIndices()) {
      if (this.requested) this.play();
      else this.element.pause();
    }
    this.changed();
  };

  readonly nextSet = (source: TriggerSource = "ui"): void =>
    this.move(source, () => {
      this.setIndex = wrap(this.setIndex + 1, this.playlist.length);
      this.sourceIndex = 0;
    });

  readonly prevSet = (source: TriggerSource = "ui"): void =>
    this.move(source, () => {
      this.setIndex = wrap(this.setIndex - 1, this.playlist.length);
      this.sourceIndex = 0;
    });

  readonly nextSource = (source: TriggerSource = "ui"): void =>
    this.move(source, () => {
      this.sourceIndex += 1;
    });

  readonly prevSource = (source: TriggerSource = "ui"): void =>
    this.move(source, () => {
      this.sourceIndex -= 1;
    });

  readonly setVolume = (volume: number): void => {
    this.volume = Math.min(1, Math.max(0, volume));
    if (this.element) this.element.volume = this.elementVolume();
    this.changed();
  };

  readonly setMasterVolume = (volume: number): void => {
    if (!Number.isFinite(volume)) return;
    this.masterVolume = Math.min(1, Math.max(0, volume));
    if (this.element) this.element.volume = this.elementVolume();
  };

  readonly setFadeGain = (gain: number): void => {
    if (!Number.isFinite(gain)) return;
    this.fadeGain = Math.min(1, Math.max(0, gain));
    if (this.element) this.element.volume = this.elementVolume();
  };

  /** What the media element plays at: the stream's own volume under the master volume and fade. */
  private elementVolume(): number {
    return this.volume * this.masterVolume * this.fadeGain;
  }

  // Every move asks for playback. A move that lands on the song the element holds while
  // nothing is heard loads it afresh, so a song that failed or stalled gets another try.
  private move(source: TriggerSource, step: () => void): void {
    this.lastTriggerSource = source;
    this.dropAdvanceHold();
    step();
    if (!this.sounding || !this.requested) this.elementSong = null;
    this.requested = true;
    this.followIndices();
    this.changed();
  }

  private usePlaylist(playlist: Playlist): void {
    if (samePlaylist(playlist, this.playlist)) return;
    this.playlist = playlist;
    if (this.element) this.replaceElement();
    this.changed();
  }

  private currentSet() {
    return this.playlist[wrap(this.setIndex, this.playlist.length)]!;
  }

  // Brings the indices into range: past the last song is the first, before the first the last.
  private correctIndices(): void {
    this.setIndex = wrap(this.setIndex, this.playlist.length);
    const songs = this.currentSet().sources.length;
    if (this.sourceIndex >= songs) this.sourceIndex = 0;
    else if (this.sourceIndex < 0) this.sourceIndex = songs - 1;
  }

  private wantedSong(): string {
    this.correctIndices();
    return this.currentSet().sources[this.sourceIndex]!;
  }

  /** Gives the element the song the indices point at; true when it had to load a new one. */
  private followIndices(): boolean {
    const element = this.element;
    if (!element) return false;
    const song = this.wantedSong();
    if (song === this.elementSong) return false;
    this.loadSong(element, song);
    return true;
  }

  private loadSong(element: MediaElement, song: string): void {
    this.elementSong = song;
    // A build without a fallback song has nothing to play until a playlist arrives.
    if (song === "") element.removeAttribute("src");
    else element.src = song;
    element.load();
    if (this.requested) this.play();
  }

  private replaceElement(): void {
    this.releaseElement();
    const element = this.createMedia();
    // Made straight for the song the indices point at, so nothing else starts loading.
    const song = this.wantedSong();
    element.loop = false;
    element.preload = "auto";
    element.volume = this.elementVolume();
    for (const type of STOPS_SOUNDING) element.addEventListener(type, this.onStopped);
    element.addEventListener("playing", this.onPlaying);
    element.addEventListener("ended", this.onEnded);
    this.element = element;
    this.loadSong(element, song);
  }

  // Pausing, forgetting the source and reloading drops the stream and its connection.
  private releaseElement(): void {
    const element = this.element;
    if (!element) return;
    this.dropAdvanceHold();
    this.element = null;
    this.elementSong = null;
    element.pause();
    for (const type of STOPS_SOUNDING) element.removeEventListener(type, this.onStopped);
    element.removeEventListener("playing", this.onPlaying);
    element.removeEventListener("ended", this.onEnded);
    element.removeAttribute("src");
    element.load();
  }

  private play(): void {
    const element = this.element;
    if (!element || this.elementSong === "") return;
    let attempt: Promise<void> | undefined;
    try {
      attempt = element.play();
    } catch (error) {
      attempt = Promise.reject(error);
    }
    // Older engines return nothing from play().
    void Promise.resolve(attempt).catch((error: unknown) => {
      if (element !== this.element) return;
      this.endAdvanceHold();
      this.sounding = false;
      if (!isCancellation(error)) {
        this.log.error("Playback failed:", error);
        this.requested = false;
      }
      this.changed();
    });
  }

  // Only the current element has listeners: a released one is no longer heard.
  private readonly onPlaying = (): void => {
    this.endAdvanceHold();
    this.setSounding(true);
  };

  private readonly onStopped = (event: Event): void => {
    const element = this.element;
    if (!element) return;
    // An element pauses just before it reports the end of its song.
    if (event.type === "pause" && element.ended && this.requested && this.sounding) {
      this.holdThroughAdvance();
      return;
    }
    // The next song waits for data, and may stall, as it starts; the hold's timer bounds that.
    if (this.cancelAdvanceHold && (event.type === "waiting" || event.type === "stalled")) return;
    this.endAdvanceHold();
    this.setSounding(false);
  };

  private readonly onEnded = (): void => {
    if (!this.element) return;
    this.lastTriggerSource = "auto_next";
    if (this.requested && this.sounding) this.holdThroughAdvance();
    else this.sounding = false;
    this.sourceIndex += 1;
    // The element has finished its song; the next one is loaded even when it is the same.
    this.elementSong = null;
    this.followIndices();
    this.changed();
  };

  private holdThroughAdvance(): void {
    if (this.cancelAdvanceHold) return;
    this.cancelAdvanceHold = this.setTimer(() => {
      this.cancelAdvanceHold = null;
      this.setSounding(false);
    }, ADVANCE_HOLD_MS);
  }

  private endAdvanceHold(): boolean {
    if (!this.cancelAdvanceHold) return false;
    this.cancelAdvanceHold();
    this.cancelAdvanceHold = null;
    return true;
  }

  // What the user does next is no part of the automatic advance: the stream is silent until
  // its element says otherwise.
  private dropAdvanceHold(): void {
    if (this.endAdvanceHold()) this.sounding = false;
  }

  private setSounding(sounding: boolean): void {
    if (!this.element || this.sounding === sounding) return;
    this.sounding = sounding;
    this.changed();
  }

  private snapshot(): LofiPlaybackState {
    const set = this.currentSet();
    const totalSources = set.sources.length;
    return {
      isPlaybackRequested: this.requested,
      isPlaying: this.sounding && this.volume > 0,
      currentTrack: set,
      currentSourceIndex: wrap(this.sourceIndex, totalSources),
      totalSources,
      volume: this.volume,
      lastTriggerSource: this.lastTriggerSource,
    };
  }

  private changed(): void {
    const next = this.snapshot();
    const previous = this.state;
    const same = (Object.keys(next) as (keyof LofiPlaybackState)[]).every(
      (key) => next[key] === previous[key],
    );
    if (same) return;
    this.state = next;
    for (const listener of [...this.listeners]) listener();
  }
}
