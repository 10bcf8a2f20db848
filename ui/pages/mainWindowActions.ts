import { IN_SHELL, useShellEvents, type EventSubscription } from "../bridge";
import type { TriggerSource } from "../player";
import { toPreferencesSection, type PreferencesSection } from "../settings";
import { SHORTCUT_METADATA, type ShortcutAction } from "../shortcuts";

/**
 * Everything the main window can be asked to do, with one handler each: its own controls,
 * the tray and the system-wide shortcuts all run the same one.
 */
export interface MainWindowActions {
  "open-preferences": (section: PreferencesSection) => void;
  "toggle-playback": (source: TriggerSource) => void;
  "toggle-mode": (source: TriggerSource) => void;
  "toggle-timer": (source: TriggerSource) => void;
}

type ShellRoute = (actions: MainWindowActions, payload: unknown) => void;

// Showing and hiding the window is the shell services' job, not the page's.
type WindowShortcut = Exclude<ShortcutAction, "toggle-window">;
const isWindowShortcut = (action: ShortcutAction): action is WindowShortcut =>
  action !== "toggle-window";

const shortcutRoutes = (Object.keys(SHORTCUT_METADATA) as ShortcutAction[])
  .filter(isWindowShortcut)
  .map((action): [string, ShellRoute] => [
    SHORTCUT_METADATA[action].event,
    (actions) => actions[action]("shortcut"),
  ]);

/** The shell events that ask the window for an action, and how each one asks. */
export const SHELL_ACTION_ROUTES: ReadonlyMap<string, ShellRoute> = new Map([
  // The tray's Preferences entries and the fixed Preferences shortcut name a section.
  [
    "open-preferences",
    (actions, payload) => actions["open-preferences"](toPreferencesSection(payload)),
  ],
  ...shortcutRoutes,
]);

/**
 * Dispatches the shell's action events into `actions` for as long as the calling window
 * lives; `onListening` runs once every event is subscribed.
 */
export function useShellActions(actions: MainWindowActions, onListening?: () => void): void {
  const subscriptions: EventSubscription[] = IN_SHELL
    ? [...SHELL_ACTION_ROUTES].map(([event, route]) => [
        event,
        ({ payload }: { payload: unknown }) => route(actions, payload),
      ])
    : [];
  useShellEvents(subscriptions, [actions], onListening);
}
