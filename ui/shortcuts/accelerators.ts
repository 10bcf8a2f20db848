// Accelerator texts ("CommandOrControl+Shift+Space") as this app stores, compares and shows them.

/** `CommandOrControl` is the Ctrl key here; `Super` is the key with the logo (Meta). */
export const MODIFIERS: ReadonlySet<string> = new Set([
  "CommandOrControl",
  "Control",
  "Alt",
  "Shift",
  "Super",
]);

/** At least two parts, none empty, at least one a modifier and at least one not. */
export function isValidShortcut(accelerator: string): boolean {
  const parts = accelerator.split("+");
  return (
    parts.length >= 2 &&
    !parts.includes("") &&
    parts.some((part) => MODIFIERS.has(part)) &&
    parts.some((part) => !MODIFIERS.has(part))
  );
}

// Names that stand for the same physical modifier on Linux.
const MODIFIER_KEYS: Record<string, string> = {
  CommandOrControl: "Ctrl",
  CmdOrCtrl: "Ctrl",
  Command: "Ctrl",
  Cmd: "Ctrl",
  Control: "Ctrl",
  Ctrl: "Ctrl",
  Alt: "Alt",
  Option: "Alt",
  Shift: "Shift",
  Super: "Super",
  Meta: "Super",
};

/**
 * What the keys of an accelerator are on this platform: its modifiers as a set and its key,
 * so `Control+Shift+P` and `CommandOrControl+Shift+P` come out the same.
 */
export function keysOf(accelerator: string): string {
  const modifiers = new Set<string>();
  const keys: string[] = [];
  for (const part of accelerator.split("+")) {
    const modifier = MODIFIER_KEYS[part];
    if (modifier) modifiers.add(modifier);
    else keys.push(part.length === 1 ? part.toUpperCase() : part);
  }
  return [...[...modifiers].sort(), ...keys].join("+");
}

const DISPLAY: Record<string, string> = {
  CommandOrControl: "Ctrl",
  Command: "Ctrl",
  Control: "Ctrl",
  Ctrl: "Ctrl",
  Alt: "Alt",
  Shift: "Shift",
  Super: "Super",
  Meta: "Super",
  Space: "Space",
  ArrowUp: "↑",
  ArrowDown: "↓",
  ArrowLeft: "←",
  ArrowRight: "→",
  Escape: "Esc",
  Backspace: "⌫",
  Enter: "↵",
  Tab: "⇥",
};

/** The form shown in the editor: "CommandOrControl+Shift+Space" is "Ctrl + Shift + Space". */
export function displayParts(parts: readonly string[]): string {
  return parts.map((part) => DISPLAY[part] ?? part).join(" + ");
}

export function displayShortcut(accelerator: string): string {
  return displayParts(accelerator.split("+"));
}

type KeyPress = Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey">;

const MODIFIER_KEY_NAMES = new Set(["Control", "Meta", "Alt", "AltGraph", "Shift", "OS", "Super"]);

// Keys whose web names are also the names an accelerator uses.
function keyPart(key: string): string {
  if (key === " ") return "Space";
  // "+" joins the parts, so the key goes by its name.
  if (key === "+") return "Plus";
  if (key.length === 1) return key.toUpperCase();
  return key;
}

/**
 * The accelerator parts of a key press: its modifiers in a fixed order (Ctrl is stored as
 * `CommandOrControl`, so recorded and default combinations compare equal), then its key
 * unless the key pressed is itself a modifier.
 */
export function partsOfKeyPress(press: KeyPress): string[] {
  const parts: string[] = [];
  if (press.ctrlKey) parts.push("CommandOrControl");
  if (press.metaKey) parts.push("Super");
  if (press.altKey) parts.push("Alt");
  if (press.shiftKey) parts.push("Shift");
  if (!MODIFIER_KEY_NAMES.has(press.key)) parts.push(keyPart(press.key));
  return parts;
}
