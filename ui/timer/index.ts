// The focus timer: its controls, its settings view and the runs it hands to the history.
export { AwayNotice } from "./AwayNotice";
export { CompactTimerButton, TimerControl } from "./TimerControl";
export type { TimerControlSource } from "./TimerDisplay";
export { systemClock, type Cancel, type TimerClock } from "./timerClock";
export { INITIAL_TIMER_STATE, type TimerState } from "./timerEngine";
export type { RecordTimerSession, TimerSessionRecord } from "./timerSession";
export { TimerSettingsView } from "./TimerSettingsView";
export { useFocusTimer, type FocusTimer, type TimerChimes } from "./useFocusTimer";
export { TimerAlerts, type TimerAlertSettings } from "./timerAlerts";
export { TimerAlertsView } from "./TimerAlertsView";
export { useAwayTimer, type LockedSounds } from "./useAwayTimer";
export { useKeepAwake } from "./useKeepAwake";
export { useTimerNotifications } from "./useTimerNotifications";
