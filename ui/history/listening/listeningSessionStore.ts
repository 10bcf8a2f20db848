import { dayKey } from "../shared/historyFormats";
import { historyLog } from "../shared/historyLog";
import { SerialWrites } from "../shared/serialWrites";
import type { StoredList } from "../shared/storedList";
import {
  dayRecordOf,
  fileSession,
  normaliseHistory,
  readDayRecord,
  readListeningSession,
  sessionsOf,
  unreadableRest,
  type ListeningSession,
  type ListeningDayRecord,
  type ListeningHistory,
} from "./listeningSession";
import {
  listeningSessionStorage,
  type ImmediateStorage,
  type ListeningSessionStorage,
} from "./listeningSessionStorage";
import { listeningStats, type ListeningStats } from "./listeningStats";

export interface ListeningSessionState {
  /** The day records that can be shown, in the stored order. */
  readonly records: readonly ListeningDayRecord[];
  readonly stats: ListeningStats;
  /** The stored history has been read (or failed to be). */
  readonly loaded: boolean;
}

export interface ListeningSessionStoreOptions {
  now?: () => number;
  log?: Pick<Console, "error">;
}

// Where changes go: nowhere before the first read has ended, the main history once it was
// read, the pending one when it could not be, and nowhere when neither could.
type WriteTarget = "none" | "main" | "pending";

class NoReadableStoreError extends Error {
  constructor() {
    super("neither the listening history nor the pending history could be read");
  }
}

const LOAD_FAILED = "Failed to load listening history:";
const SAVE_FAILED = "Failed to save listening history:";

/**
 * Every listening session ever closed, by the day it started. The stored history is read
 * once; until that read ends nothing is written. After it, where the stored history takes
 * appends, each day a change touched is appended alone (the store puts it in place of the
 * day with its date, or at the end), so a closed session costs the same at any length of the
 * history; otherwise, and after a write that failed, the history is written whole. When it
 * cannot be read it is never written in this launch: what is closed goes to the pending
 * history, which the next launch that can read the stored one files into it.
 */
export class ListeningSessionStore {
  private readonly now: () => number;
  private readonly log: Pick<Console, "error">;
  private readonly listeners = new Set<() => void>();

  private history: ListeningHistory = [];
  // Each element of the history as the view can draw it, so a change reads only its day again.
  private readRecords: readonly (ListeningDayRecord | null)[] = [];
  private state: ListeningSessionState & { readonly statsDay: string };
  private loading: Promise<void> | null = null;
  private target: WriteTarget = "none";
  // What the pending history and the sessions left at unload keep once the rest of them is
  // in the stored history: what cannot be read stays where it was. null: nothing to write.
  private pendingRest: ListeningHistory | null = null;
  private unloadedRest: ListeningHistory | null = null;
  // The id of the last launch's open session, cleared once it is in the stored history.
  private clearOpen: string | null = null;
  // The dates of the days changed since the last write; they go as appends unless the next
  // write of the stored history is whole (a failed write leaves the stored one unknown).
  private changedDays = new Set<string>();
  private wholeWrite = false;
  private readonly writes = new SerialWrites(() => this.writeChanges());

  constructor(
    private readonly storage: ListeningSessionStorage,
    options: ListeningSessionStoreOptions = {},
  ) {
    this.now = options.now ?? Date.now;
    this.log = options.log ?? historyLog;
    this.state = this.stateOf([], false);
  }

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** The current state; today's total follows the date also when nothing changed. */
  readonly getState = (): ListeningSessionState => {
    if (this.state.statsDay !== dayKey(this.now())) {
      this.state = this.stateOf(this.state.records, this.state.loaded);
    }
    return this.state;
  };

  /** Reads the stored history; once per store, later calls get the same read. */
  start(): Promise<void> {
    this.loading ??= this.load();
    return this.loading;
  }

  /** Files a closed session under the day it started. */
  readonly addSession = (session: ListeningSession): void => {
    if (!this.file(session)) return;
    this.persist();
  };

  /**
   * Files a session closed as the page goes away, where it survives the page: the local
   * storage history is written at once; the shell's store is written too, but that write may
   * not end, so the session also waits in local storage for the next start.
   */
  readonly addSessionAtUnload = (session: ListeningSession): void => {
    this.file(session);
    const unloaded = this.storage.closedAtUnload;
    if (!unloaded) {
      // Local storage writes end before they return: the history is saved by the time the
      // page is gone.
      if (this.state.loaded && this.target !== "none") void this.writeChanges();
      return;
    }
    // A write already under way must not clear the key after this session went in.
    this.unloadedRest = null;
    try {
      const kept = unloaded.read();
      unloaded.write(fileSession(Array.isArray(kept) ? kept : [], session));
    } catch (error) {
      this.log.error(SAVE_FAILED, error);
    }
    this.persist();
  };

  /**
   * Keeps the open session as it would be filed if the page went away now (null: none is
   * open), so that a page closed without an unload still leaves it for the next start.
   */
  readonly keepOpenSession = (session: ListeningSession | null): void => {
    try {
      if (session) this.storage.openSession.write(session);
      else this.storage.openSession.clear();
    } catch (error) {
      this.log.error(SAVE_FAILED, error);
    }
  };

  private file(session: ListeningSession): boolean {
    const filed = fileSession(this.history, session);
    if (filed === this.history) return false;
    this.changedDays.add(dayKey(session.startedAt));
    this.setHistory(filed);
    this.publish(this.shownRecords(), this.state.loaded);
    return true;
  }

  private async load(): Promise<void> {
    // Local storage is read before anything of this launch can be written there.
    const unloaded = this.readImmediate(this.storage.closedAtUnload);
    const lastOpen = readListeningSession(this.readImmediate(this.storage.openSession));
    const main = await this.readHistory(this.storage.main);
    const pending = await this.readHistory(this.storage.pending);
    // The sessions of a launch that could not read the stored history, the ones left at the
    // last unload or still open when the last launch ended, and those closed while the read
    // ran are all filed by id: a copy that did reach the store is not filed twice, and a
    // session closed at unload wins over the earlier copy kept while it was open.
    const carried = [
      ...sessionsOf(pending.list),
      ...sessionsOf(Array.isArray(unloaded) ? unloaded : []),
      ...(lastOpen ? [lastOpen] : []),
      ...sessionsOf(this.history),
    ];
    let history = normaliseHistory(main.ok ? main.list : pending.list);
    const read = history;
    if (main.ok) {
      this.target = "main";
      this.pendingRest = restAfterCarrying(pending.list);
    } else {
      this.target = pending.ok ? "pending" : "none";
    }
    for (const session of carried) {
      const filed = fileSession(history, session);
      if (filed !== history) this.changedDays.add(dayKey(session.startedAt));
      history = filed;
    }
    const kept = this.target !== "none";
    this.unloadedRest = kept && Array.isArray(unloaded) ? restAfterCarrying(unloaded) : null;
    this.clearOpen = kept && lastOpen ? lastOpen.id : null;
    this.setHistory(history);
    this.publish(this.shownRecords(), true);
    if (history !== read || this.pendingRest || this.unloadedRest || this.clearOpen) {
      this.persist();
    }
  }

  private async readHistory(history: StoredList): Promise<{ ok: boolean; list: ListeningHistory }> {
    try {
      const value = await history.read();
      if (value === null || value === undefined) return { ok: true, list: [] };
      if (Array.isArray(value)) return { ok: true, list: value };
      throw new Error(`the stored history is ${describe(value)}, not a list`);
    } catch (error) {
      this.log.error(LOAD_FAILED, error);
      return { ok: false, list: [] };
    }
  }

  private readImmediate(storage: ImmediateStorage | null): unknown {
    try {
      return storage?.read() ?? null;
    } catch (error) {
      this.log.error(LOAD_FAILED, error);
      return null;
    }
  }

  private setHistory(history: ListeningHistory): void {
    const previous = this.history;
    const read = this.readRecords;
    this.readRecords = history.map((stored, at) =>
      stored === previous[at] ? (read[at] ?? null) : readDayRecord(stored),
    );
    this.history = history;
  }

  private shownRecords(): ListeningDayRecord[] {
    return this.readRecords.filter((record) => record !== null);
  }

  private stateOf(records: readonly ListeningDayRecord[], loaded: boolean) {
    const now = this.now();
    return { records, stats: listeningStats(records, now), loaded, statsDay: dayKey(now) };
  }

  private publish(records: readonly ListeningDayRecord[], loaded: boolean): void {
    this.state = this.stateOf(records, loaded);
    for (const listener of [...this.listeners]) listener();
  }

  private persist(): void {
    if (!this.state.loaded) return;
    if (this.target === "none") {
      this.log.error(SAVE_FAILED, new NoReadableStoreError());
      return;
    }
    this.writes.request();
  }

  private async writeChanges(): Promise<void> {
    try {
      if (this.target === "pending") {
        this.changedDays.clear();
        await this.storage.pending.write(this.history);
      } else {
        await this.writeMain();
        if (this.pendingRest) {
          // The pending sessions are in the stored history now; a copy left is filed by id.
          await this.storage.pending.write(this.pendingRest);
          this.pendingRest = null;
        }
      }
      if (this.unloadedRest) {
        if (this.unloadedRest.length > 0) this.storage.closedAtUnload?.write(this.unloadedRest);
        else this.storage.closedAtUnload?.clear();
        this.unloadedRest = null;
      }
      if (this.clearOpen !== null) {
        // This launch keeps its own open session under the same key.
        const open = this.storage.openSession.read();
        if (readListeningSession(open)?.id === this.clearOpen) this.storage.openSession.clear();
        this.clearOpen = null;
      }
    } catch (error) {
      this.log.error(SAVE_FAILED, error);
    }
  }

  // The changed days one by one where the stored history takes them, else the whole history.
  private async writeMain(): Promise<void> {
    const main = this.storage.main;
    const dates = [...this.changedDays];
    this.changedDays.clear();
    const days = dates.map((date) => dayRecordOf(this.history, date));
    if (main.append && !this.wholeWrite && days.every((day) => day !== null)) {
      try {
        for (const day of days) await main.append(day);
        return;
      } catch (error) {
        // The whole history holds what the append did not.
        this.log.error(SAVE_FAILED, error);
      }
    }
    this.wholeWrite = true;
    await main.write(this.history);
    this.wholeWrite = false;
  }
}

/**
 * What `history` keeps once its readable sessions are filed elsewhere; null when that leaves
 * it as it is (nothing in it, or nothing readable).
 */
function restAfterCarrying(history: ListeningHistory): ListeningHistory | null {
  const rest = unreadableRest(history);
  const unchanged = rest.length === history.length && sessionsOf(history).length === 0;
  return unchanged ? null : rest;
}

const describe = (value: unknown) =>
  typeof value === "object" ? "an object" : `a ${typeof value}`;

let mainWindowStore: ListeningSessionStore | null = null;

/** The main window's listening sessions; the first call starts reading them. */
export function listeningSessionStore(): ListeningSessionStore {
  if (!mainWindowStore) {
    mainWindowStore = new ListeningSessionStore(listeningSessionStorage());
    void mainWindowStore.start();
  }
  return mainWindowStore;
}
