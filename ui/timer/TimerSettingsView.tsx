import { useId, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { TimerSnapshot } from "./timerEngine";
import { FOCUS_PRESETS, TIMER_PRESETS, type TimerPreset } from "./timerPresets";

export interface TimerSettingsActions {
  toggleAutoRepeat: () => void;
  setFocusDuration: (seconds: number) => void;
  setBreakDuration: (seconds: number) => void;
  handleToggleMode: () => void;
  handleSetPreset: (preset: TimerPreset, task?: string) => void;
  handleSetCustom: (seconds: number, task?: string) => void;
  handleTimerStart: (task?: string) => void;
}

interface TimerSettingsViewProps {
  state: TimerSnapshot;
  actions: TimerSettingsActions;
  onClose: () => void;
  /** The notification and away settings, under the timer's own. */
  alerts?: ReactNode;
  /** Settings of other features that belong with the timer's, shown below them. */
  children?: ReactNode;
}

const FOCUS_MINUTES = { min: 5, max: 90 };
const BREAK_MINUTES = { min: 1, max: 30 };
const CUSTOM_MINUTES = { min: 1, max: 180 };

/** Whole minutes within the range; an emptied field stands at its minimum. */
export function clampMinutes(text: string, { min, max }: { min: number; max: number }): number {
  const value = Number.parseInt(text, 10);
  if (Number.isNaN(value)) return min;
  return Math.min(max, Math.max(min, value));
}

const box = "rounded-2xl border border-white/10 bg-white/[0.03] p-4";
const label = "text-[12px] font-medium tracking-wide text-white/50 uppercase";
const field =
  "w-14 rounded-lg bg-white/10 px-2.5 py-1.5 text-center text-[13px] text-white tabular-nums outline-none [appearance:textfield] focus:ring-1 focus:ring-white/30 [&::-webkit-inner-spin-button]:appearance-none [&::-webkit-outer-spin-button]:appearance-none";
const primary =
  "rounded-lg bg-white px-4 py-1.5 text-[13px] font-medium text-black transition-colors hover:bg-white/85";

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-2.5">
      <h2 className={label}>{title}</h2>
      {children}
    </div>
  );
}

interface MinutesFieldProps {
  label: string;
  unit: string;
  minutes: number;
  range: { min: number; max: number };
  onChange: (minutes: number) => void;
  /** The label is there for assistive technology only, when a heading already says it. */
  labelHidden?: boolean;
}

function MinutesField({
  label: name,
  unit,
  minutes,
  range,
  onChange,
  labelHidden = false,
}: MinutesFieldProps) {
  const id = useId();
  // What the user is typing, while it may still grow into a length in range ("2" on the
  // way to "25" in a field that starts at 5). The clamped length applies at once all the
  // same, and the field shows it as soon as more digits could not help, or on leaving it.
  const [typing, setTyping] = useState<string | null>(null);
  const edit = (text: string) => {
    const value = Number.parseInt(text, 10);
    setTyping(/^\d*$/.test(text) && !(value > range.max) ? text : null);
    onChange(clampMinutes(text, range));
  };
  return (
    <span className="flex items-center gap-2 text-[13px]">
      <label htmlFor={id} className={labelHidden ? "sr-only" : "text-white/70"}>
        {name}
      </label>
      <input
        id={id}
        type="number"
        inputMode="numeric"
        min={range.min}
        max={range.max}
        step={1}
        value={typing ?? minutes}
        onChange={(event) => edit(event.target.value)}
        onBlur={() => setTyping(null)}
        className={field}
      />
      <span className="text-white/50">{unit}</span>
    </span>
  );
}

function PresetGrid({
  presets,
  isCurrent,
  onChoose,
  columns,
}: {
  presets: readonly TimerPreset[];
  isCurrent: (preset: TimerPreset) => boolean;
  onChoose: (preset: TimerPreset) => void;
  columns: string;
}) {
  const { t } = useTranslation();
  return (
    <div className={`grid gap-2 ${columns}`}>
      {presets.map((preset) => {
        const Icon = preset.icon;
        const current = isCurrent(preset);
        return (
          <button
            key={preset.id}
            type="button"
            aria-pressed={current}
            onClick={() => onChoose(preset)}
            className={`flex flex-col items-center gap-1.5 rounded-xl border px-2 py-3 text-[12px] transition-colors ${
              current
                ? "border-white/30 bg-white/15 text-white"
                : "border-white/10 bg-white/[0.04] text-white/70 hover:bg-white/10 hover:text-white"
            }`}
          >
            <Icon size={18} aria-hidden />
            <span className="font-medium">{t(preset.labelKey)}</span>
            <span className="text-[11px] text-white/50 tabular-nums">
              {preset.seconds / 60} {t("timerSettings.preset.minutes")}
            </span>
          </button>
        );
      })}
    </div>
  );
}

/** A length of whole minutes, starting from the countdown's length when it appears. */
function CustomLength({
  targetSeconds,
  onApply,
}: {
  targetSeconds: number;
  onApply: (seconds: number) => void;
}) {
  const { t } = useTranslation();
  const [minutes, setMinutes] = useState(() => Math.floor(targetSeconds / 60));
  return (
    <Section title={t("timerSettings.custom.label")}>
      <div className="flex items-center gap-3">
        <MinutesField
          label={t("timerSettings.custom.label")}
          unit={t("timerSettings.custom.unit")}
          minutes={minutes}
          range={CUSTOM_MINUTES}
          onChange={setMinutes}
          labelHidden
        />
        <button type="button" className={primary} onClick={() => onApply(minutes * 60)}>
          {t("timerSettings.custom.apply")}
        </button>
      </div>
    </Section>
  );
}

/** The Timer section of the Preferences view: mode, lengths, presets and the task. */
export function TimerSettingsView({
  state,
  actions,
  onClose,
  alerts,
  children,
}: TimerSettingsViewProps) {
  const { t } = useTranslation();
  const taskId = useId();
  const [task, setTask] = useState("");
  const countdown = state.mode === "timer";
  const focusMinutes = Math.round(state.focusDuration / 60);
  const breakMinutes = Math.round(state.breakDuration / 60);

  const taskText = () => (task.trim() === "" ? undefined : task);
  const thenClose = (act: (taskText: string | undefined) => void) => {
    act(taskText());
    setTask("");
    onClose();
  };

  const modeButton = (mode: "stopwatch" | "timer") => {
    const current = state.mode === mode;
    return (
      <button
        type="button"
        aria-pressed={current}
        onClick={() => !current && actions.handleToggleMode()}
        className={`flex-1 rounded-lg px-3 py-1.5 text-[13px] transition-colors ${
          current ? "bg-white text-black" : "text-white/60 hover:bg-white/10 hover:text-white"
        }`}
      >
        {t(`timerSettings.mode.${mode}`)}
      </button>
    );
  };

  const taskField = (
    <Section title={t("timerSettings.taskDescription.label")}>
      <input
        id={taskId}
        type="text"
        aria-label={t("timerSettings.taskDescription.label")}
        placeholder={t("timerSettings.taskDescription.placeholder")}
        value={task}
        onChange={(event) => setTask(event.target.value)}
        className="w-full rounded-lg bg-white/10 px-3 py-2 text-[13px] text-white outline-none placeholder:text-white/30 focus:ring-1 focus:ring-white/30"
      />
    </Section>
  );

  return (
    <div className="flex h-full min-h-0 flex-col gap-5 overflow-y-auto p-6 text-white">
      <section aria-label={t("timerSettings.title")} className="flex flex-col gap-5">
        <Section title={t("timerSettings.mode.label")}>
          <div className="flex w-72 gap-1 rounded-xl bg-white/[0.06] p-1">
            {modeButton("stopwatch")}
            {modeButton("timer")}
          </div>
        </Section>

        {!countdown && (
          <div className={`${box} flex flex-col gap-1 text-[13px] text-white/60`}>
            <p>{t("timerSettings.stopwatchGuide.line1")}</p>
            <p>{t("timerSettings.stopwatchGuide.line2")}</p>
          </div>
        )}

        {countdown && (
          <div className={`${box} flex flex-col gap-3`}>
            <div className="flex items-center justify-between gap-3">
              <span className="text-[13px] font-medium">{t("timerSettings.autoRepeat.label")}</span>
              <span className="flex items-center gap-3">
                {state.autoRepeat && (
                  <span
                    data-testid="auto-repeat-summary"
                    className="text-[12px] text-white/50 tabular-nums"
                  >
                    {`${focusMinutes}m → ${breakMinutes}m`}
                  </span>
                )}
                <button
                  type="button"
                  role="switch"
                  aria-checked={state.autoRepeat}
                  aria-label={t("timerSettings.autoRepeat.label")}
                  onClick={actions.toggleAutoRepeat}
                  className={`relative h-5 w-9 flex-none rounded-full transition-colors duration-200 ${
                    state.autoRepeat ? "bg-white" : "bg-white/15"
                  }`}
                >
                  <span
                    aria-hidden
                    className={`absolute top-0.5 left-0.5 size-4 rounded-full transition-transform duration-200 ${
                      state.autoRepeat ? "translate-x-4 bg-black" : "bg-white"
                    }`}
                  />
                </button>
              </span>
            </div>
            {state.autoRepeat && (
              <div className="flex flex-wrap items-center gap-6">
                <MinutesField
                  label={t("timerSettings.phase.focus")}
                  unit="min"
                  minutes={focusMinutes}
                  range={FOCUS_MINUTES}
                  onChange={(minutes) => actions.setFocusDuration(minutes * 60)}
                />
                <MinutesField
                  label={t("timerSettings.phase.break")}
                  unit="min"
                  minutes={breakMinutes}
                  range={BREAK_MINUTES}
                  onChange={(minutes) => actions.setBreakDuration(minutes * 60)}
                />
              </div>
            )}
          </div>
        )}

        {countdown && state.autoRepeat && (
          <>
            {taskField}
            <PresetGrid
              presets={FOCUS_PRESETS}
              columns="grid-cols-3"
              isCurrent={(preset) => preset.seconds === state.focusDuration}
              onChoose={(preset) => actions.setFocusDuration(preset.seconds)}
            />
            <div>
              <button
                type="button"
                className={primary}
                onClick={() => thenClose(actions.handleTimerStart)}
              >
                {t("timerSettings.start")}
              </button>
            </div>
          </>
        )}

        {countdown && !state.autoRepeat && (
          <>
            {taskField}
            <Section title={t("timerSettings.preset.label")}>
              <PresetGrid
                presets={TIMER_PRESETS}
                columns="grid-cols-5"
                isCurrent={(preset) => preset.seconds === state.targetSeconds}
                onChoose={(preset) =>
                  thenClose((taskText) => actions.handleSetPreset(preset, taskText))
                }
              />
            </Section>
            <CustomLength
              targetSeconds={state.targetSeconds}
              onApply={(seconds) =>
                thenClose((taskText) => actions.handleSetCustom(seconds, taskText))
              }
            />
          </>
        )}
        {alerts}
      </section>
      {children}
    </div>
  );
}
