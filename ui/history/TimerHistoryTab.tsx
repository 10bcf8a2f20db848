import type { RefObject } from "react";
import { useTranslation } from "react-i18next";
import type { TimerSession } from "../timer/timerSession";
import { DayGroupList } from "./DayGroupList";
import { groupByDay } from "./dayGroups";
import { SessionCard } from "./SessionCard";
import { StatTiles } from "./StatTiles";
import type { TimerStats } from "./timerStats";
import { sumActualSeconds } from "./timerStats";
import { buildWeekChart, timerCellTooltip } from "./weekChart";
import { WeekChartView } from "./WeekChartView";

interface TimerHistoryTabProps {
  sessions: readonly TimerSession[];
  stats: TimerStats;
  /** Until the stored list has been read, an empty list says nothing yet. */
  loaded: boolean;
  now: number;
  scrollRoot?: RefObject<HTMLElement | null>;
}

/** The focus time so far, this week's hours and every session by day. */
export function TimerHistoryTab({
  sessions,
  stats,
  loaded,
  now,
  scrollRoot,
}: TimerHistoryTabProps) {
  const { t, i18n } = useTranslation();
  const groups = groupByDay(sessions);
  const language = i18n.language ?? "";
  const chart = buildWeekChart(sessions, now);

  return (
    <div className="flex flex-col gap-5">
      <StatTiles
        todaySeconds={sumActualSeconds(stats.todaySessions)}
        totalSeconds={stats.totalFocusTime}
      />
      <WeekChartView
        chart={chart}
        showCellHours
        cellTooltip={timerCellTooltip}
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
            <SessionCard key={`${index}:${session.id}`} session={session} language={language} />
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
