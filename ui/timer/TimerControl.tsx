import { Coffee, Pause, Play, RotateCcw, Settings2, SkipForward, Square } from "lucide-react";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { AwayNotice } from "./AwayNotice";
import { TimerDisplay, type TimerControlSource } from "./TimerDisplay";
import type { TimerSnapshot } from "./timerEngine";

export interface TimerControlHandlers {
  onTogglePlayPause: () => void;
  onFinish: () => void;
  onReset: () => void;
  onOpenSettings: (source: TimerControlSource) => void;
  onExtend: () => void;
  onStartBreak: () => void;
  onSkipBreak: () => void;
  onKeepAway: () => void;
  onDiscardAway: () => void;
}

interface TimerControlProps extends TimerControlHandlers {
  state: TimerSnapshot;
  source: "expanded_view" | "lofi_view";
}

const iconButton =
  "flex size-7 flex-none items-center justify-center rounded-full text-white/60 transition-colors duration-300 hover:bg-white/10 hover:text-white";

function IconButton({
  label,
  onClick,
  children,
}: {
  label: string;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <button type="button" title={label} aria-label={label} onClick={onClick} className={iconButton}>
      {children}
    </button>
  );
}

/** The timer in the full bar: the time, and play/pause, stop, reset and its settings. */
export function TimerControl({
  state,
  source,
  onTogglePlayPause,
  onFinish,
  onReset,
  onOpenSettings,
  onExtend,
  onStartBreak,
  onSkipBreak,
  onKeepAway,
  onDiscardAway,
}: TimerControlProps) {
  const { t } = useTranslation();
  const counting = state.isRunning && !state.isPaused;
  const done = state.isCompleted;
  // The buttons a notification offers, for the same moments.
  const offersBreak = done && state.phase === "focus" && !state.autoRepeat;
  const inBreak = state.mode === "timer" && state.phase === "break" && state.isRunning;
  return (
    <div className="flex flex-none items-center gap-0.5" data-testid="timer-control">
      <TimerDisplay state={state} variant="control" />
      {state.awayMs > 0 && (
        <AwayNotice awayMs={state.awayMs} onKeep={onKeepAway} onDiscard={onDiscardAway} />
      )}
      <IconButton
        label={counting ? t("timerControl.action.pause") : t("timerControl.action.start")}
        onClick={onTogglePlayPause}
      >
        {counting ? <Pause size={14} aria-hidden /> : <Play size={14} aria-hidden />}
      </IconButton>
      {state.isRunning && (
        <IconButton label={t("timerControl.action.stop")} onClick={onFinish}>
          <Square size={11} fill="currentColor" aria-hidden />
        </IconButton>
      )}
      {done && (
        <IconButton label={t("timerAlerts.action.extend")} onClick={onExtend}>
          <span aria-hidden className="text-[11px] leading-none font-semibold">
            +5
          </span>
        </IconButton>
      )}
      {offersBreak && (
        <IconButton label={t("timerAlerts.action.startBreak")} onClick={onStartBreak}>
          <Coffee size={13} aria-hidden />
        </IconButton>
      )}
      {inBreak && (
        <IconButton label={t("timerAlerts.action.skipBreak")} onClick={onSkipBreak}>
          <SkipForward size={13} aria-hidden />
        </IconButton>
      )}
      <IconButton label={t("timerControl.action.reset")} onClick={onReset}>
        <RotateCcw size={13} aria-hidden />
      </IconButton>
      <IconButton label={t("timerControl.action.settings")} onClick={() => onOpenSettings(source)}>
        <Settings2 size={14} aria-hidden />
      </IconButton>
    </div>
  );
}

interface CompactTimerButtonProps {
  state: TimerSnapshot;
  onOpenSettings: (source: TimerControlSource) => void;
}

/** The timer in the small bar: one button showing the time, which opens its settings. */
export function CompactTimerButton({ state, onOpenSettings }: CompactTimerButtonProps) {
  const { t } = useTranslation();
  const label = t("timerControl.action.settings");
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      onClick={() => onOpenSettings("compact_view")}
      className="flex flex-none items-center rounded-lg px-1 py-0.5 transition-colors duration-300 hover:bg-white/10"
    >
      <TimerDisplay state={state} variant="compact" />
    </button>
  );
}
