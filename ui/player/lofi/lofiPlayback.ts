import type { TriggerSource } from "../engine/soundEngine";

/** One entry of the lo-fi playlist: a set of songs played in order. */
export interface LofiTrack {
  readonly id: string;
  readonly title: string;
  readonly artist: string;
  /** Absolute `https` URLs, never empty. */
  readonly sources: readonly string[];
  /** Shown as it stands after the song counter. */
  readonly duration?: string;
}

export interface LofiPlaybackState {
  /** The user wants the stream to play; it stays set while the stream buffers or stalls. */
  readonly isPlaybackRequested: boolean;
  /** The stream is sounding at a volume above 0. */
  readonly isPlaying: boolean;
  readonly currentTrack: LofiTrack;
  /** The song within the current set, from 0. */
  readonly currentSourceIndex: number;
  readonly totalSources: number;
  /** 0 to 1. */
  readonly volume: number;
  readonly lastTriggerSource: TriggerSource;
}

/** The lo-fi stream as the bar, its view and its observers see it. */
export interface LofiPlayback {
  readonly subscribe: (listener: () => void) => () => void;
  readonly getState: () => LofiPlaybackState;
  readonly togglePlayPause: (source?: TriggerSource) => void;
  readonly nextSet: (source?: TriggerSource) => void;
  readonly prevSet: (source?: TriggerSource) => void;
  readonly nextSource: (source?: TriggerSource) => void;
  readonly prevSource: (source?: TriggerSource) => void;
  readonly setVolume: (volume: number) => void;
  /** The player's master volume, 0 to 1, over the stream's own volume. */
  readonly setMasterVolume: (volume: number) => void;
  /** The sleep timer's fade, 0 to 1, over both volumes; never shown nor kept. */
  readonly setFadeGain: (gain: number) => void;
}
