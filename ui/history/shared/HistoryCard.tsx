import type { ReactNode } from "react";

interface HistoryCardProps {
  icon: ReactNode;
  title: string;
  /** Beside the title, before the length. */
  mark?: ReactNode;
  duration: string;
  /** Between the title row and the footer. */
  body?: ReactNode;
  footer: ReactNode;
}

/** The frame every history card shares: icon, title and length, then details, then times. */
export function HistoryCard({ icon, title, mark, duration, body, footer }: HistoryCardProps) {
  return (
    <li className="rounded-xl border border-white/[0.05] bg-white/[0.035] px-3.5 py-3">
      <div className="flex items-center gap-2.5">
        {icon}
        <span className="min-w-0 truncate text-[13px] font-medium">{title}</span>
        {mark}
        <span className="ml-auto flex-none pl-2 text-[13px] text-white/80 tabular-nums">
          {duration}
        </span>
      </div>
      {body}
      <div className="mt-2 flex items-center gap-2 pl-[26px] text-[11px] text-white/40">
        {footer}
      </div>
    </li>
  );
}
