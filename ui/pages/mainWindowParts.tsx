import { createContext, useContext, useState, type ReactNode } from "react";
import { appSettingsStorage, type AppSettingsStorage } from "../appSettings";
import { focusSessionStore, type FocusSessionStore } from "../history";
import {
  launchedPlayer,
  LofiPlayer,
  PlayerSettings,
  SoundEngine,
  type LofiPlayback,
  type LofiPlayerOptions,
  type SoundEngineOptions,
} from "../player";
import { TimerAlerts, type RecordTimerSession, type TimerChimes, type TimerClock } from "../timer";

/** The long-lived objects the main window runs on, made once for each time it mounts. */
export interface MainWindowParts {
  readonly engine: SoundEngine;
  readonly settings: PlayerSettings;
  readonly lofi: LofiPlayback;
  /** The lo-fi player the window starts and disposes; null when the stream is someone else's. */
  readonly ownLofi: LofiPlayer | null;
  /** The focus history, read as the window first draws so it is ready when a run ends. */
  readonly sessions: FocusSessionStore;
  readonly recordTimerSession: RecordTimerSession;
  readonly timerClock?: TimerClock;
  readonly timerChimes?: TimerChimes;
  /** The timer's notification and away settings. */
  readonly timerAlerts: TimerAlerts;
}

/** What the parts are made with; each one left out is the app's own. */
export interface MainWindowPartOptions {
  engineOptions?: SoundEngineOptions;
  settingsStorage?: AppSettingsStorage;
  /** A lo-fi stream made elsewhere; when absent the window makes and owns a player. */
  lofi?: LofiPlayback;
  lofiOptions?: LofiPlayerOptions;
  /** Where the timer hands its finished runs; the focus history by default. */
  recordTimerSession?: RecordTimerSession;
  timerClock?: TimerClock;
  timerChimes?: TimerChimes;
  timerAlerts?: TimerAlerts;
}

export function makeMainWindowParts(options: MainWindowPartOptions = {}): MainWindowParts {
  const { engineOptions, settingsStorage, lofi, lofiOptions } = options;
  // The page's launched player serves a window that was given no engine or storage of its own.
  const launched = engineOptions || settingsStorage ? null : launchedPlayer();
  const engine = launched?.engine ?? new SoundEngine(engineOptions);
  const settings =
    launched?.settings ??
    new PlayerSettings(engine, { storage: settingsStorage ?? appSettingsStorage() });
  const ownLofi = lofi ? null : new LofiPlayer(lofiOptions);
  const sessions = focusSessionStore();
  return {
    engine,
    settings,
    lofi: lofi ?? ownLofi!,
    ownLofi,
    sessions,
    recordTimerSession: options.recordTimerSession ?? sessions.addSession,
    timerClock: options.timerClock,
    timerChimes: options.timerChimes,
    timerAlerts: options.timerAlerts ?? new TimerAlerts(settingsStorage ?? appSettingsStorage()),
  };
}

const PartsContext = createContext<(() => MainWindowParts) | null>(null);

/** Decides what the main window inside it is made of. */
export function MainWindowPartsProvider({
  make,
  children,
}: {
  make: () => MainWindowParts;
  children: ReactNode;
}) {
  return <PartsContext.Provider value={make}>{children}</PartsContext.Provider>;
}

/** The calling window's parts, made on its first render and kept for its life. */
export function useMainWindowParts(): MainWindowParts {
  const make = useContext(PartsContext);
  const [parts] = useState(() => {
    if (!make) throw new Error("The main window is rendered outside MainWindowPartsProvider");
    return make();
  });
  return parts;
}
