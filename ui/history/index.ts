export { FocusHistoryView } from "./FocusHistoryView";
export { TimerSessionStore, timerSessionStore } from "./timerSessionStore";
export type { TimerSessionState } from "./timerSessionStore";
export { PlaytimeStore, playtimeStore } from "./playtimeStore";
export { useListeningRecorder } from "./useListeningRecorder";
