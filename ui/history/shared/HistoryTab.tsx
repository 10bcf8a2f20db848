import type { ReactNode, RefObject } from "react";
import { useTranslation } from "react-i18next";
import { DayGroupList, type DayGroup } from "./DayGroupList";
import { formatWeekDates } from "./historyFormats";
import { StatTiles } from "./StatTiles";
import type { WeekPaging } from "./useWeekPaging";
import { WeekChartView, type WeekChartViewProps } from "./WeekChartView";
import { WeekPager } from "./WeekPager";

interface HistoryTabProps<Group extends DayGroup<unknown>> {
  todaySeconds: number;
  /** The time of the week shown. */
  weekSeconds: number;
  totalSeconds: number;
  /** A tile after the times. */
  extraTile?: ReactNode;
  week: Omit<WeekChartViewProps, "weekLabel" | "pager">;
  /** The week shown; its days are the ones listed. */
  paging: WeekPaging<Group>;
  /** Whether there is any session at all, in any week. */
  anySessions: boolean;
  /** Until the stored history has been read, an empty one says nothing yet. */
  loaded: boolean;
  /** What an empty history says once it has been read. */
  emptyText: string;
  now: number;
  language: string;
  scrollRoot?: RefObject<HTMLElement | null>;
  /** What the header says of a day after its date. */
  summary: (day: Group) => ReactNode;
  card: (session: Group["sessions"][number], index: number) => ReactNode;
}

/** A tab of the history: time today, in the week shown and in all, the week's hours, then the
 * week's sessions by day. */
export function HistoryTab<Group extends DayGroup<unknown>>({
  todaySeconds,
  weekSeconds,
  totalSeconds,
  extraTile,
  week,
  paging,
  anySessions,
  loaded,
  emptyText,
  now,
  language,
  scrollRoot,
  summary,
  card,
}: HistoryTabProps<Group>) {
  const { t } = useTranslation();
  const dates = formatWeekDates(paging.week.start, language);
  const weekLabel = paging.isThisWeek ? t("focusHistory.chart.week") : dates;
  const tiles = [
    { label: t("focusHistory.stats.today"), seconds: todaySeconds },
    { label: weekLabel, seconds: weekSeconds },
    { label: t("focusHistory.stats.total"), seconds: totalSeconds },
  ];
  const empty = anySessions ? t("focusHistory.emptyWeek") : emptyText;
  return (
    <div className="flex flex-col gap-5">
      <StatTiles tiles={tiles} extra={extraTile} />
      <WeekChartView
        {...week}
        weekLabel={weekLabel}
        pager={<WeekPager paging={paging} dates={dates} />}
      />
      {paging.days.length > 0 ? (
        <DayGroupList
          // A week of its own starts drawing from its first page of cards again.
          key={paging.week.start}
          groups={paging.days}
          now={now}
          language={language}
          scrollRoot={scrollRoot}
          summary={summary}
          card={card}
        />
      ) : (
        loaded && <p className="py-10 text-center text-[13px] text-white/40">{empty}</p>
      )}
    </div>
  );
}
