import type { RefObject } from "react";
import { useTranslation } from "react-i18next";
import { DayGroupList } from "../shared/DayGroupList";
import { StatTiles } from "../shared/StatTiles";
import { WeekChartView } from "../shared/WeekChartView";
import { focusDays } from "./focusDays";
import type { FocusSession } from "./focusSession";
import { FocusSessionCard } from "./FocusSessionCard";
import { type FocusStats, sumActualSeconds } from "./focusStats";
import { buildFocusWeekChart, focusCellTooltip } from "./focusWeekChart";

interface FocusTabProps {
  sessions: readonly FocusSession[];
  stats: FocusStats;
  /** Until the stored list has been read, an empty list says nothing yet. */
  loaded: boolean;
  now: number;
  scrollRoot?: RefObject<HTMLElement | null>;
}

/** The focus time so far, this week's hours and every session by day. */
export function FocusTab({ sessions, stats, loaded, now, scrollRoot }: FocusTabProps) {
  const { t, i18n } = useTranslation();
  const groups = focusDays(sessions);
  const language = i18n.language ?? "";
  const chart = buildFocusWeekChart(sessions, now);

  return (
    <div className="flex flex-col gap-5">
      <StatTiles
        todaySeconds={sumActualSeconds(stats.todaySessions)}
        totalSeconds={stats.totalFocusTime}
      />
      <WeekChartView
        chart={chart}
        showCellHours
        cellTooltip={focusCellTooltip}
        allHours={chart.allDays}
      />
      {groups.length > 0 ? (
        <DayGroupList
          groups={groups}
          now={now}
          language={language}
          scrollRoot={scrollRoot}
          summary={(group) => <span className="text-white/35">({group.sessions.length})</span>}
          card={(session, index) => (
            <FocusSessionCard
              key={`${index}:${session.id}`}
              session={session}
              language={language}
            />
          )}
        />
      ) : (
        loaded && (
          <p className="py-10 text-center text-[13px] text-white/40">{t("focusHistory.empty")}</p>
        )
      )}
    </div>
  );
}
