import type { ReactNode, RefObject } from "react";
import { DayGroupList, type DayGroup } from "./DayGroupList";
import { StatTiles } from "./StatTiles";
import { WeekChartView, type WeekChartViewProps } from "./WeekChartView";

interface HistoryTabProps<Group extends DayGroup<unknown>> {
  todaySeconds: number;
  totalSeconds: number;
  week: WeekChartViewProps;
  /** The sessions by day, newest day first. */
  days: readonly Group[];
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

/** A tab of the history: time today and in all, this week's hours, then every session by day. */
export function HistoryTab<Group extends DayGroup<unknown>>({
  todaySeconds,
  totalSeconds,
  week,
  days,
  loaded,
  emptyText,
  now,
  language,
  scrollRoot,
  summary,
  card,
}: HistoryTabProps<Group>) {
  return (
    <div className="flex flex-col gap-5">
      <StatTiles todaySeconds={todaySeconds} totalSeconds={totalSeconds} />
      <WeekChartView {...week} />
      {days.length > 0 ? (
        <DayGroupList
          groups={days}
          now={now}
          language={language}
          scrollRoot={scrollRoot}
          summary={summary}
          card={card}
        />
      ) : (
        loaded && <p className="py-10 text-center text-[13px] text-white/40">{emptyText}</p>
      )}
    </div>
  );
}
