import { IN_SHELL } from "../bridge";
import { shellList, webList, type SessionListStorage } from "./sessionListStorage";

export const PLAYTIME_STORE = "playtime-history.json";
export const PLAYTIME_KEY = "records";
export const WEB_PLAYTIME_KEY = "murmel_playtime_history";
// Where a launch that could not read the stored history keeps what it records, until a later
// launch reads the history and moves them in.
export const PENDING_PLAYTIME_STORE = "playtime-history-pending.json";
export const WEB_PENDING_PLAYTIME_KEY = "murmel_playtime_history_pending";
// The shell's store writes cannot finish while the page goes away; the session closed then is
// kept here at once, and the next start files it into the store.
export const UNLOAD_PLAYTIME_KEY = "murmel_playtime_closed_at_unload";

/** A list in local storage, read and written at once. */
export interface ImmediateListStorage {
  read(): unknown;
  write(list: readonly unknown[]): void;
  clear(): void;
}

export interface PlaytimeStorage {
  readonly main: SessionListStorage;
  readonly pending: SessionListStorage;
  /**
   * Where sessions closed as the page goes away wait for the next start, when the writes of
   * `main` and `pending` may not end in time; null when they end before they return.
   */
  readonly closedAtUnload: ImmediateListStorage | null;
}

export function immediateList(key: string): ImmediateListStorage {
  return {
    read: () => {
      const text = localStorage.getItem(key);
      return text === null ? null : (JSON.parse(text) as unknown);
    },
    write: (list) => localStorage.setItem(key, JSON.stringify(list)),
    clear: () => localStorage.removeItem(key),
  };
}

export function playtimeStorage(inShell: boolean = IN_SHELL): PlaytimeStorage {
  return inShell
    ? {
        main: shellList(PLAYTIME_STORE, PLAYTIME_KEY),
        pending: shellList(PENDING_PLAYTIME_STORE, PLAYTIME_KEY),
        closedAtUnload: immediateList(UNLOAD_PLAYTIME_KEY),
      }
    : {
        main: webList(WEB_PLAYTIME_KEY),
        pending: webList(WEB_PENDING_PLAYTIME_KEY),
        closedAtUnload: null,
      };
}
