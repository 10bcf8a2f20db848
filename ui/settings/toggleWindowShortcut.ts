import { invoke, openStore } from "../bridge";
import { APP_SETTINGS_KEY, APP_SETTINGS_STORE } from "../appSettings/appSettingsStorage";

export const DEFAULT_TOGGLE_WINDOW_SHORTCUT = "CommandOrControl+Shift+Space";

const MODIFIERS = new Set(["CommandOrControl", "Control", "Alt", "Shift"]);

/** At least two parts, at least one a modifier and at least one not. */
export function isValidShortcut(accelerator: string): boolean {
  const parts = accelerator.split("+");
  return (
    parts.length >= 2 &&
    parts.some((part) => MODIFIERS.has(part)) &&
    parts.some((part) => !MODIFIERS.has(part))
  );
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function validAccelerator(value: unknown): string | null {
  return typeof value === "string" && isValidShortcut(value) ? value : null;
}

/**
 * The show/hide accelerator of a stored settings record: the `toggle-window` entry of its
 * shortcut list, else (only while there is no list) the older single `globalShortcut`.
 */
export function toggleWindowShortcutOf(record: unknown): string {
  if (!isRecord(record)) return DEFAULT_TOGGLE_WINDOW_SHORTCUT;
  if (Array.isArray(record.shortcuts)) {
    const entry = record.shortcuts.find(
      (item): item is Record<string, unknown> => isRecord(item) && item.action === "toggle-window",
    );
    return validAccelerator(entry?.shortcut) ?? DEFAULT_TOGGLE_WINDOW_SHORTCUT;
  }
  return validAccelerator(record.globalShortcut) ?? DEFAULT_TOGGLE_WINDOW_SHORTCUT;
}

async function storedToggleWindowShortcut(): Promise<string> {
  try {
    const store = await openStore(APP_SETTINGS_STORE);
    return toggleWindowShortcutOf(await store.get(APP_SETTINGS_KEY));
  } catch {
    return DEFAULT_TOGGLE_WINDOW_SHORTCUT;
  }
}

/** Shows the show/hide accelerator next to the tray's Show Window item, labelled `label`. */
export async function updateToggleWindowShortcutDisplay(
  label: string,
  accelerator?: string,
): Promise<void> {
  try {
    const shortcut = accelerator ?? (await storedToggleWindowShortcut());
    await invoke("update_shortcut_display", { shortcut, label });
  } catch {
    // The tray keeps its previous text.
  }
}
