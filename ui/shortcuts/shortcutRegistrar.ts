import { keysOf } from "./accelerators";
import {
  DEFAULT_SHORTCUTS,
  PREFERENCES_SHORTCUT,
  SHORTCUT_METADATA,
  type ShortcutAction,
  type ShortcutEntry,
} from "./shortcutList";

export interface RegistrationResult {
  success: boolean;
  shortcuts: ShortcutEntry[];
  error?: string;
  failedAction?: ShortcutAction;
}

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
 */
export class ShortcutRegistrar {
  private queue: Promise<void> = Promise.resolve();
  private lastComplete: ShortcutEntry[] = copyOf(DEFAULT_SHORTCUTS);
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
      const list = this.pending ?? this.lastComplete;
      this.pending = null;
      await this.pass(list);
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
    try {
      await this.shell.emit("shortcuts-registration-result", result);
    } catch (error) {
      this.shell.log.error("Failed to report shortcut registration:", error);
    }
  }

  private async pass(list: readonly ShortcutEntry[]): Promise<void> {
    try {
      await this.shell.unregisterAll();
      const taken: string[] = [];
      for (const entry of list) {
        if (!entry.enabled) continue;
        const event = SHORTCUT_METADATA[entry.action].event;
        try {
          await this.shell.register(entry.shortcut, () => void this.shell.emit(event));
        } catch (error) {
          this.shell.log.error(`Failed to register shortcut for ${entry.action}:`, error);
          await this.report({
            success: false,
            shortcuts: copyOf(this.lastComplete),
            error: errorText(error),
            failedAction: entry.action,
          });
          return;
        }
        taken.push(entry.shortcut);
      }
      await this.registerPreferences(taken);
      this.lastComplete = copyOf(list);
      await this.report({ success: true, shortcuts: copyOf(list) });
    } catch (error) {
      this.shell.log.error("Failed to register shortcuts:", error);
      await this.report({
        success: false,
        shortcuts: copyOf(this.lastComplete),
        error: errorText(error),
      });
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
