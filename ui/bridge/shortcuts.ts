import { invoke, listen } from "./core";
import type { Unlisten } from "./shell";

export type ShortcutHandler = (shortcut: string) => void;

interface ShortcutPress {
  shortcut: string;
  state: string;
}

const handlers = new Map<string, ShortcutHandler>();
let pressListener: Promise<Unlisten> | null = null;

// One listener serves every registration of this page; the shell sends each press to
// the window that registered the combination.
function ensurePressListener(): Promise<Unlisten> {
  if (!pressListener) {
    pressListener = listen<ShortcutPress>("deskview://shortcut", ({ payload }) => {
      if (payload?.state !== "Pressed") return;
      handlers.get(payload.shortcut)?.(payload.shortcut);
    });
    pressListener.catch(() => {
      pressListener = null;
    });
  }
  return pressListener;
}

export async function registerShortcut(shortcut: string, handler: ShortcutHandler): Promise<void> {
  await ensurePressListener();
  handlers.set(shortcut, handler);
  try {
    await invoke("shortcut|register", { shortcut });
  } catch (error) {
    if (handlers.get(shortcut) === handler) handlers.delete(shortcut);
    throw error;
  }
}

export async function unregisterShortcut(shortcut: string): Promise<void> {
  handlers.delete(shortcut);
  await invoke("shortcut|unregister", { shortcut });
}

export async function unregisterAllShortcuts(): Promise<void> {
  handlers.clear();
  await invoke("shortcut|unregister_all");
}

export function isShortcutRegistered(shortcut: string): Promise<boolean> {
  return invoke<boolean>("shortcut|is_registered", { shortcut });
}

/** "wayland" when the desktop session is Wayland (the app itself runs on XWayland), else "x11". */
export function shortcutSessionType(): Promise<string> {
  return invoke<string>("shortcut|session_type");
}
