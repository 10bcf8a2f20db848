import { appSettingsStorage, isRecord, type AppSettingsStorage } from "../../appSettings";
import { FADE_SECONDS, clampFadeSeconds } from "./sleepTimer";

/** The settings record's field of the sleep timer's fade length, in seconds. */
export const SLEEP_FADE_FIELD = "sleepFadeSeconds";

export const sleepFadeOf = (record: unknown): number => {
  const stored = isRecord(record) ? record[SLEEP_FADE_FIELD] : undefined;
  return typeof stored === "number" ? clampFadeSeconds(stored) : FADE_SECONDS.default;
};

/** The stored fade length; the default when the record cannot be read. */
export async function readSleepFade(
  storage: AppSettingsStorage = appSettingsStorage(),
): Promise<number> {
  return sleepFadeOf(await storage.read().catch(() => null));
}

/** Keeps the fade length in the record, every other field as stored. */
export async function saveSleepFade(
  seconds: number,
  storage: AppSettingsStorage = appSettingsStorage(),
): Promise<void> {
  const record = await storage.read();
  await storage.write({
    ...(isRecord(record) ? record : {}),
    [SLEEP_FADE_FIELD]: clampFadeSeconds(seconds),
  });
}
