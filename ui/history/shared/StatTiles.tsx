import { useTranslation } from "react-i18next";
import { formatLongDuration } from "./historyFormats";

interface StatTilesProps {
  todaySeconds: number;
  totalSeconds: number;
}

/** The time of today's sessions beside the time of all of them. */
export function StatTiles({ todaySeconds, totalSeconds }: StatTilesProps) {
  const { t } = useTranslation();
  const tiles = [
    { label: t("focusHistory.stats.today"), seconds: todaySeconds },
    { label: t("focusHistory.stats.total"), seconds: totalSeconds },
  ];
  return (
    <div className="grid grid-cols-2 gap-3">
      {tiles.map(({ label, seconds }) => (
        <div
          key={label}
          role="group"
          aria-label={label}
          className="rounded-2xl border border-white/[0.06] bg-white/[0.04] px-4 py-3.5"
        >
          <div className="text-[12px] text-white/50">{label}</div>
          <div className="mt-1 text-[22px] font-semibold tracking-tight tabular-nums">
            {formatLongDuration(seconds, t)}
          </div>
        </div>
      ))}
    </div>
  );
}
