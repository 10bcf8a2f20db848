import { appSettingsStorage } from "../appSettings";
import { IN_SHELL } from "../bridge";
import { NativeOutput } from "./engine/nativeOutput";
import { SoundEngine } from "./engine/soundEngine";
import { soundList } from "./ownSounds/soundList";
import { PlayerSettings } from "./persistence/playerSettings";

export interface LaunchedPlayer {
  readonly engine: SoundEngine;
  readonly settings: PlayerSettings;
}

let launched: LaunchedPlayer | null = null;

/**
 * Starts the player's part of a launch before the bar has rendered or the page has been laid
 * out (the first layout of a new web process costs a few hundred milliseconds): the settings
 * record is asked for at once, and when it holds a selection its files are loaded from then
 * on, without the audio output. The output is opened by whichever comes first: the bar
 * mounting (usually while the first file still decodes) or the first file's load ending.
 * Inside the shell the loops play through its native mixer, which costs a fraction of a Web
 * Audio output; a Web Audio output holds the page's main thread while the system's audio
 * stream is set up (0.1 – 0.7 s), which is why it is not made any earlier. Runs once per page.
 */
export function launchPlayer(): void {
  if (launched) return;
  // Read beside the settings record: an own sound in the restored mix starts once it is there.
  void soundList.start();
  const engine = new SoundEngine(IN_SHELL ? { output: new NativeOutput() } : {});
  const settings = new PlayerSettings(engine, { storage: appSettingsStorage() });
  void settings.start().then(() => {
    if (engine.getState().activeSounds.length === 0) return;
    // Opened by the bar already when it mounted during the decode; opening again does nothing.
    return engine.prepare().then(() => engine.open());
  });
  launched = { engine, settings };
}

/**
 * The page's launched engine and settings, null before `launchPlayer`. Read, not taken: React
 * may throw away a first render and run the bar's state initialisers again.
 */
export function launchedPlayer(): LaunchedPlayer | null {
  return launched;
}
