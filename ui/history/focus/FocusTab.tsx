import type { RefObject } from "react";
import { useTranslation } from "react-i18next";
import { HistoryTab } from "../shared/HistoryTab";
import { focusDays } from "./focusDays";
import type { FocusSession } from "./focusSession";
import { FocusSessionCard } from "./FocusSessionCard";
import { sumActualSeconds, type FocusStats } from "./focusStats";
import { buildFocusWeekChart, focusCellTooltip } from "./focusWeekChart";

interface FocusTabProps {
  sessions: readonly FocusSession[];
  stats: FocusStats;
  /** Until the stored list has been read, an empty list says nothing yet. */
  loaded: boolean;
  now: number;
  scrollRoot?: RefObject<HTMLElement | null>;
}

/** The focus time so far, this week's hours and every focus session by day. */
export function FocusTab({ sessions, stats, loaded, now, scrollRoot }: FocusTabProps) {
  const { t, i18n } = useTranslation();
  const language = i18n.language ?? "";
  const chart = buildFocusWeekChart(sessions, now);

  return (
    <HistoryTab
      todaySeconds={sumActualSeconds(stats.todaySessions)}
      totalSeconds={stats.totalFocusTime}
      week={{ chart, showCellHours: true, cellTooltip: focusCellTooltip, allHours: chart.allDays }}
      days={focusDays(sessions)}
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
