export { FocusHistoryView } from "./FocusHistoryView";
export { FocusSessionStore, focusSessionStore } from "./focus/focusSessionStore";
export type { FocusSessionState } from "./focus/focusSessionStore";
export { ListeningSessionStore, listeningSessionStore } from "./listening/listeningSessionStore";
export { useListeningRecorder } from "./listening/useListeningRecorder";
// The names the stores had before, still in use elsewhere.
export {
  FocusSessionStore as TimerSessionStore,
  focusSessionStore as timerSessionStore,
} from "./focus/focusSessionStore";
export type { FocusSessionState as TimerSessionState } from "./focus/focusSessionStore";
export {
  ListeningSessionStore as PlaytimeStore,
  listeningSessionStore as playtimeStore,
} from "./listening/listeningSessionStore";
