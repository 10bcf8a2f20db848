import type { TriggerSource } from "../engine/soundEngine";

export interface LofiTrack {
  readonly id: string;
  readonly title: string;
}

export interface LofiPlaybackState {
  /** The user wants the stream to play; it stays set while the stream buffers or stalls. */
  readonly isPlaybackRequested: boolean;
  /** The stream is sounding at a volume above 0. */
  readonly isPlaying: boolean;
  readonly currentTrack: LofiTrack;
  readonly lastTriggerSource: TriggerSource;
}

/** What the player needs of the lo-fi stream: its state and the switch that starts and stops it. */
export interface LofiPlayback {
  readonly subscribe: (listener: () => void) => () => void;
  readonly getState: () => LofiPlaybackState;
  readonly togglePlayPause: (source?: TriggerSource) => void;
}
