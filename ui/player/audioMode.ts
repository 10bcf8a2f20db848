import type { SoundEngine, TriggerSource } from "./engine/soundEngine";
import type { LofiPlayback } from "./lofi/lofiPlayback";

/** `noise` plays the ambient mix (shown as "Nature"), `lofi` the lo-fi stream. */
export type AudioModeName = "noise" | "lofi";

export interface AudioModeState {
  readonly mode: AudioModeName;
  /** What last changed the mode or the selection through this object. */
  readonly lastTriggerSource: TriggerSource;
}

/**
 * Decides which of the two sources plays. Without a lo-fi player attached, the lo-fi side
 * has nothing to start or stop and only the ambient mix is acted on.
 */
export class AudioMode {
  private state: AudioModeState = { mode: "noise", lastTriggerSource: "restore" };
  private readonly listeners = new Set<() => void>();

  constructor(
    private readonly engine: SoundEngine,
    private readonly lofi: LofiPlayback | null = null,
  ) {}

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  readonly getState = (): AudioModeState => this.state;

  /** Runs its steps even when the mode does not change. */
  readonly setMode = (mode: AudioModeName, source: TriggerSource = "ui"): void => {
    const { activeSounds, isMuted } = this.engine.getState();
    const hasSelection = activeSounds.length > 0;
    if (mode === "noise") {
      this.stopLofi(source);
      if (hasSelection && isMuted) this.engine.toggleMute(source);
    } else {
      if (hasSelection && !isMuted) this.engine.pauseAll(source);
      if (this.lofi && !this.lofi.getState().isPlaybackRequested) this.lofi.togglePlayPause(source);
    }
    this.update(mode, source);
  };

  /** Switching a sound on also returns to the ambient mix; the mute switch stays as it is. */
  readonly toggleSound = (id: string, source: TriggerSource = "ui"): void => {
    const switchingOn = !this.engine.getState().activeSounds.includes(id);
    this.engine.toggleSound(id, source);
    if (switchingOn) {
      this.stopLofi(source);
      this.update("noise", source);
    } else {
      this.update(this.state.mode, source);
    }
  };

  private stopLofi(source: TriggerSource): void {
    if (this.lofi?.getState().isPlaybackRequested) this.lofi.togglePlayPause(source);
  }

  private update(mode: AudioModeName, lastTriggerSource: TriggerSource): void {
    if (mode === this.state.mode && lastTriggerSource === this.state.lastTriggerSource) return;
    this.state = { mode, lastTriggerSource };
    for (const listener of [...this.listeners]) listener();
  }
}
