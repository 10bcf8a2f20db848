import { appSettingsStorage } from "../settings/appSettingsStorage";
import { SoundEngine } from "./engine/soundEngine";
import { PlayerSettings } from "./settings/playerSettings";

export interface LaunchedPlayer {
  readonly engine: SoundEngine;
  readonly settings: PlayerSettings;
}

let launched: LaunchedPlayer | null = null;

/**
 * Starts the player's part of a launch before the bar has rendered or the page has been laid
 * out (the first layout of a new web process costs a few hundred milliseconds): the settings
 * record is asked for at once, and when it holds a selection its files are fetched and begin to
 * decode as soon as it arrives, and the audio output opens right after, so the stored mix loads
 * while the bar is still on its way. Opening the output
 * holds the page's main thread for a while (0.1 – 0.7 s), so without a mix to play it is left
 * to the bar, which then shows first. Runs once per page.
 */
export function launchPlayer(): void {
  if (launched) return;
  const engine = new SoundEngine();
  const settings = new PlayerSettings(engine, { storage: appSettingsStorage() });
  void settings.start().then(() => {
    if (engine.getState().activeSounds.length === 0) return;
    // The output sets up its stream after the files have begun to decode, not before.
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
