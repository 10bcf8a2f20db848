// The focus timer: its controls, its settings view and the runs it hands to the history.
export { CompactTimerButton, TimerControl } from "./TimerControl";
export type { TimerControlSource } from "./TimerDisplay";
export { systemClock, type Cancel, type TimerClock } from "./timerClock";
export { INITIAL_TIMER_STATE, type TimerState } from "./timerEngine";
export type { RecordTimerSession, TimerSessionRecord } from "./timerSession";
export { TimerSettingsView } from "./TimerSettingsView";
export { useFocusTimer, type FocusTimer, type TimerChimes } from "./useFocusTimer";
