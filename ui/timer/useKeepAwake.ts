import { useEffect, useState, useSyncExternalStore } from "react";
import {
  IN_SHELL,
  KEEP_AWAKE_EVENT,
  keepAwake,
  keepAwakeStatus,
  useShellEvents,
  type KeepAwakeStatus,
} from "../bridge";
import type { TimerAlerts } from "./timerAlerts";

/**
 * Holds the shell's keep-awake inhibitor exactly while the setting is on and something can be
 * heard: silence, a pause, the mute or a stop lets the computer sleep again.
 */
export function useKeepAwake(audible: boolean, alerts: TimerAlerts): void {
  const { keepAwake: wanted } = useSyncExternalStore(alerts.subscribe, alerts.getState);
  const on = IN_SHELL && wanted && audible;
  useEffect(() => {
    if (!IN_SHELL) return;
    keepAwake(on).catch((error: unknown) => console.warn("Keep awake failed:", error));
  }, [on]);
}

/** Whether the shell can keep the computer awake; null until it says, or outside the shell. */
export function useKeepAwakeStatus(): KeepAwakeStatus | null {
  const [status, setStatus] = useState<KeepAwakeStatus | null>(null);
  useEffect(() => {
    if (!IN_SHELL) return;
    let active = true;
    keepAwakeStatus().then(
      (answer) => active && setStatus(answer),
      () => undefined,
    );
    return () => {
      active = false;
    };
  }, []);
  useShellEvents(
    IN_SHELL
      ? [[KEEP_AWAKE_EVENT, ({ payload }: { payload: KeepAwakeStatus }) => setStatus(payload)]]
      : [],
    [],
  );
  return status;
}
