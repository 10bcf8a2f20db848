import type { TFunction } from "i18next";
import { useTranslation } from "react-i18next";
import { tileClass, tileLabelClass, tileValueClass } from "../shared/StatTiles";
import type { FocusStreaks } from "./focusStreaks";

const dayCount = (count: number, t: TFunction) =>
  t(count === 1 ? "focusHistory.streak.day" : "focusHistory.streak.days", { count });

/** The days of focus in a row up to now, and the most there have been. */
export function StreakTile({ streaks }: { streaks: FocusStreaks }) {
  const { t } = useTranslation();
  const label = t("focusHistory.streak.title");
  return (
    <div role="group" aria-label={label} className={tileClass}>
      <div className={tileLabelClass}>{label}</div>
      <div className={tileValueClass}>{dayCount(streaks.current, t)}</div>
      <div className="mt-0.5 text-[11px] text-white/45">
        {t("focusHistory.streak.longest", { days: dayCount(streaks.longest, t) })}
      </div>
    </div>
  );
}
