import type { RefObject } from "react";
import { useTranslation } from "react-i18next";
import { DayGroupList, type DayGroup } from "../shared/DayGroupList";
import { formatLongDuration } from "../shared/historyFormats";
import { StatTiles } from "../shared/StatTiles";
import { WeekChartView } from "../shared/WeekChartView";
import type { ListeningSession, ListeningDayRecord, ListeningStats } from "./listeningSession";
import { ListeningSessionCard } from "./ListeningSessionCard";
import { buildListeningWeekChart, listeningCellTooltip } from "./listeningWeekChart";

interface ListeningTabProps {
  records: readonly ListeningDayRecord[];
  stats: ListeningStats;
  /** Until the stored history has been read, an empty one says nothing yet. */
  loaded: boolean;
  now: number;
  scrollRoot?: RefObject<HTMLElement | null>;
}

type ListeningDay = DayGroup<ListeningSession> & { readonly totalSeconds: number };

// The store hands out new records with every change: records seen before keep their days.
const ordered = new WeakMap<readonly ListeningDayRecord[], readonly ListeningDay[]>();

/** The days newest first, and in each the sessions by their start, newest first. */
function listeningDays(records: readonly ListeningDayRecord[]): readonly ListeningDay[] {
  let days = ordered.get(records);
  if (!days) {
    days = [...records]
      .sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0))
      .map(({ date, totalSeconds, sessions }) => ({
        key: date,
        totalSeconds,
        sessions: [...sessions].sort((a, b) => b.startedAt - a.startedAt),
      }));
    ordered.set(records, days);
  }
  return days;
}

/** Listening time so far, this week's hours and every listening session by day. */
export function ListeningTab({ records, stats, loaded, now, scrollRoot }: ListeningTabProps) {
  const { t, i18n } = useTranslation();
  const language = i18n.language ?? "";
  const days = listeningDays(records);

  return (
    <div className="flex flex-col gap-5">
      <StatTiles todaySeconds={stats.todayTotal} totalSeconds={stats.allTimeTotal} />
      <WeekChartView
        chart={buildListeningWeekChart(records, now)}
        cellTooltip={listeningCellTooltip}
      />
      {days.length > 0 ? (
        <DayGroupList
          groups={days}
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
      ) : (
        loaded && (
          <p className="py-10 text-center text-[13px] text-white/40">
            {t("focusHistory.emptyListening")}
          </p>
        )
      )}
    </div>
  );
}
