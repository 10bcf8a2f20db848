import type { RefObject } from "react";
import { useTranslation } from "react-i18next";
import { HistoryTab } from "../shared/HistoryTab";
import { useWeekPaging } from "../shared/useWeekPaging";
import { focusDays } from "./focusDays";
import type { FocusSession } from "./focusSession";
import { FocusSessionCard } from "./FocusSessionCard";
import { sumActualSeconds, type FocusStats } from "./focusStats";
import { focusStreaks } from "./focusStreaks";
import { buildFocusWeekChart, focusCellTooltip } from "./focusWeekChart";
import { StreakTile } from "./StreakTile";

interface FocusTabProps {
  sessions: readonly FocusSession[];
  stats: FocusStats;
  /** Until the stored list has been read, an empty list says nothing yet. */
  loaded: boolean;
  now: number;
  scrollRoot?: RefObject<HTMLElement | null>;
}

/** The focus time so far and the streak of days, a week's hours and its sessions by day. */
export function FocusTab({ sessions, stats, loaded, now, scrollRoot }: FocusTabProps) {
  const { t, i18n } = useTranslation();
  const language = i18n.language ?? "";
  const days = focusDays(sessions);
  const paging = useWeekPaging(days, now);
  const weekSessions = paging.days.flatMap((day) => day.sessions);
  const chart = buildFocusWeekChart(weekSessions, paging.week.start);

  return (
    <HistoryTab
      todaySeconds={sumActualSeconds(stats.todaySessions)}
      weekSeconds={sumActualSeconds(weekSessions)}
      totalSeconds={stats.totalFocusTime}
      extraTile={<StreakTile streaks={focusStreaks(days, now)} />}
      week={{ chart, showCellHours: true, cellTooltip: focusCellTooltip, allHours: chart.allDays }}
      paging={paging}
      anySessions={sessions.length > 0}
      loaded={loaded}
      emptyText={t("focusHistory.empty")}
      now={now}
      language={language}
      scrollRoot={scrollRoot}
      summary={(day) => <span className="text-white/35">({day.sessions.length})</span>}
      card={(session, index) => (
        <FocusSessionCard key={`${index}:${session.id}`} session={session} language={language} />
      )}
    />
  );
}
