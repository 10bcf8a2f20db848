import type { AnalyticsProperties, TrackEvent } from "../analytics";
import type { TimerControls } from "./timerControls";
import type { TimerEngine, TimerSnapshot } from "./timerEngine";
import type { TimerPreset } from "./timerPresets";
import type { RecordTimerSession, TimerSessionRecord } from "./timerSession";

/** Runs shorter than this leave no trace. */
const MIN_RECORDED_SECONDS = 10;
/** What "+5 min" adds. */
const EXTEND_SECONDS = 300;

/** What a record takes from the rest of the player, as it stands when a run ends. */
export interface TimerRecording {
  /** Where the records go; without it they are not kept. */
  recordTimerSession?: RecordTimerSession;
  /** The mixer's selected sounds. */
  activeSounds: readonly string[];
}

/** Time counted by the run on the display: up for the stopwatch, down for a countdown. */
function elapsedSeconds(state: TimerSnapshot): number {
  return state.mode === "timer" ? state.targetSeconds - state.currentSeconds : state.currentSeconds;
}

function endedEarlyProperties(state: TimerSnapshot, elapsed: number): AnalyticsProperties {
  const countdown = state.mode === "timer" && state.targetSeconds > 0;
  return {
    mode: state.mode,
    target_seconds: state.targetSeconds,
    actual_seconds: elapsed,
    progress_percent: countdown ? Math.round((elapsed / state.targetSeconds) * 100) : null,
  };
}

/**
 * What the timer's buttons, the Timer settings and the shortcut call: the engine's
 * operations, plus the records and the usage events of the runs they end.
 */
export class TimerRuns implements TimerControls {
  private currentPresetId: string | null = null;
  private currentTaskDescription = "";
  /** Start of the last run recorded as completed, so that each is recorded once. */
  private lastCompletedStart: number | null = null;

  private recording: TimerRecording = { activeSounds: [] };

  constructor(
    private readonly engine: TimerEngine,
    private readonly trackEvent: TrackEvent,
  ) {}

  /** Keeps the record handler and the selection current; read when a run ends. */
  setRecording(recording: TimerRecording): void {
    this.recording = recording;
  }

  /** Starts recording completed countdowns; returns the way to stop. */
  watchCompletions(): () => void {
    return this.engine.subscribe(this.recordCompletion);
  }

  readonly handleTimerTogglePlayPause = (): void => {
    const { isRunning, isPaused } = this.engine.getState();
    if (isRunning && !isPaused) this.engine.pause();
    else if (isPaused) this.engine.resume();
    else this.engine.start();
  };

  readonly handleTimerReset = (): void => {
    this.recordEndedEarly("timer_abandoned");
    this.engine.reset();
  };

  readonly handleTimerFinish = (): void => {
    this.recordEndedEarly("timer_finished_early");
    this.engine.finish();
  };

  readonly handleToggleMode = (): void => {
    this.recordEndedEarly("timer_abandoned");
    this.engine.toggleMode();
  };

  /** Drops the run in progress unrecorded and starts the preset at its full length. */
  readonly handleSetPreset = (preset: TimerPreset, task?: string): void => {
    this.currentPresetId = preset.id;
    this.currentTaskDescription = task ?? "";
    this.engine.setPreset(preset);
    this.engine.start();
    this.trackEvent("timer_preset_selected", {
      preset_id: preset.id,
      preset_seconds: preset.seconds,
    });
  };

  /** A new length: an idle countdown starts afresh, a run in progress goes on with it. */
  readonly handleSetCustom = (seconds: number, task?: string): void => {
    this.currentPresetId = null;
    this.currentTaskDescription = task ?? "";
    this.engine.setTarget(seconds);
    this.engine.start();
    this.trackEvent("timer_custom_set", { seconds });
  };

  /**
   * Starts a countdown of `minutes` afresh, or the stopwatch for 0: the run in progress ends
   * as a reset or a mode switch would end it.
   */
  readonly handleStartFor = (minutes: number): void => {
    const { mode, isRunning } = this.engine.getState();
    const wanted = minutes === 0 ? "stopwatch" : "timer";
    if (mode !== wanted) this.handleToggleMode();
    else if (isRunning) this.handleTimerReset();
    if (minutes === 0) this.engine.start();
    else this.handleSetCustom(minutes * 60);
  };

  readonly handleTimerStart = (task?: string): void => {
    this.currentPresetId = null;
    this.currentTaskDescription = task ?? "";
    this.engine.start();
    const { focusDuration, breakDuration } = this.engine.getState();
    this.trackEvent("timer_auto_repeat_started", {
      focus_duration: focusDuration,
      break_duration: breakDuration,
    });
  };

  /** The task named for the current run; "" when none. */
  taskDescription(): string {
    return this.currentTaskDescription.trim();
  }

  /** Five more minutes: a countdown under way is longer, a finished one counts them down. */
  readonly handleExtend = (): void => {
    this.engine.extend(EXTEND_SECONDS);
    this.trackEvent("timer_extended", { seconds: EXTEND_SECONDS });
  };

  /** The break at its length, now; the focus run before it was recorded when it completed. */
  readonly handleStartBreak = (): void => {
    this.recordEndedEarly("timer_finished_early");
    this.engine.startBreak();
  };

  /** The next focus phase, now. */
  readonly handleSkipBreak = (): void => {
    if (this.engine.getState().phase !== "break") return;
    this.engine.skipBreak();
  };

  private readonly recordCompletion = (): void => {
    const state = this.engine.getState();
    if (!state.isCompleted || state.startedAt === null) return;
    if (state.startedAt === this.lastCompletedStart) return;
    this.lastCompletedStart = state.startedAt;
    if (state.targetSeconds < MIN_RECORDED_SECONDS) return;
    const record = this.record(state, state.targetSeconds, true);
    this.trackEvent("timer_completed", {
      mode: state.mode,
      target_seconds: state.targetSeconds,
      ...(state.mode === "timer" && { preset: this.currentPresetId }),
      active_sounds_count: record.activeSounds.length,
    });
  };

  /** Records a run ended by the user before its end, when it counted long enough. */
  private recordEndedEarly(event: "timer_abandoned" | "timer_finished_early"): void {
    const state = this.engine.getState();
    // A completed countdown has its record already; an idle one has no run to record.
    if (state.startedAt === null || state.isCompleted) return;
    if (!state.isRunning && state.currentSeconds === 0) return;
    const elapsed = elapsedSeconds(state);
    if (elapsed < MIN_RECORDED_SECONDS) return;
    this.record(state, elapsed, false);
    this.trackEvent(event, endedEarlyProperties(state, elapsed));
  }

  private record(state: TimerSnapshot, actualSeconds: number, completed: boolean) {
    const task = this.currentTaskDescription.trim();
    const record: TimerSessionRecord = {
      mode: state.mode,
      targetSeconds: state.targetSeconds,
      actualSeconds,
      completed,
      startedAt: state.startedAt ?? this.engine.now(),
      endedAt: this.engine.now(),
      activeSounds: [...this.recording.activeSounds],
      ...(state.mode === "timer" &&
        this.currentPresetId !== null && { preset: this.currentPresetId }),
      ...(task !== "" && { taskDescription: task }),
    };
    this.recording.recordTimerSession?.(record);
    return record;
  }
}
