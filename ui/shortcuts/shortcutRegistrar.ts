import { keysOf } from "./accelerators";
import {
  DEFAULT_SHORTCUTS,
  PREFERENCES_SHORTCUT,
  SHORTCUT_METADATA,
  type ShortcutAction,
  type ShortcutEntry,
} from "./shortcutList";

/** An entry the system refused; its row shows the error. */
export interface RegistrationFailure {
  action: ShortcutAction;
  error: string;
}

export interface RegistrationResult {
  success: boolean;
  /** The list as registered: a refused entry shows the combination it kept, if any. */
  shortcuts: ShortcutEntry[];
  /** The entries that were refused; absent when the pass as a whole failed. */
  failures?: RegistrationFailure[];
  /** Why the pass as a whole failed. */
  error?: string;
}

/** Asks the registrar to send its last `shortcuts-registration-result` again. */
export const REGISTRATION_QUERY = "shortcuts-registration-query";

/** What the registrar needs from the shell. */
export interface RegistrarShell {
  register(accelerator: string, onPress: () => void): Promise<void>;
  unregisterAll(): Promise<void>;
  emit(event: string, payload?: unknown): Promise<void>;
  /** The fixed combination: show the main window and open Preferences at General. */
  openPreferences(): Promise<void>;
  log: Pick<Console, "error" | "info">;
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

const copyOf = (list: readonly ShortcutEntry[]) => list.map((entry) => ({ ...entry }));

/**
 * Owns the system-wide registrations of the main window. Passes (unregister everything,
 * register the list, register the fixed combination, report) run one at a time in the
 * order they were asked for, so a restore followed by a new list ends with the new list.
 * Each entry is registered on its own: one the system refuses keeps the combination it held
 * before, and the entries after it and the fixed combination are registered all the same.
 */
export class ShortcutRegistrar {
  private queue: Promise<void> = Promise.resolve();
  // The list of the last pass as registered, and what each action held then.
  private lastRegistered: ShortcutEntry[] = copyOf(DEFAULT_SHORTCUTS);
  private holding = new Map<ShortcutAction, string>();
  private lastResult: RegistrationResult | null = null;
  // A list that arrived while the editor recorded; registered on restore.
  private pending: ShortcutEntry[] | null = null;
  private suspended = false;

  constructor(private readonly shell: RegistrarShell) {}

  /** Resolves when every pass asked for so far has run. */
  settled(): Promise<void> {
    return this.queue;
  }

  start(bootstrap: () => Promise<ShortcutEntry[]>): Promise<void> {
    return this.enqueue(async () => {
      try {
        const list = await bootstrap();
        await this.pass(list);
      } catch (error) {
        this.shell.log.error("Failed to setup global shortcuts:", error);
      }
    });
  }

  shortcutsChanged(list: ShortcutEntry[]): Promise<void> {
    return this.enqueue(async () => {
      if (this.suspended) this.pending = copyOf(list);
      else await this.pass(list);
    });
  }

  recordingState(active: boolean): Promise<void> {
    return this.enqueue(async () => {
      if (active === this.suspended) return;
      this.suspended = active;
      if (active) {
        await this.unregisterAll();
        return;
      }
      const list = this.pending ?? this.lastRegistered;
      this.pending = null;
      await this.pass(list);
    });
  }

  /** Sends the last pass's result again, after any pass already asked for. */
  resendResult(): Promise<void> {
    return this.enqueue(async () => {
      if (this.lastResult) await this.report(this.lastResult);
    });
  }

  private enqueue(job: () => Promise<void>): Promise<void> {
    this.queue = this.queue.then(job, job);
    return this.queue;
  }

  private async unregisterAll(): Promise<void> {
    try {
      await this.shell.unregisterAll();
    } catch (error) {
      this.shell.log.error("Failed to unregister shortcuts:", error);
    }
  }

  private async report(result: RegistrationResult): Promise<void> {
    this.lastResult = result;
    try {
      await this.shell.emit("shortcuts-registration-result", result);
    } catch (error) {
      this.shell.log.error("Failed to report shortcut registration:", error);
    }
  }

  private async pass(list: readonly ShortcutEntry[]): Promise<void> {
    try {
      await this.shell.unregisterAll();
    } catch (error) {
      this.shell.log.error("Failed to register shortcuts:", error);
      await this.report({
        success: false,
        shortcuts: copyOf(this.lastRegistered),
        error: errorText(error),
      });
      return;
    }
    const registered: ShortcutEntry[] = [];
    const failures: RegistrationFailure[] = [];
    const holding = new Map<ShortcutAction, string>();
    for (const entry of list) {
      const kept = entry.enabled ? await this.registerEntry(entry, failures) : null;
      if (kept !== null) holding.set(entry.action, kept);
      registered.push({ ...entry, shortcut: kept ?? entry.shortcut });
    }
    await this.registerPreferences([...holding.values()]);
    this.holding = holding;
    this.lastRegistered = registered;
    await this.report({ success: failures.length === 0, shortcuts: copyOf(registered), failures });
  }

  /**
   * Registers the entry's combination; when the system refuses it, the one the action held
   * before. Returns the combination now registered, or null.
   */
  private async registerEntry(
    entry: ShortcutEntry,
    failures: RegistrationFailure[],
  ): Promise<string | null> {
    const event = SHORTCUT_METADATA[entry.action].event;
    const onPress = () => void this.shell.emit(event);
    try {
      await this.shell.register(entry.shortcut, onPress);
      return entry.shortcut;
    } catch (error) {
      this.shell.log.error(`Failed to register shortcut for ${entry.action}:`, error);
      failures.push({ action: entry.action, error: errorText(error) });
    }
    const previous = this.holding.get(entry.action);
    if (previous === undefined || keysOf(previous) === keysOf(entry.shortcut)) return null;
    try {
      await this.shell.register(previous, onPress);
      return previous;
    } catch (error) {
      this.shell.log.error(`Failed to keep the previous shortcut for ${entry.action}:`, error);
      return null;
    }
  }

  private async registerPreferences(taken: readonly string[]): Promise<void> {
    const preferencesKeys = keysOf(PREFERENCES_SHORTCUT);
    if (taken.some((shortcut) => keysOf(shortcut) === preferencesKeys)) {
      this.shell.log.info(`Settings shortcut ${PREFERENCES_SHORTCUT} skipped: an action uses it`);
      return;
    }
    try {
      await this.shell.register(PREFERENCES_SHORTCUT, () => void this.shell.openPreferences());
    } catch (error) {
      this.shell.log.error("Failed to register settings shortcut:", error);
    }
  }
}
