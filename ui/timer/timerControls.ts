/** What the floating bar and the playback shortcuts call on the focus timer. */
export interface TimerControls {
  /** Starts an idle timer, pauses a running one, resumes a paused one. */
  readonly handleTimerTogglePlayPause: () => void;
}
