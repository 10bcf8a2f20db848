import { invoke, IN_SHELL, useShellEvents, type EventSubscription } from "../bridge";
import i18n from "../i18n";
import type { TriggerSource } from "../player";
import { toPreferencesSection, type PreferencesSection } from "../settings";
import { SHORTCUT_METADATA, type ShortcutAction } from "../shortcuts";

/** Null when an action was applied, else why it was not, in words for the one who asked. */
export type ActionAnswer = string | null;
/** An answer, or one to come once what the action needs is there (the restored mix). */
export type ActionResult = ActionAnswer | Promise<ActionAnswer>;

/**
 * Everything the main window can be asked to do, with one handler each: its own controls,
 * the tray, the system-wide shortcuts and other programs (the remote actions) all run the
 * same one.
 */
export interface MainWindowActions {
  "open-preferences": (section: PreferencesSection) => void;
  "toggle-playback": (source: TriggerSource) => void;
  "toggle-mode": (source: TriggerSource) => void;
  "toggle-timer": (source: TriggerSource) => void;
  play: (source: TriggerSource) => ActionResult;
  pause: (source: TriggerSource) => ActionResult;
  next: (source: TriggerSource) => ActionResult;
  previous: (source: TriggerSource) => ActionResult;
  "apply-preset": (name: string, source: TriggerSource) => ActionResult;
  "toggle-sound": (id: string, source: TriggerSource) => ActionResult;
  "set-mode": (mode: "nature" | "lofi", source: TriggerSource) => ActionResult;
  /** The master volume, 0 to 1, over the mix and the lo-fi stream. */
  "set-volume": (volume: number, source: TriggerSource) => ActionResult;
  /** A countdown of that many minutes; 0 starts the stopwatch. */
  "start-timer": (minutes: number) => ActionResult;
  "stop-timer": () => ActionResult;
  "reset-timer": () => ActionResult;
  /**
   * The sounds fade out and stop in that many minutes, or when the focus timer's run ends;
   * 0 turns the sleep timer off.
   */
  sleep: (choice: number | "focus-end") => ActionResult;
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

type RemoteRoute = (actions: MainWindowActions, parameter: unknown) => ActionResult;

const applied = (run: () => void): ActionAnswer => {
  run();
  return null;
};
const text = (parameter: unknown) => (typeof parameter === "string" ? parameter : "");
const number = (parameter: unknown) => (typeof parameter === "number" ? parameter : NaN);

/**
 * The actions the shell runs for other programs, by the names they use. The shell checked
 * each parameter's type and range; show, toggle-window and quit it runs itself.
 */
export const REMOTE_ACTION_ROUTES: ReadonlyMap<string, RemoteRoute> = new Map<string, RemoteRoute>([
  ["play", (actions) => actions.play("remote")],
  ["pause", (actions) => actions.pause("remote")],
  ["toggle-playback", (actions) => applied(() => actions["toggle-playback"]("remote"))],
  ["next", (actions) => actions.next("remote")],
  ["previous", (actions) => actions.previous("remote")],
  ["preset", (actions, name) => actions["apply-preset"](text(name), "remote")],
  ["sound", (actions, id) => actions["toggle-sound"](text(id), "remote")],
  ["mode", (actions, mode) => actions["set-mode"](mode === "lofi" ? "lofi" : "nature", "remote")],
  ["volume", (actions, volume) => actions["set-volume"](number(volume), "remote")],
  ["timer-start", (actions, minutes) => actions["start-timer"](number(minutes))],
  ["timer-toggle", (actions) => applied(() => actions["toggle-timer"]("remote"))],
  ["timer-stop", (actions) => actions["stop-timer"]()],
  ["timer-reset", (actions) => actions["reset-timer"]()],
  ["sleep", (actions, minutes) => actions.sleep(number(minutes))],
  [
    "preferences",
    (actions, section) => applied(() => actions["open-preferences"](toPreferencesSection(section))),
  ],
]);

interface RemoteActionCall {
  readonly id: number;
  readonly name: string;
  readonly parameter: unknown;
}

/** Runs one remote action and tells the shell how it went; every call gets its answer. */
export async function runRemoteAction(
  actions: MainWindowActions,
  call: RemoteActionCall,
): Promise<void> {
  const route = REMOTE_ACTION_ROUTES.get(call.name);
  let refusal: ActionAnswer;
  try {
    refusal = route
      ? await route(actions, call.parameter)
      : i18n.t("remote.unknownAction", { name: call.name });
  } catch (error) {
    refusal = i18n.t("remote.failed", { name: call.name, error: String(error) });
  }
  await invoke("remote_action_done", { id: call.id, refusal }).catch(() => undefined);
}

/** The shell events that ask the window for an action, and how each one asks. */
export const SHELL_ACTION_ROUTES: ReadonlyMap<string, ShellRoute> = new Map([
  // The tray's Preferences entries and the fixed Preferences shortcut name a section.
  [
    "open-preferences",
    (actions, payload) => actions["open-preferences"](toPreferencesSection(payload)),
  ],
  ...shortcutRoutes,
  // The tray's Sleep Timer entries: minutes, "focus-end", or 0 for Off.
  [
    "tray-sleep",
    (actions, payload) => void actions.sleep(payload === "focus-end" ? payload : number(payload)),
  ],
  [
    "remote-action",
    (actions, payload) => void runRemoteAction(actions, payload as RemoteActionCall),
  ],
]);

/**
 * Dispatches the shell's action events into `actions` for as long as the calling window
 * lives; `onListening` runs once every event is subscribed, and the shell then sends the
 * remote actions that were waiting for the page.
 */
export function useShellActions(actions: MainWindowActions, onListening?: () => void): void {
  const subscriptions: EventSubscription[] = IN_SHELL
    ? [...SHELL_ACTION_ROUTES].map(([event, route]) => [
        event,
        ({ payload }: { payload: unknown }) => route(actions, payload),
      ])
    : [];
  useShellEvents(subscriptions, [actions], () => {
    onListening?.();
    if (IN_SHELL) void invoke("remote_actions_listening").catch(() => undefined);
  });
}
