import type { AudioModeName } from "./audioMode";
import { findSound } from "./ownSounds/soundList";
import type { SoundEngineState } from "./engine/soundEngine";
import type { LofiPlaybackState } from "./lofi/lofiPlayback";
import { presetOfSelection, type MixPreset } from "./presets";

/** What the desktop's media controls show of the player. */
export interface MediaState {
  readonly status: "Playing" | "Paused" | "Stopped";
  readonly title: string;
  readonly artist: string;
  /** Names the track: changes when the song, the preset or the selection does; empty for none. */
  readonly track: string;
  readonly volume: number;
  /** Whether next and previous have somewhere to go: a mix needs a saved preset. */
  readonly canGoNext: boolean;
  readonly canGoPrevious: boolean;
}

export interface MediaStateInputs {
  readonly mode: AudioModeName;
  readonly mix: SoundEngineState;
  readonly lofi: LofiPlaybackState | null;
  readonly presets: readonly MixPreset[];
  readonly loadedPresetId: string | null;
}

const PRODUCT = "Murmel";

/**
 * Playing while anything sounds (not at master volume 0); else Paused while the stream or a selected mix waits, and
 * Stopped with nothing selected. The title is the song's in Lofi mode, else the playing
 * preset's name, else the selected sounds' names.
 */
export function mediaStateOf({
  mode,
  mix,
  lofi,
  presets,
  loadedPresetId,
}: MediaStateInputs): MediaState {
  const volume = mix.masterVolume;
  // The master volume is over the mix and the stream alike: at 0 neither sounds.
  const sounding = volume > 0 && (mix.isPlaying || (lofi?.isPlaying ?? false));
  if (mode === "lofi" && lofi) {
    const { currentTrack, currentSourceIndex } = lofi;
    return {
      status: sounding ? "Playing" : "Paused",
      title: currentTrack.title,
      artist: currentTrack.artist,
      track: `lofi_${currentTrack.id}_${currentSourceIndex}`,
      volume,
      canGoNext: true,
      canGoPrevious: true,
    };
  }
  const selected = mix.activeSounds.length > 0;
  const preset = presetOfSelection(presets, mix.activeSounds, loadedPresetId);
  const names = mix.activeSounds.map((id) => findSound(id)?.label ?? id).join(", ");
  return {
    status: sounding ? "Playing" : selected ? "Paused" : "Stopped",
    title: preset?.name ?? (selected ? names : PRODUCT),
    artist: PRODUCT,
    // No track at all with nothing selected.
    track: preset ? `preset_${preset.id}` : selected ? `mix_${mix.activeSounds.join("_")}` : "",
    volume,
    canGoNext: presets.length > 0,
    canGoPrevious: presets.length > 0,
  };
}

export const sameMediaState = (a: MediaState, b: MediaState): boolean =>
  a.status === b.status &&
  a.title === b.title &&
  a.artist === b.artist &&
  a.track === b.track &&
  a.volume === b.volume &&
  a.canGoNext === b.canGoNext &&
  a.canGoPrevious === b.canGoPrevious;
