import type { SoundEngine, TriggerSource } from "./engine/soundEngine";
import type { LofiPlayback } from "./lofi/lofiPlayback";
import type { SelectedMix } from "./persistence/playerFields";

/** `noise` plays the ambient mix (shown as "Nature"), `lofi` the lo-fi stream. */
export type AudioModeName = "noise" | "lofi";

export interface AudioModeState {
  readonly mode: AudioModeName;
  /** What last changed the mode or the selection through this object. */
  readonly lastTriggerSource: TriggerSource;
}

/** What Play starts while nothing is selected; null when there is nothing to start. */
export type MixToResume = () => SelectedMix | null;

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
    private readonly mixToResume: MixToResume = () => null,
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

  /** Whether Play has something to start in the current mode. */
  readonly canPlay = (): boolean =>
    this.state.mode === "lofi" ||
    this.engine.getState().activeSounds.length > 0 ||
    this.mixToResume() !== null;

  /**
   * Play and pause of the current mode. In `noise` mode with nothing selected, Play starts the
   * mix to resume, and does nothing when there is none: it never only sets the mute switch.
   */
  readonly togglePlayback = (source: TriggerSource = "ui"): void => {
    if (this.state.mode === "lofi") {
      this.lofi?.togglePlayPause(source);
      return;
    }
    const { activeSounds, isMuted } = this.engine.getState();
    if (activeSounds.length > 0) {
      this.engine.togglePlayPause(source);
      return;
    }
    const mix = this.mixToResume();
    if (!mix) return;
    // Unmuted before the loops start, so that they start at their level.
    if (isMuted) this.engine.toggleMute(source);
    this.engine.applyPreset(mix.activeSounds, mix.volumes, source);
    this.update("noise", source);
  };

  /**
   * Switching a sound on also returns to the ambient mix. The mute switch stays as it is,
   * except for the first sound of an empty selection: a mute set while nothing played has
   * nothing to silence, and the sound the user chooses then is meant to be heard.
   */
  readonly toggleSound = (id: string, source: TriggerSource = "ui"): void => {
    const { activeSounds, isMuted } = this.engine.getState();
    const switchingOn = !activeSounds.includes(id);
    if (switchingOn && activeSounds.length === 0 && isMuted) this.engine.toggleMute(source);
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
