import { useCallback, useEffect, useRef, useState } from "react";
import { autostart, IN_SHELL } from "../bridge";

export type LaunchAtLoginError = "load" | "save" | null;

export interface LaunchAtLogin {
  /** null until the facility has answered. */
  enabled: boolean | null;
  error: LaunchAtLoginError;
  /** True while an enable or disable is under way. */
  saving: boolean;
  set: (enabled: boolean) => void;
}

interface Reading {
  /** The `readKey` this reading belongs to; a reading of an earlier key counts as none. */
  key: unknown;
  enabled: boolean | null;
  error: LaunchAtLoginError;
}

/**
 * The launch-at-login state as the facility reports it, read when the caller mounts and again
 * whenever `readKey` changes. The tray changes the same setting, so it is never cached.
 */
export function useLaunchAtLogin(readKey: unknown): LaunchAtLogin {
  const [reading, setReading] = useState<Reading>({ key: undefined, enabled: null, error: null });
  const [saving, setSaving] = useState(false);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    if (!IN_SHELL) return undefined;
    let current = true;
    autostart
      .isEnabled()
      .then((answer) => {
        if (current) setReading({ key: readKey, enabled: answer === true, error: null });
      })
      .catch((failure: unknown) => {
        console.error("Failed to read the launch-at-login setting:", failure);
        if (current) setReading({ key: readKey, enabled: null, error: "load" });
      });
    return () => {
      current = false;
    };
  }, [readKey]);

  const set = useCallback(
    (next: boolean) => {
      setSaving(true);
      (next ? autostart.enable() : autostart.disable())
        .then(() => {
          if (mounted.current) setReading({ key: readKey, enabled: next, error: null });
        })
        .catch((failure: unknown) => {
          console.error("Failed to change the launch-at-login setting:", failure);
          if (mounted.current) {
            setReading((previous) => ({ ...previous, key: readKey, error: "save" }));
          }
        })
        .finally(() => {
          if (mounted.current) setSaving(false);
        });
    },
    [readKey],
  );

  if (!IN_SHELL) return { enabled: null, error: "load", saving: false, set };
  const fresh = reading.key === readKey;
  return {
    enabled: fresh ? reading.enabled : null,
    error: fresh ? reading.error : null,
    saving,
    set,
  };
}
