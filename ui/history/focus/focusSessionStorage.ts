import { IN_SHELL } from "../../bridge";
import { shellList, webList, type StoredList } from "../shared/storedList";

export const FOCUS_SESSIONS_STORE = "timer-sessions.json";
export const FOCUS_SESSIONS_KEY = "sessions";
export const WEB_FOCUS_SESSIONS_KEY = "murmel_timer_sessions";
// Where a launch that could not read the stored list keeps what it records, until a later
// launch reads the list and moves them in.
export const PENDING_FOCUS_SESSIONS_STORE = "timer-sessions-pending.json";
export const WEB_PENDING_FOCUS_SESSIONS_KEY = "murmel_timer_sessions_pending";

export interface FocusSessionStorage {
  readonly main: StoredList;
  readonly pending: StoredList;
}

export function focusSessionStorage(inShell: boolean = IN_SHELL): FocusSessionStorage {
  return inShell
    ? {
        main: shellList(FOCUS_SESSIONS_STORE, FOCUS_SESSIONS_KEY),
        pending: shellList(PENDING_FOCUS_SESSIONS_STORE, FOCUS_SESSIONS_KEY),
      }
    : { main: webList(WEB_FOCUS_SESSIONS_KEY), pending: webList(WEB_PENDING_FOCUS_SESSIONS_KEY) };
}
