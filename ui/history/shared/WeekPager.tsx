import { ChevronLeft, ChevronRight, type LucideIcon } from "lucide-react";
import { useTranslation } from "react-i18next";
import type { WeekPaging } from "./useWeekPaging";

interface WeekPagerProps {
  paging: WeekPaging<unknown>;
  /** The week's first and last day as the interface language writes them. */
  dates: string;
}

const arrow =
  "flex size-6 items-center justify-center rounded-md text-white/60 transition-colors " +
  "enabled:hover:bg-white/[0.08] enabled:hover:text-white disabled:opacity-30";

/** A step to the week before or after: its label is its tooltip too. */
function StepButton(props: {
  label: string;
  icon: LucideIcon;
  disabled: boolean;
  onClick: () => void;
}) {
  const { label, icon: Icon, disabled, onClick } = props;
  return (
    <button
      type="button"
      className={arrow}
      aria-label={label}
      title={label}
      disabled={disabled}
      onClick={onClick}
    >
      <Icon size={15} aria-hidden />
    </button>
  );
}

/** The week's dates between the steps to the week before and after, and the way back to this one. */
export function WeekPager({ paging, dates }: WeekPagerProps) {
  const { t } = useTranslation();
  return (
    <div className="flex items-center gap-1 text-[12px] text-white/70">
      <StepButton
        label={t("focusHistory.chart.previousWeek")}
        icon={ChevronLeft}
        disabled={!paging.canGoBack}
        onClick={paging.back}
      />
      <span aria-live="polite" className="min-w-[7.5rem] text-center tabular-nums">
        {dates}
      </span>
      <StepButton
        label={t("focusHistory.chart.nextWeek")}
        icon={ChevronRight}
        disabled={!paging.canGoForward}
        onClick={paging.forward}
      />
      <button
        type="button"
        className="ml-1 rounded-md border border-white/[0.1] px-2 py-0.5 text-[11px] transition-colors enabled:hover:bg-white/[0.08] enabled:hover:text-white disabled:opacity-30"
        disabled={paging.isThisWeek}
        onClick={paging.toThisWeek}
      >
        {t("focusHistory.chart.week")}
      </button>
    </div>
  );
}
