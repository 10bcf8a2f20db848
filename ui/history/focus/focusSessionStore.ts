import type { TimerSessionRecord } from "../../timer";
import { dayKey } from "../shared/historyFormats";
import { historyLog } from "../shared/historyLog";
import { SerialWrites } from "../shared/serialWrites";
import { firstOfEachId, storedId } from "../shared/storedFields";
import type { StoredList } from "../shared/storedList";
import { readFocusSession, storedFocusSession, type FocusSession } from "./focusSession";
import { focusSessionStorage, type FocusSessionStorage } from "./focusSessionStorage";
import { focusStats, type FocusStats } from "./focusStats";

export interface FocusSessionStoreOptions {
  now?: () => number;
  newId?: () => string;
  log?: Pick<Console, "error">;
}

export interface FocusSessionState {
  /** The sessions that can be shown, most recently recorded first. */
  readonly sessions: readonly FocusSession[];
  readonly stats: FocusStats;
  /** The stored list has been read (or failed to be). */
  readonly loaded: boolean;
}

// Where changes go: nowhere before the first read has ended, the main list once it was read,
// the pending list when it could not be, and nowhere when neither could.
type WriteTarget = "none" | "main" | "pending";

class NoReadableStoreError extends Error {
  constructor() {
    super("neither the session list nor the pending list could be read");
  }
}

/**
 * Every focus session ever recorded. The stored list is read once; until that read ends
 * nothing is written, and after it a new session is appended to the stored list where the
 * list can take appends, and every other change writes the whole list. Elements that cannot
 * be shown are kept in the list as they were stored. When the stored list cannot be read it
 * is never written in this launch: what is recorded goes to the pending list, which the next
 * launch that can read the stored list moves into it.
 */
export class FocusSessionStore {
  private readonly now: () => number;
  private readonly newId: () => string;
  private readonly log: Pick<Console, "error">;
  private readonly listeners = new Set<() => void>();

  // The whole list as stored, shown or not, newest first.
  private entries: readonly unknown[] = [];
  private state: FocusSessionState & { readonly statsDay: string };
  private loading: Promise<void> | null = null;
  private target: WriteTarget = "none";
  private clearPending = false;
  private readonly writes = new SerialWrites(() => this.writeChanges());
  // Appends go out one after the other, so the list in the shell keeps the order of the page.
  private appends: Promise<void> = Promise.resolve();

  constructor(
    private readonly storage: FocusSessionStorage,
    options: FocusSessionStoreOptions = {},
  ) {
    this.now = options.now ?? Date.now;
    this.newId = options.newId ?? (() => crypto.randomUUID());
    this.log = options.log ?? historyLog;
    this.state = this.stateOf([], false);
  }

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** The current state; today's statistics follow the date also when nothing changed. */
  readonly getState = (): FocusSessionState => {
    if (this.state.statsDay !== dayKey(this.now())) {
      this.state = this.stateOf(this.state.sessions, this.state.loaded);
    }
    return this.state;
  };

  /** Reads the stored list; once per store, later calls get the same read. */
  start(): Promise<void> {
    this.loading ??= this.load();
    return this.loading;
  }

  /** Keeps a copy of `record` with a new id in front of the list. */
  readonly addSession = (record: TimerSessionRecord): FocusSession => {
    const session = storedFocusSession(record, this.newId());
    this.entries = [session, ...this.entries];
    const shown = readFocusSession(session)
      ? [session, ...this.state.sessions]
      : this.state.sessions;
    this.publish(shown, this.state.loaded);
    const appendable = this.storage.main.append !== undefined;
    if (this.state.loaded && this.target === "main" && !this.clearPending && appendable) {
      this.appends = this.appends.then(() => this.appendSession(session));
    } else {
      this.persist();
    }
    return session;
  };

  // One session to the stored list, at a cost that does not grow with it; when that fails the
  // whole list is written instead, which holds it.
  private async appendSession(session: FocusSession): Promise<void> {
    const list = this.storage.main;
    try {
      if (!list.append) throw new Error("the stored list takes no appends");
      await list.append(session);
    } catch (error) {
      this.log.error("Failed to save timer sessions:", error);
      this.persist();
    }
  }

  private async load(): Promise<void> {
    const main = await this.readList(this.storage.main, "stored sessions");
    const pending = await this.readList(this.storage.pending, "pending sessions");
    // Sessions added while the read ran are newer than anything stored.
    const early = this.entries;
    // A pending session joins once, and not when the stored list holds its id already.
    const seen = new Set<string>();
    if (main.ok) {
      for (const entry of main.list) {
        const id = storedId(entry);
        if (id !== null) seen.add(id);
      }
      this.entries = [...early, ...firstOfEachId(pending.list, seen), ...main.list];
      this.target = "main";
      this.clearPending = pending.list.length > 0;
    } else {
      this.entries = [...early, ...firstOfEachId(pending.list, seen)];
      this.target = pending.ok ? "pending" : "none";
    }
    this.publish(this.shownSessions(), true);
    if (early.length > 0 || this.clearPending) this.persist();
  }

  private async readList(
    list: StoredList,
    what: string,
  ): Promise<{ ok: boolean; list: readonly unknown[] }> {
    try {
      const value = await list.read();
      if (value === null || value === undefined) return { ok: true, list: [] };
      if (Array.isArray(value)) return { ok: true, list: value };
      throw new Error(
        `the ${what} are ${typeof value === "object" ? "an object" : `a ${typeof value}`}, not a list`,
      );
    } catch (error) {
      this.log.error("Failed to load timer sessions:", error);
      return { ok: false, list: [] };
    }
  }

  private shownSessions(): FocusSession[] {
    const shown: FocusSession[] = [];
    for (const entry of this.entries) {
      const session = readFocusSession(entry);
      if (session) shown.push(session);
    }
    return shown;
  }

  private stateOf(sessions: readonly FocusSession[], loaded: boolean) {
    const now = this.now();
    return { sessions, stats: focusStats(sessions, now), loaded, statsDay: dayKey(now) };
  }

  private publish(sessions: readonly FocusSession[], loaded: boolean): void {
    this.state = this.stateOf(sessions, loaded);
    for (const listener of [...this.listeners]) listener();
  }

  private persist(): void {
    if (!this.state.loaded) return;
    if (this.target === "none") {
      this.log.error("Failed to save timer sessions:", new NoReadableStoreError());
      return;
    }
    this.writes.request();
  }

  private async writeChanges(): Promise<void> {
    try {
      await this.writeList(this.entries);
    } catch (error) {
      this.log.error("Failed to save timer sessions:", error);
    }
  }

  private async writeList(list: readonly unknown[]): Promise<void> {
    if (this.target === "pending") {
      await this.storage.pending.write(list);
      return;
    }
    await this.storage.main.write(list);
    if (!this.clearPending) return;
    // The pending sessions are in the stored list now; a copy left behind is merged by id.
    await this.storage.pending.write([]);
    this.clearPending = false;
  }
}

let mainWindowStore: FocusSessionStore | null = null;

/** The main window's store; the first call starts reading the stored list. */
export function focusSessionStore(): FocusSessionStore {
  if (!mainWindowStore) {
    mainWindowStore = new FocusSessionStore(focusSessionStorage());
    void mainWindowStore.start();
  }
  return mainWindowStore;
}
