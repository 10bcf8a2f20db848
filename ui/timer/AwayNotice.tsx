import { useTranslation } from "react-i18next";
import { durationText } from "./durationText";

interface AwayNoticeProps {
  awayMs: number;
  onKeep: () => void;
  onDiscard: () => void;
}

/** After a sleep: how long the machine was away, and whether the run counts that time. */
export function AwayNotice({ awayMs, onKeep, onDiscard }: AwayNoticeProps) {
  const { t } = useTranslation();
  const button =
    "flex-none rounded-full px-2 py-1 text-[11px] leading-none transition-colors duration-300";
  return (
    <div role="status" data-testid="away-notice" className="flex flex-none items-center gap-1">
      <span className="px-1 text-[11px] whitespace-nowrap text-white/70">
        {t("timerAlerts.away.text", { duration: durationText(awayMs / 1000, t) })}
      </span>
      <button
        type="button"
        onClick={onKeep}
        className={`${button} bg-white/10 text-white hover:bg-white/20`}
      >
        {t("timerAlerts.away.keep")}
      </button>
      <button
        type="button"
        onClick={onDiscard}
        className={`${button} text-white/60 hover:bg-white/10 hover:text-white`}
      >
        {t("timerAlerts.away.discard")}
      </button>
    </div>
  );
}
