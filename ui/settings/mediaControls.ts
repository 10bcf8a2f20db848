import { useEffect, useState } from "react";
import { appSettingsStorage, isRecord, type AppSettingsStorage } from "../appSettings";
import { IN_SHELL, mediaPlayer } from "../bridge";

/** The settings record's field of the Media controls switch; on unless it says false. */
export const MEDIA_CONTROLS_FIELD = "mediaControls";

export const mediaControlsOn = (record: unknown): boolean =>
  !(isRecord(record) && record[MEDIA_CONTROLS_FIELD] === false);

/** Makes the shell's media player follow the stored switch; what it applied. */
export async function applyStoredMediaControls(
  storage: AppSettingsStorage = appSettingsStorage(),
): Promise<boolean> {
  const on = mediaControlsOn(await storage.read().catch(() => null));
  if (IN_SHELL) await mediaPlayer.enable(on);
  return on;
}

/**
 * Switches the media player at once, then keeps the choice in the record (every other field
 * as stored). A record that cannot be read is not written over.
 */
export async function setMediaControls(
  on: boolean,
  storage: AppSettingsStorage = appSettingsStorage(),
): Promise<void> {
  if (IN_SHELL) await mediaPlayer.enable(on);
  const record = await storage.read();
  await storage.write({ ...(isRecord(record) ? record : {}), [MEDIA_CONTROLS_FIELD]: on });
}

export interface MediaControls {
  /** Null until the record has been read. */
  readonly on: boolean | null;
  readonly saving: boolean;
  readonly failed: boolean;
  readonly set: (on: boolean) => void;
}

/** The Media controls switch: the stored choice, and the way to change it. */
export function useMediaControls(storage?: AppSettingsStorage): MediaControls {
  const [on, setOn] = useState<boolean | null>(null);
  const [saving, setSaving] = useState(false);
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    let current = true;
    void (storage ?? appSettingsStorage())
      .read()
      .catch(() => null)
      .then((record) => {
        if (current) setOn(mediaControlsOn(record));
      });
    return () => {
      current = false;
    };
  }, [storage]);
  const set = (next: boolean) => {
    setOn(next);
    setSaving(true);
    setFailed(false);
    setMediaControls(next, storage)
      .catch(() => setFailed(true))
      .finally(() => setSaving(false));
  };
  return { on, saving, failed, set };
}
