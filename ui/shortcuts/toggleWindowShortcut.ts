import { invoke } from "../bridge";
import { shellSettingsStorage } from "../appSettings";
import { DEFAULT_TOGGLE_WINDOW_SHORTCUT, normaliseShortcuts } from "./shortcutList";

/** The show/hide accelerator a stored settings record stands for. */
export function toggleWindowShortcutOf(record: unknown): string {
  const entry = normaliseShortcuts(record).list.find((item) => item.action === "toggle-window");
  return entry?.shortcut ?? DEFAULT_TOGGLE_WINDOW_SHORTCUT;
}

async function storedToggleWindowShortcut(): Promise<string> {
  try {
    return toggleWindowShortcutOf(await shellSettingsStorage.read());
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
