import { IN_SHELL } from "../../bridge";
import { shellList, webList, type StoredList } from "../shared/storedList";

export const LISTENING_STORE = "playtime-history.json";
export const LISTENING_KEY = "records";
// A day record is named by its date; a new day goes at the end (the history is oldest first).
export const DAY_PLACEMENT = { match: "date", at: "end" } as const;
export const WEB_LISTENING_KEY = "murmel_playtime_history";
// Where a launch that could not read the stored history keeps what it records, until a later
// launch reads the history and moves them in.
export const PENDING_LISTENING_STORE = "playtime-history-pending.json";
export const WEB_PENDING_LISTENING_KEY = "murmel_playtime_history_pending";
// The shell's store writes cannot finish while the page goes away; the session closed then is
// kept here at once, and the next start files it into the store.
export const UNLOAD_LISTENING_KEY = "murmel_playtime_closed_at_unload";
// The open session as it would be kept if the page went away now, renewed while it is open:
// a page closed without being told (the app quit or killed) still leaves what was heard.
export const OPEN_LISTENING_KEY = "murmel_playtime_open_session";

/** A value in local storage, read and written at once. */
export interface ImmediateStorage {
  read(): unknown;
  write(value: unknown): void;
  clear(): void;
}

export interface ListeningSessionStorage {
  readonly main: StoredList;
  readonly pending: StoredList;
  /**
   * Where sessions closed as the page goes away wait for the next start, when the writes of
   * `main` and `pending` may not end in time; null when they end before they return.
   */
  readonly closedAtUnload: ImmediateStorage | null;
  readonly openSession: ImmediateStorage;
}

export function immediateValue(key: string): ImmediateStorage {
  return {
    read: () => {
      const text = localStorage.getItem(key);
      return text === null ? null : (JSON.parse(text) as unknown);
    },
    write: (value) => localStorage.setItem(key, JSON.stringify(value)),
    clear: () => localStorage.removeItem(key),
  };
}

export function listeningSessionStorage(inShell: boolean = IN_SHELL): ListeningSessionStorage {
  return inShell
    ? {
        main: shellList(LISTENING_STORE, LISTENING_KEY, DAY_PLACEMENT),
        pending: shellList(PENDING_LISTENING_STORE, LISTENING_KEY),
        closedAtUnload: immediateValue(UNLOAD_LISTENING_KEY),
        openSession: immediateValue(OPEN_LISTENING_KEY),
      }
    : {
        main: webList(WEB_LISTENING_KEY),
        pending: webList(WEB_PENDING_LISTENING_KEY),
        closedAtUnload: null,
        openSession: immediateValue(OPEN_LISTENING_KEY),
      };
}
