import { useEffect, useState, useSyncExternalStore } from "react";
import { SoundEngine, type SoundEngineOptions, type SoundEngineState } from "./soundEngine";

export interface SoundEngineHandle {
  readonly engine: SoundEngine;
  readonly state: SoundEngineState;
}

/**
 * The ambient engine for the life of the calling component: its audio graph opens on mount
 * (or earlier, when `started` was opened before) and is released on unmount. The state
 * survives a remount of the same component.
 */
export function useSoundEngine(
  options?: SoundEngineOptions,
  started?: SoundEngine,
): SoundEngineHandle {
  const [engine] = useState(() => started ?? new SoundEngine(options));
  useEffect(() => {
    engine.open();
    return () => engine.close();
  }, [engine]);
  const state = useSyncExternalStore(engine.subscribe, engine.getState);
  return { engine, state };
}
