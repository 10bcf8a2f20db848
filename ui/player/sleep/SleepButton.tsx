import { Moon } from "lucide-react";
import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { useTranslation } from "react-i18next";
import type { SleepController } from "./sleepController";
import { minutesLeft, SLEEP_CHOICES } from "./sleepTimer";

interface SleepButtonProps {
  sleep: Pick<SleepController, "subscribe" | "getState">;
  /** Starts a sleep timer of that many minutes; null turns it off. */
  onChoose: (minutes: number | null) => void;
  now?: () => number;
}

// How often the minutes left are read again while a timer runs.
const REFRESH_MS = 10_000;

/**
 * The bar's sleep timer: a moon that steps through the menu's lengths on each click (15 min,
 * 30 min, ... 2 hours, then off), shows the minutes left while one runs, and turns a fade
 * under way off at once.
 */
export function SleepButton({ sleep, onChoose, now = Date.now }: SleepButtonProps) {
  const { t } = useTranslation();
  const { plan, phase } = useSyncExternalStore(sleep.subscribe, sleep.getState);
  const chosen = useRef(-1);
  const [, refresh] = useState(0);
  const active = plan !== null && phase !== "off";
  useEffect(() => {
    if (!active) return;
    const id = setInterval(() => refresh((n) => n + 1), REFRESH_MS);
    return () => clearInterval(id);
  }, [active]);

  const click = () => {
    const next = active && phase !== "fading" ? chosen.current + 1 : active ? -1 : 0;
    const minutes = SLEEP_CHOICES[next];
    chosen.current = minutes === undefined ? -1 : next;
    onChoose(minutes ?? null);
  };

  const left = plan ? minutesLeft(plan, now()) : 0;
  const status = !active
    ? t("sleep.choose")
    : phase === "fading"
      ? t("sleep.fading")
      : t("sleep.stopsIn", { minutes: left });
  return (
    <button
      type="button"
      aria-label={t("sleep.label")}
      aria-pressed={active}
      title={status}
      onClick={click}
      className={`flex flex-none items-center gap-1 rounded-full px-1.5 py-1 text-[10px] tabular-nums transition-all duration-300 ${
        active ? "bg-white/15 text-white" : "text-white/50 hover:bg-white/10 hover:text-white"
      }`}
    >
      <Moon size={14} aria-hidden className={phase === "fading" ? "animate-pulse" : undefined} />
      {active && <span>{phase === "fading" ? "…" : t("sleep.short", { minutes: left })}</span>}
    </button>
  );
}
