import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { formatLongDuration } from "./historyFormats";

export interface TimeTile {
  readonly label: string;
  readonly seconds: number;
}

interface StatTilesProps {
  tiles: readonly TimeTile[];
  /** A tile of another kind after the times. */
  extra?: ReactNode;
}

export const tileClass = "rounded-2xl border border-white/[0.06] bg-white/[0.04] px-4 py-3.5";
export const tileLabelClass = "truncate text-[12px] text-white/50";
export const tileValueClass = "mt-1 text-[22px] font-semibold tracking-tight tabular-nums";

// Class names written out whole, so the style sheet has them. Four tiles in a row leave too
// little room for a long total or a week's dates, so they take two rows.
const COLUMNS: Record<number, string> = {
  3: "grid-cols-3",
};

/** Times side by side: today's, the week's and all of them, say. */
export function StatTiles({ tiles, extra }: StatTilesProps) {
  const { t } = useTranslation();
  const count = tiles.length + (extra ? 1 : 0);
  return (
    <div className={`grid gap-3 ${COLUMNS[count] ?? "grid-cols-2"}`}>
      {tiles.map(({ label, seconds }) => (
        <div key={label} role="group" aria-label={label} className={tileClass}>
          <div className={tileLabelClass}>{label}</div>
          <div className={tileValueClass}>{formatLongDuration(seconds, t)}</div>
        </div>
      ))}
      {extra}
    </div>
  );
}
