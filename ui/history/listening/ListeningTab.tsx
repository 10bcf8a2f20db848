import type { RefObject } from "react";
import { useTranslation } from "react-i18next";
import { formatLongDuration } from "../shared/historyFormats";
import { HistoryTab } from "../shared/HistoryTab";
import { listeningDays } from "./listeningDays";
import type { ListeningDayRecord } from "./listeningSession";
import { ListeningSessionCard } from "./ListeningSessionCard";
import type { ListeningStats } from "./listeningStats";
import { buildListeningWeekChart, listeningCellTooltip } from "./listeningWeekChart";

interface ListeningTabProps {
  records: readonly ListeningDayRecord[];
  stats: ListeningStats;
  /** Until the stored history has been read, an empty one says nothing yet. */
  loaded: boolean;
  now: number;
  scrollRoot?: RefObject<HTMLElement | null>;
}

/** Listening time so far, this week's hours and every listening session by day. */
export function ListeningTab({ records, stats, loaded, now, scrollRoot }: ListeningTabProps) {
  const { t, i18n } = useTranslation();
  const language = i18n.language ?? "";

  return (
    <HistoryTab
      todaySeconds={stats.todayTotal}
      totalSeconds={stats.allTimeTotal}
      week={{
        chart: buildListeningWeekChart(records, now),
        cellTooltip: listeningCellTooltip,
      }}
      days={listeningDays(records)}
      loaded={loaded}
      emptyText={t("focusHistory.emptyListening")}
      now={now}
      language={language}
      scrollRoot={scrollRoot}
      summary={(day) => (
        <span className="ml-auto font-normal text-white/40 tabular-nums">
          {day.sessions.length} sessions • {formatLongDuration(day.totalSeconds, t)}
        </span>
      )}
      card={(session, index) => (
        <ListeningSessionCard
          key={`${index}:${session.id}`}
          session={session}
          language={language}
        />
      )}
    />
  );
}
