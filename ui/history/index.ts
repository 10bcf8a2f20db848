export { FocusHistoryView } from "./FocusHistoryView";
export { FocusSessionStore, focusSessionStore } from "./focus/focusSessionStore";
export type { FocusSessionState } from "./focus/focusSessionStore";
export { ListeningSessionStore, listeningSessionStore } from "./listening/listeningSessionStore";
export { useListeningRecorder } from "./listening/useListeningRecorder";
