import { isRecord } from "../appSettings";
// The shortcut list: its entries, defaults and the rules a stored list is read with.
import { isValidShortcut, keysOf } from "./accelerators";

export type ShortcutAction = "toggle-window" | "toggle-playback" | "toggle-timer" | "toggle-mode";

export interface ShortcutEntry {
  action: ShortcutAction;
  shortcut: string;
  enabled: boolean;
}

export const DEFAULT_TOGGLE_WINDOW_SHORTCUT = "CommandOrControl+Shift+Space";

/** The order of this list is the order of the shortcuts everywhere. */
export const DEFAULT_SHORTCUTS: readonly ShortcutEntry[] = [
  { action: "toggle-window", shortcut: DEFAULT_TOGGLE_WINDOW_SHORTCUT, enabled: true },
  { action: "toggle-playback", shortcut: "CommandOrControl+Shift+P", enabled: true },
  { action: "toggle-timer", shortcut: "CommandOrControl+Shift+T", enabled: true },
  { action: "toggle-mode", shortcut: "CommandOrControl+Shift+Y", enabled: true },
];

export const SHORTCUT_METADATA: Record<
  ShortcutAction,
  { labelKey: string; descriptionKey: string; event: string }
> = {
  "toggle-window": {
    labelKey: "settings.shortcuts.toggleWindow.label",
    descriptionKey: "settings.shortcuts.toggleWindow.description",
    event: "toggle-main-window",
  },
  "toggle-playback": {
    labelKey: "settings.shortcuts.togglePlayback.label",
    descriptionKey: "settings.shortcuts.togglePlayback.description",
    event: "shortcut-toggle-playback",
  },
  "toggle-timer": {
    labelKey: "settings.shortcuts.toggleTimer.label",
    descriptionKey: "settings.shortcuts.toggleTimer.description",
    event: "shortcut-toggle-timer",
  },
  "toggle-mode": {
    labelKey: "settings.shortcuts.toggleMode.label",
    descriptionKey: "settings.shortcuts.toggleMode.description",
    event: "shortcut-toggle-mode",
  },
};

/** The combination that opens the Preferences view; not in the list, not editable. */
export const PREFERENCES_SHORTCUT = "CommandOrControl+Comma";

/**
 * The action of the first enabled entry other than `action` that is the same keys, or null.
 * Keys compare as they are on this platform: Control and CommandOrControl are both Ctrl.
 */
export function findConflictingShortcut(
  accelerator: string,
  action: ShortcutAction,
  list: readonly ShortcutEntry[],
): ShortcutAction | null {
  const keys = keysOf(accelerator);
  const other = list.find(
    (entry) => entry.enabled && entry.action !== action && keysOf(entry.shortcut) === keys,
  );
  return other?.action ?? null;
}

const validAccelerator = (value: unknown): value is string =>
  typeof value === "string" && isValidShortcut(value);

function storedEntry(stored: unknown[], action: ShortcutAction): ShortcutEntry | null {
  const entry = stored.find((item) => isRecord(item) && item.action === action);
  if (!isRecord(entry) || !validAccelerator(entry.shortcut)) return null;
  if (typeof entry.enabled !== "boolean") return null;
  return { action, shortcut: entry.shortcut, enabled: entry.enabled };
}

const sameEntry = (a: unknown, b: ShortcutEntry) =>
  isRecord(a) && a.action === b.action && a.shortcut === b.shortcut && a.enabled === b.enabled;

export interface NormalisedShortcuts {
  list: ShortcutEntry[];
  /** The record exists and should be written back with `list`. */
  needsWrite: boolean;
}

/**
 * The shortcut list a stored record stands for: one entry per default action in default
 * order, the stored one when it is valid; else the older `globalShortcut` for show/hide;
 * else the defaults.
 */
export function normaliseShortcuts(record: unknown): NormalisedShortcuts {
  const defaults = DEFAULT_SHORTCUTS.map((entry) => ({ ...entry }));
  if (!isRecord(record)) return { list: defaults, needsWrite: false };
  const stored = record.shortcuts;
  if (Array.isArray(stored)) {
    const list = defaults.map((entry) => storedEntry(stored, entry.action) ?? entry);
    const differs =
      stored.length !== list.length || list.some((entry, i) => !sameEntry(stored[i], entry));
    return { list, needsWrite: differs || "globalShortcut" in record };
  }
  const legacy = record.globalShortcut;
  if (validAccelerator(legacy)) defaults[0] = { ...defaults[0]!, shortcut: legacy };
  return { list: defaults, needsWrite: true };
}
