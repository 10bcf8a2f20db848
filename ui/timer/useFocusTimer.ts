import { useEffect, useState, useSyncExternalStore } from "react";
import { trackEvent as sendEvent, type TrackEvent } from "../analytics";
import { notificationSound } from "./notificationSound";
import type { TimerClock } from "./timerClock";
import { TimerEngine, type TimerSnapshot } from "./timerEngine";
import { TimerRuns } from "./timerRuns";
import type { RecordTimerSession } from "./timerSession";

/** The chimes the timer plays at its milestones. */
export interface TimerChimes {
  playCompleteSound(level: number): void;
  playWarningSound(level: number): void;
}

export interface FocusTimerOptions {
  clock?: TimerClock;
  chimes?: TimerChimes;
  trackEvent?: TrackEvent;
  recordTimerSession?: RecordTimerSession;
  activeSounds: readonly string[];
}

export interface FocusTimer {
  readonly engine: TimerEngine;
  readonly runs: TimerRuns;
  readonly state: TimerSnapshot;
}

/**
 * The focus timer for the life of the calling component, with its chimes, records and
 * usage events. The record handler and the selection are read when a run ends.
 */
export function useFocusTimer({
  clock,
  chimes = notificationSound,
  trackEvent = sendEvent,
  recordTimerSession,
  activeSounds,
}: FocusTimerOptions): FocusTimer {
  const [engine] = useState(
    () =>
      new TimerEngine({
        clock,
        onComplete: () => chimes.playCompleteSound(0.7),
        onWarning: () => chimes.playWarningSound(0.5),
        onPhaseChange: () => chimes.playCompleteSound(0.5),
      }),
  );
  const [runs] = useState(() => new TimerRuns(engine, trackEvent));
  useEffect(() => {
    runs.setRecording({ recordTimerSession, activeSounds });
  }, [runs, recordTimerSession, activeSounds]);
  useEffect(() => {
    engine.reopen();
    return () => engine.close();
  }, [engine]);
  useEffect(() => runs.watchCompletions(), [runs]);

  const state = useSyncExternalStore(engine.subscribe, engine.getState);
  return { engine, runs, state };
}
