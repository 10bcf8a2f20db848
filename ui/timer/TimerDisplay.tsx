import type { TimerSnapshot } from "./timerEngine";

/** Where the bar shows the timer; also the `source` of the usage event its button sends. */
export type TimerControlSource = "compact_view" | "expanded_view" | "lofi_view";

/** Fixed captions: the same in every interface language. */
export function timerCaption(state: TimerSnapshot, withPhase: boolean): string {
  if (state.mode === "stopwatch") return "Stopwatch";
  if (withPhase && state.autoRepeat) return state.phase === "focus" ? "Focus" : "Break";
  return "Timer";
}

interface TimerDisplayProps {
  state: TimerSnapshot;
  /** Show the auto-repeat phase in the caption. */
  withPhase: boolean;
  /** Dim while paused and pulse in the last minutes; the compact button stays calm. */
  animated: boolean;
}

/** The caption over the shown time, and the progress line of a countdown under way. */
export function TimerDisplay({ state, withPhase, animated }: TimerDisplayProps) {
  const countingDown = state.mode === "timer" && state.isRunning;
  const dimmed = animated && state.isPaused;
  const pulsing = animated && state.isWarning && !state.isPaused;
  return (
    <span className="relative flex min-w-[52px] flex-none flex-col items-center px-1 pb-1 leading-none">
      <span className="text-[9px] font-medium tracking-[0.08em] text-white/45 uppercase">
        {timerCaption(state, withPhase)}
      </span>
      <span
        role="timer"
        aria-live="off"
        className={`mt-1 text-[15px] font-medium text-white tabular-nums transition-opacity duration-300 ${
          dimmed ? "opacity-40" : ""
        } ${pulsing ? "animate-pulse" : ""}`}
      >
        {state.formattedTime}
      </span>
      {countingDown && (
        <span
          aria-hidden
          data-testid="timer-progress"
          className="absolute bottom-0 left-1 h-0.5 overflow-hidden rounded-full bg-white/10"
          style={{ width: "calc(100% - 8px)" }}
        >
          <span
            className="block h-full rounded-full bg-white/70 transition-[width] duration-1000 ease-linear"
            style={{ width: `${state.progress * 100}%` }}
          />
        </span>
      )}
    </span>
  );
}
