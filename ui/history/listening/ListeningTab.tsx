import type { RefObject } from "react";
import { useTranslation } from "react-i18next";
import { formatLongDuration } from "../shared/historyFormats";
import { HistoryTab } from "../shared/HistoryTab";
import { useWeekPaging } from "../shared/useWeekPaging";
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

/** Listening time so far, a week's hours and its listening sessions by day. */
export function ListeningTab({ records, stats, loaded, now, scrollRoot }: ListeningTabProps) {
  const { t, i18n } = useTranslation();
  const language = i18n.language ?? "";
  const paging = useWeekPaging(listeningDays(records), now);

  return (
    <HistoryTab
      todaySeconds={stats.todayTotal}
      weekSeconds={paging.days.reduce((sum, day) => sum + day.totalSeconds, 0)}
      totalSeconds={stats.allTimeTotal}
      week={{
        // A record a day: going over them is no slower than looking the week's days up.
        chart: buildListeningWeekChart(records, paging.week.start),
        cellTooltip: listeningCellTooltip,
      }}
      paging={paging}
      anySessions={records.length > 0}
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
