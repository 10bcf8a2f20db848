import { useEffect, useRef, useSyncExternalStore } from "react";
import {
  IN_SHELL,
  invoke,
  SCREEN_LOCK_EVENT,
  SLEEP_EVENT,
  useShellEvents,
  type ScreenLockNews,
  type SleepNews,
} from "../bridge";
import type { TimerAlerts } from "./timerAlerts";
import type { TimerEngine } from "./timerEngine";

/** What the screen lock may pause besides the timer: the sounds, as the bar's Pause does. */
export interface LockedSounds {
  /** Pauses whatever plays; true when something did. */
  pause(): boolean;
  resume(): void;
}

/**
 * The timer follows the machine while the calling component lives: a counting run stands
 * while the machine sleeps (and offers the time away at the resume), and, as the user chose,
 * while the screen is locked (with the sounds too).
 */
export function useAwayTimer(engine: TimerEngine, alerts: TimerAlerts, sounds: LockedSounds) {
  const soundsPausedByLock = useRef(false);
  const { onScreenLock } = useSyncExternalStore(alerts.subscribe, alerts.getState);

  useShellEvents(
    IN_SHELL
      ? [
          [
            SLEEP_EVENT,
            ({ payload }: { payload: SleepNews }) => {
              if (payload.sleeping) {
                engine.sleep(payload.at);
                // The shell's delay lock holds the sleep back until the run stands.
                void invoke("power|ready_to_sleep").catch(() => undefined);
              } else {
                engine.wake(Math.max(payload.at, engine.now()));
              }
            },
          ],
          [
            SCREEN_LOCK_EVENT,
            ({ payload }: { payload: ScreenLockNews }) => {
              const now = engine.now();
              if (payload.locked) {
                if (onScreenLock === "keep-running") return;
                engine.lockPause(now);
                if (onScreenLock === "pause-all") soundsPausedByLock.current = sounds.pause();
              } else {
                engine.unlockResume(now);
                if (soundsPausedByLock.current) sounds.resume();
                soundsPausedByLock.current = false;
              }
            },
          ],
        ]
      : [],
    [engine, sounds, onScreenLock],
  );

  // A rule changed to "keep running" while locked lets the run go on at once.
  useEffect(() => {
    if (onScreenLock === "keep-running") engine.unlockResume(engine.now());
  }, [engine, onScreenLock]);
}
