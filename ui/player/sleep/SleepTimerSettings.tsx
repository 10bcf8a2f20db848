import { useEffect, useId, useState, useSyncExternalStore } from "react";
import { useTranslation } from "react-i18next";
import type { SleepController } from "./sleepController";
import { readSleepFade, saveSleepFade } from "./sleepFade";
import {
  CUSTOM_MINUTES,
  FADE_SECONDS,
  clampFadeSeconds,
  minutesLeft,
  SLEEP_CHOICES,
  type SleepChoice,
} from "./sleepTimer";

interface SleepTimerSettingsProps {
  sleep: Pick<SleepController, "subscribe" | "getState">;
  onStart: (choice: SleepChoice) => void;
  onOff: () => void;
  now?: () => number;
}

const box = "flex flex-col gap-2.5 rounded-2xl border border-white/10 bg-white/[0.03] p-4";
const label = "text-[12px] font-medium tracking-wide text-white/50 uppercase";
const chip =
  "rounded-lg px-2.5 py-1.5 text-[13px] text-white/70 transition-colors hover:bg-white/10 hover:text-white";
const field =
  "w-16 rounded-lg bg-white/10 px-2.5 py-1.5 text-center text-[13px] text-white tabular-nums outline-none [appearance:textfield] focus:ring-1 focus:ring-white/30 [&::-webkit-inner-spin-button]:appearance-none [&::-webkit-outer-spin-button]:appearance-none";

/** The sleep timer in the Timer section: its lengths, Off, a custom length and the fade. */
export function SleepTimerSettings({
  sleep,
  onStart,
  onOff,
  now = Date.now,
}: SleepTimerSettingsProps) {
  const { t } = useTranslation();
  const { plan, phase } = useSyncExternalStore(sleep.subscribe, sleep.getState);
  const [custom, setCustom] = useState(25);
  const [fade, setFade] = useState<number | null>(null);
  const customId = useId();
  const fadeId = useId();
  useEffect(() => {
    let current = true;
    void readSleepFade().then((seconds) => current && setFade(seconds));
    return () => {
      current = false;
    };
  }, []);

  const status =
    plan === null || phase === "off"
      ? t("sleep.off")
      : phase === "fading"
        ? t("sleep.fading")
        : t("sleep.stopsIn", { minutes: minutesLeft(plan, now()) });
  const changeFade = (text: string) => {
    const seconds = clampFadeSeconds(Number.parseInt(text, 10));
    setFade(seconds);
    void saveSleepFade(seconds).catch(() => undefined);
  };

  return (
    <section className={box} aria-label={t("sleep.label")}>
      <h2 className={label}>{t("sleep.label")}</h2>
      <p role="status" className="text-[13px] text-white">
        {status}
      </p>
      <div className="flex flex-wrap gap-1">
        {SLEEP_CHOICES.map((minutes) => (
          <button key={minutes} type="button" className={chip} onClick={() => onStart({ minutes })}>
            {minutes === 120 ? t("sleep.twoHours") : t("sleep.minutes", { minutes })}
          </button>
        ))}
        <button type="button" className={chip} onClick={() => onStart({ focusEnd: true })}>
          {t("sleep.focusEnd")}
        </button>
        <button type="button" className={chip} onClick={onOff}>
          {t("sleep.off")}
        </button>
      </div>
      <div className="flex flex-wrap items-center gap-2 text-[13px]">
        <label htmlFor={customId} className="text-white/70">
          {t("sleep.custom")}
        </label>
        <input
          id={customId}
          type="number"
          min={CUSTOM_MINUTES.min}
          max={CUSTOM_MINUTES.max}
          step={1}
          value={custom}
          onChange={(event) => setCustom(Number.parseInt(event.target.value, 10))}
          className={field}
        />
        <button
          type="button"
          className={chip}
          onClick={() =>
            onStart({
              minutes: Math.min(CUSTOM_MINUTES.max, Math.max(CUSTOM_MINUTES.min, custom || 1)),
            })
          }
        >
          {t("sleep.start")}
        </button>
        <label htmlFor={fadeId} className="ml-auto text-white/70">
          {t("sleep.fadeLength")}
        </label>
        <input
          id={fadeId}
          type="number"
          min={FADE_SECONDS.min}
          max={FADE_SECONDS.max}
          step={1}
          value={fade ?? FADE_SECONDS.default}
          disabled={fade === null}
          onChange={(event) => changeFade(event.target.value)}
          className={field}
        />
        <span className="text-white/50">{t("sleep.seconds")}</span>
      </div>
    </section>
  );
}
