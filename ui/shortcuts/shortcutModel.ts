import { emit } from "../bridge";
import { shortcutLog } from "./shortcutLog";
import {
  isRecord,
  shellSettingsStorage,
  UnreadableSettingsError,
  type AppSettingsStorage,
} from "../appSettings";
import { normaliseShortcuts, type ShortcutEntry } from "./shortcutList";
import { updateToggleWindowShortcutDisplay } from "./toggleWindowShortcut";

function withShortcuts(record: unknown, list: readonly ShortcutEntry[]): Record<string, unknown> {
  const rest: Record<string, unknown> = isRecord(record) ? { ...record } : {};
  delete rest.globalShortcut;
  return { ...rest, shortcuts: list.map((entry) => ({ ...entry })) };
}

export interface ShortcutModelOptions {
  storage?: AppSettingsStorage;
  log?: Pick<Console, "error" | "warn">;
}

/** Reads, normalises and (when the record exists and needs it) writes back the list. */
export async function bootstrapShortcuts(
  options: ShortcutModelOptions = {},
): Promise<ShortcutEntry[]> {
  const storage = options.storage ?? shellSettingsStorage;
  const log = options.log ?? shortcutLog;
  const record = await storage.read();
  const { list, needsWrite } = normaliseShortcuts(record);
  if (isRecord(record) && needsWrite) {
    log.warn("Stored shortcuts corrected:", JSON.stringify(record.shortcuts ?? null));
    // Read again right before writing, so another writer's fresh fields are kept.
    await storage.write(withShortcuts(await storage.read(), list));
  }
  return list;
}

/**
 * The record to put the list into. One that is there but cannot be used (text that is not
 * JSON, a value that is not an object) is replaced, as the player replaces it, once a copy of
 * it is kept aside; a store that cannot be read at all is an error.
 */
async function recordToUpdate(
  storage: AppSettingsStorage,
  log: Pick<Console, "warn">,
): Promise<unknown> {
  let record: unknown;
  try {
    record = await storage.read();
  } catch (error) {
    if (!(error instanceof UnreadableSettingsError)) throw error;
    record = undefined;
  }
  if (record === null || isRecord(record)) return record;
  const copy = await storage.keepAside();
  log.warn(`Unreadable settings replaced; the old ones are kept as ${copy}`);
  return null;
}

/**
 * Stores the list (all other fields of the record unchanged, the older `globalShortcut`
 * dropped), then announces it to the registrar and the tray. A store failure rejects and
 * nothing is announced.
 */
export async function performShortcutSave(
  list: readonly ShortcutEntry[],
  label: string | undefined,
  options: ShortcutModelOptions = {},
): Promise<void> {
  const storage = options.storage ?? shellSettingsStorage;
  const log = options.log ?? shortcutLog;
  const record = await recordToUpdate(storage, log);
  await storage.write(withShortcuts(record, list));
  try {
    await emit("shortcuts-changed", list);
    const toggleWindow = list.find((entry) => entry.action === "toggle-window");
    if (toggleWindow && label)
      await updateToggleWindowShortcutDisplay(label, toggleWindow.shortcut);
  } catch (error) {
    log.error("Failed to sync shortcuts with runtime:", error);
  }
}
