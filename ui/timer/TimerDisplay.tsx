import { useTranslation } from "react-i18next";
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
  /**
   * The full bar's display shows the auto-repeat phase, dims while paused and pulses in the
   * last minutes; the compact one is smaller and calm.
   */
  variant: "control" | "compact";
}

/** The caption over the shown time, and the progress line of a countdown under way. */
export function TimerDisplay({ state, variant }: TimerDisplayProps) {
  const { t } = useTranslation();
  const full = variant === "control";
  // A finished countdown says so until the next start, instead of a silent 00:00.
  const done = state.isCompleted;
  const countingDown = state.mode === "timer" && state.isRunning;
  const dimmed = full && state.isPaused;
  const pulsing = full && state.isWarning && !state.isPaused;
  return (
    <span
      className={`relative flex flex-none flex-col items-center px-1 leading-none ${
        full ? "min-w-[52px] pb-1" : "min-w-[44px] pb-[3px]"
      }`}
    >
      <span
        data-testid="timer-caption"
        className={`font-medium tracking-[0.08em] uppercase ${
          done ? "text-emerald-400" : "text-white/45"
        } ${full ? "text-[9px]" : "text-[8px]"}`}
      >
        {done ? t("timerAlerts.done") : timerCaption(state, full)}
      </span>
      <span
        role="timer"
        aria-live="off"
        data-done={done || undefined}
        className={`font-medium tabular-nums transition-opacity duration-300 ${
          done ? "text-emerald-400" : "text-white"
        } ${
          full ? "mt-1 text-[15px]" : "mt-0.5 text-[12px]"
        } ${dimmed ? "opacity-40" : ""} ${pulsing ? "animate-pulse" : ""}`}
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
