import { IN_SHELL, openStore } from "../bridge";

export const TIMER_SESSIONS_STORE = "timer-sessions.json";
export const TIMER_SESSIONS_KEY = "sessions";
export const WEB_TIMER_SESSIONS_KEY = "murmel_timer_sessions";
// Where a launch that could not read the stored list keeps what it records, until a later
// launch reads the list and moves them in.
export const PENDING_TIMER_SESSIONS_STORE = "timer-sessions-pending.json";
export const WEB_PENDING_TIMER_SESSIONS_KEY = "murmel_timer_sessions_pending";

/** One stored list of sessions, read and written whole. */
export interface SessionListStorage {
  /** The stored value as it is, null when there is none. */
  read(): Promise<unknown>;
  write(list: readonly unknown[]): Promise<void>;
}

export interface TimerSessionStorage {
  readonly main: SessionListStorage;
  readonly pending: SessionListStorage;
}

/** A list kept under `key` in the shell's store file `name`. */
export function shellList(name: string, key: string): SessionListStorage {
  return {
    read: async () => (await openStore(name)).get(key),
    // The store's set also saves the file.
    write: async (list) => (await openStore(name)).set(key, list),
  };
}

/** A list kept as JSON text in the page's local storage; written before `write` returns. */
export function webList(key: string): SessionListStorage {
  return {
    read: async () => {
      const text = localStorage.getItem(key);
      return text === null ? null : (JSON.parse(text) as unknown);
    },
    write: async (list) => localStorage.setItem(key, JSON.stringify(list)),
  };
}

export function timerSessionStorage(inShell: boolean = IN_SHELL): TimerSessionStorage {
  return inShell
    ? {
        main: shellList(TIMER_SESSIONS_STORE, TIMER_SESSIONS_KEY),
        pending: shellList(PENDING_TIMER_SESSIONS_STORE, TIMER_SESSIONS_KEY),
      }
    : { main: webList(WEB_TIMER_SESSIONS_KEY), pending: webList(WEB_PENDING_TIMER_SESSIONS_KEY) };
}
