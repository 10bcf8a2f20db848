import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { formatCellHours, formatTotalHours } from "./historyFormats";
import { LEVELS, levelClass } from "./levelSwatch";
import { HOURS, WEEKDAYS, type HourTotal, type WeekGrid } from "./weekGrid";

export interface WeekChartViewProps {
  chart: WeekGrid;
  /** Cells show their hours; otherwise only their level. */
  showCellHours?: boolean;
  cellTooltip: (dayLabel: string, hour: number, cell: HourTotal) => string;
  /** A last row of the whole week's hours, when given. */
  allHours?: readonly HourTotal[];
  /** Which week it is: This Week, or its dates. */
  weekLabel: string;
  /** The controls that choose the week, beside the title. */
  pager?: ReactNode;
}

const cellBase =
  "h-[22px] rounded-[4px] text-center align-middle text-[9px] leading-[22px] tabular-nums";

/** A week by weekday and starting hour, with a row for the whole week when asked. */
export function WeekChartView({
  chart,
  showCellHours = false,
  cellTooltip,
  allHours,
  weekLabel,
  pager,
}: WeekChartViewProps) {
  const { t } = useTranslation();
  const title = t("focusHistory.chart.activeHours");

  return (
    <section
      aria-label={`${title} (${weekLabel})`}
      className="rounded-2xl border border-white/[0.06] bg-white/[0.04] px-4 pt-3.5 pb-4"
    >
      <div className="mb-3 flex items-center gap-3">
        <h2 className="text-[13px] font-medium text-white/85">{title}</h2>
        {pager}
        <div className="ml-auto flex items-center gap-1 text-[11px] text-white/45">
          <span className="mr-0.5">{t("focusHistory.chart.less")}</span>
          {LEVELS.map((level) => (
            <span
              key={level}
              data-level={level}
              className={`size-2.5 rounded-[3px] ${levelClass(level)}`}
            />
          ))}
          <span className="ml-0.5">{t("focusHistory.chart.more")}</span>
        </div>
      </div>

      <table className="w-full table-fixed border-separate border-spacing-[2px] text-white/45">
        <colgroup>
          <col className="w-8" />
          {HOURS.map((hour) => (
            <col key={hour} />
          ))}
          <col className="w-11" />
        </colgroup>
        <thead>
          <tr className="text-[9px]">
            <td />
            {HOURS.map((hour) => (
              <th key={hour} scope="col" className="pb-0.5 text-center font-normal tabular-nums">
                {hour}
              </th>
            ))}
            <th scope="col" className="pb-0.5 text-right font-normal">
              {t("focusHistory.chart.total")}
            </th>
          </tr>
        </thead>
        <tbody>
          {WEEKDAYS.map((day, dayIndex) => {
            const label = t(`focusHistory.chart.days.${day}`);
            return (
              <tr key={day}>
                <th scope="row" className="pr-1 text-left text-[11px] font-normal">
                  {label}
                </th>
                {chart.days[dayIndex]?.map((cell, hour) => (
                  <td
                    key={hour}
                    title={cellTooltip(label, hour, cell)}
                    data-level={cell.level}
                    className={`${cellBase} ${levelClass(cell.level)}`}
                  >
                    {showCellHours && formatCellHours(cell.seconds)}
                  </td>
                ))}
                <td className="text-right text-[11px] text-white/70 tabular-nums">
                  {formatTotalHours(chart.dayTotals[dayIndex] ?? 0)}
                </td>
              </tr>
            );
          })}
          {allHours && (
            <tr>
              <th scope="row" className="pt-1 pr-1 text-left text-[11px] font-medium text-white/70">
                {t("focusHistory.chart.all")}
              </th>
              {allHours.map((total, hour) => (
                <td
                  key={hour}
                  title={cellTooltip("Total", hour, total)}
                  className={`${cellBase} pt-1 text-white/70`}
                >
                  {formatCellHours(total.seconds)}
                </td>
              ))}
              <td />
            </tr>
          )}
        </tbody>
      </table>
    </section>
  );
}
