import {
  isOwnSoundId,
  presetAfter,
  presetNamed,
  presetOfSelection,
  type AudioMode,
  type LofiPlayback,
  type MixPreset,
  type PlayerSettings,
  type SoundEngine,
  type SoundList,
  type TriggerSource,
} from "../player";
import i18n from "../i18n";
import type { FocusTimer } from "../timer";
import type { ActionAnswer, MainWindowActions } from "./mainWindowActions";

/** What the window's remote actions act on, all read at the moment of the call. */
export interface RemoteHandlerParts {
  readonly audioMode: AudioMode;
  readonly engine: SoundEngine;
  readonly settings: PlayerSettings;
  readonly lofi: LofiPlayback | null;
  readonly timer: FocusTimer["runs"];
  /** Makes the mixer show the preset as the one loaded. */
  readonly setCurrentPresetId: (id: string) => void;
  /** The built-in and own sounds a sound id may name. */
  readonly sounds: SoundList;
}

type RemoteName =
  | "play"
  | "pause"
  | "next"
  | "previous"
  | "apply-preset"
  | "toggle-sound"
  | "set-mode"
  | "set-volume"
  | "start-timer"
  | "stop-timer"
  | "reset-timer";
// The same handlers answering at once; the window makes some of them wait for the restore.
type Answering<F> = F extends (...args: infer A) => unknown ? (...args: A) => ActionAnswer : never;
// A sound of the user's own may be asked for before its list has been read.
type RemoteHandlers = {
  [K in Exclude<RemoteName, "toggle-sound">]: Answering<MainWindowActions[K]>;
} & {
  "toggle-sound": MainWindowActions["toggle-sound"];
};

// Reasons in the interface language, read when an action is refused.
const reason = {
  noLofi: () => i18n.t("remote.noLofi"),
  noPresets: () => i18n.t("remote.noPresets"),
  nothingToPlay: () => i18n.t("remote.nothingToPlay"),
  noPreset: (name: string) => i18n.t("remote.noPreset", { name }),
  noSound: (id: string) => i18n.t("remote.noSound", { id }),
};

/**
 * The handlers of the actions that only other programs ask for by name: each does what the
 * bar or the mixer does for the same request, with the caller's trigger source.
 */
export function remoteHandlers(parts: RemoteHandlerParts): RemoteHandlers {
  const { audioMode, engine, settings, lofi, timer, sounds } = parts;
  const inLofi = () => audioMode.getState().mode === "lofi";
  // Of presets holding the same sounds, the one applied here last is the one playing.
  let lastApplied: string | null = null;

  const applyPreset = (preset: MixPreset, source: TriggerSource): ActionAnswer => {
    // A preset is meant to be heard: it takes over from the lo-fi stream and the mute switch.
    if (inLofi()) audioMode.setMode("noise", source);
    if (engine.getState().isMuted) engine.toggleMute(source);
    settings.loadPreset(preset.id, source);
    lastApplied = preset.id;
    parts.setCurrentPresetId(preset.id);
    return null;
  };

  const stepPreset = (step: 1 | -1, source: TriggerSource): ActionAnswer => {
    const { presets } = settings.getState();
    const current = presetOfSelection(presets, engine.getState().activeSounds, lastApplied);
    const target = presetAfter(presets, current, step);
    return target ? applyPreset(target, source) : reason.noPresets();
  };

  return {
    play: (source) => {
      if (inLofi()) {
        if (!lofi) return reason.noLofi();
        if (!lofi.getState().isPlaybackRequested) lofi.togglePlayPause(source);
        return null;
      }
      const { activeSounds, isMuted } = engine.getState();
      if (activeSounds.length > 0) {
        if (isMuted) engine.togglePlayPause(source);
        return null;
      }
      if (!audioMode.canPlay()) return reason.nothingToPlay();
      audioMode.togglePlayback(source);
      return null;
    },
    pause: (source) => {
      if (inLofi()) {
        if (lofi?.getState().isPlaybackRequested) lofi.togglePlayPause(source);
        return null;
      }
      const { activeSounds, isMuted } = engine.getState();
      if (activeSounds.length > 0 && !isMuted) engine.pauseAll(source);
      return null;
    },
    next: (source) => {
      if (!inLofi()) return stepPreset(1, source);
      if (!lofi) return reason.noLofi();
      lofi.nextSource(source);
      return null;
    },
    previous: (source) => {
      if (!inLofi()) return stepPreset(-1, source);
      if (!lofi) return reason.noLofi();
      lofi.prevSource(source);
      return null;
    },
    "apply-preset": (name, source) => {
      const preset = presetNamed(settings.getState().presets, name);
      return preset ? applyPreset(preset, source) : reason.noPreset(name);
    },
    "toggle-sound": (id, source) => {
      const toggle = (): ActionAnswer => {
        if (!sounds.find(id)) return reason.noSound(id);
        audioMode.toggleSound(id, source);
        return null;
      };
      return isOwnSoundId(id) && !sounds.getState().known
        ? sounds.whenRead().then(toggle)
        : toggle();
    },
    "set-mode": (mode, source) => {
      if (mode === "lofi" && !lofi) return reason.noLofi();
      audioMode.setMode(mode === "lofi" ? "lofi" : "noise", source);
      return null;
    },
    // One master volume for both modes: the lo-fi stream follows the engine's.
    "set-volume": (volume, source) => {
      engine.setMasterVolume(volume, source);
      return null;
    },
    "start-timer": (minutes) => {
      timer.handleStartFor(minutes);
      return null;
    },
    "stop-timer": () => {
      timer.handleTimerFinish();
      return null;
    },
    "reset-timer": () => {
      timer.handleTimerReset();
      return null;
    },
  };
}
