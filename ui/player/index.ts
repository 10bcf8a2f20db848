// What the rest of the UI uses of the player: the sound engine and its settings, the lo-fi
// stream, and the pieces of the bar a window is assembled from.
export { AudioMode, type AudioModeName } from "./audioMode";
export { CompactLayout } from "./bar/CompactLayout";
export { ExpandedLayout } from "./bar/ExpandedLayout";
export { turnPage } from "./bar/noisePages";
export { NoiseView } from "./bar/NoiseView";
export { useLayoutSwitch } from "./bar/useLayoutSwitch";
export {
  fitWindowToLayout,
  layoutWindowSize,
  PreferencesGeometry,
  UPDATE_NOTICE_ALLOWANCE,
  type BarLayout,
} from "./bar/windowGeometry";
export { mainWindowSteps } from "./bar/windowSteps";
export { SOUND_CATALOG, type Sound } from "./catalog";
export {
  findSound,
  isOwnSoundId,
  soundList,
  useRecordedSounds,
  SoundList,
  useSoundList,
  type SoundListState,
} from "./ownSounds/soundList";
export {
  SoundEngine,
  type SoundEngineOptions,
  type SoundEngineState,
  type TriggerSource,
} from "./engine/soundEngine";
export { useSoundEngine } from "./engine/useSoundEngine";
export { launchedPlayer, launchPlayer, type LaunchedPlayer } from "./launchPlayer";
export type { LofiPlayback, LofiPlaybackState, LofiTrack } from "./lofi/lofiPlayback";
export { LofiPlayer, type LofiPlayerOptions } from "./lofi/lofiPlayer";
export { LofiView } from "./lofi/LofiView";
export { useLofiPlayback } from "./lofi/useLofiPlayback";
export { SoundMixer } from "./mixer/SoundMixer";
export {
  minutesLeft,
  readSleepFade,
  saveSleepFade,
  SleepButton,
  SleepController,
  SleepTimerSettings,
  SLEEP_CHOICES,
  type SleepChoice,
  type SleepState,
} from "./sleep";
export { mediaStateOf, type MediaState } from "./mediaState";
export { PlayerSettings } from "./persistence/playerSettings";
export { presetAfter, presetNamed, presetOfSelection, type MixPreset } from "./presets";
export { usePlaybackTracker } from "./tracking/usePlaybackTracker";
export { UpdateNotice } from "./update/UpdateNotice";
