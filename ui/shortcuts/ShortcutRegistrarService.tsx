import { useEffect } from "react";
import { emit, getWindow, listen, shortcuts, type Unlisten } from "../bridge";
import { whenBarListens } from "./barListening";
import { bootstrapShortcuts } from "./shortcutModel";
import { REGISTRATION_QUERY, ShortcutRegistrar, type RegistrarShell } from "./shortcutRegistrar";
import { normaliseShortcuts } from "./shortcutList";
import { shortcutLog } from "./shortcutLog";

const MAIN_WINDOW = "main";

async function toggleMainWindow(): Promise<void> {
  const main = await getWindow(MAIN_WINDOW);
  if (await main.isVisible()) {
    await main.hide();
  } else {
    await main.show();
    await main.setFocus();
  }
}

async function openPreferences(): Promise<void> {
  const main = await getWindow(MAIN_WINDOW);
  await main.show();
  await main.setFocus();
  await main.emitTo("open-preferences", null);
}

const registrarShell: RegistrarShell = {
  // Presses act on the bar, so they wait until it listens.
  register: (accelerator, onPress) =>
    shortcuts.register(accelerator, () => void whenBarListens().then(onPress)),
  unregisterAll: () => shortcuts.unregisterAll(),
  emit,
  openPreferences,
  log: shortcutLog,
};

async function subscribe(
  event: string,
  failure: string,
  handler: (payload: unknown) => void,
): Promise<Unlisten | null> {
  try {
    return await listen(event, ({ payload }) => handler(payload));
  } catch (error) {
    shortcutLog.error(failure, error);
    return null;
  }
}

const isRecordingState = (payload: unknown): payload is { active: boolean } =>
  typeof payload === "object" &&
  payload !== null &&
  typeof (payload as { active?: unknown }).active === "boolean";

/**
 * The main window's system-wide shortcuts: registers the stored list, follows the editor's
 * changes and recording, and shows or hides the window. Renders nothing.
 */
export function ShortcutRegistrarService() {
  useEffect(() => {
    const registrar = new ShortcutRegistrar(registrarShell);
    void registrar.start(() => bootstrapShortcuts({ log: shortcutLog }));
    const subscriptions = Promise.all([
      subscribe("toggle-main-window", "Failed to setup toggle listener:", () => {
        toggleMainWindow().catch((error: unknown) =>
          shortcutLog.error("Failed to toggle the main window:", error),
        );
      }),
      subscribe("shortcuts-changed", "Failed to setup shortcuts change listener:", (payload) => {
        // Read like a stored list: another window sent it, so unknown or invalid entries fall back.
        if (Array.isArray(payload))
          void registrar.shortcutsChanged(normaliseShortcuts({ shortcuts: payload }).list);
      }),
      subscribe(REGISTRATION_QUERY, "Failed to setup shortcut status listener:", () => {
        void registrar.resendResult();
      }),
      subscribe("shortcut-recording-state", "Failed to setup recording listener:", (payload) => {
        if (isRecordingState(payload)) void registrar.recordingState(payload.active);
      }),
    ]);
    return () => {
      void subscriptions.then((unlisteners) =>
        unlisteners.forEach((unlisten) => void unlisten?.().catch(() => undefined)),
      );
    };
  }, []);
  return null;
}
