import { Clock, Timer } from "lucide-react";
import { useTranslation } from "react-i18next";
import { findSound, type Sound } from "../player/catalog";
import type { TimerSession } from "../timer/timerSession";
import { formatClockTime, formatShortDuration } from "./historyFormats";

interface SessionCardProps {
  session: TimerSession;
  language: string;
}

// Ids the catalogue does not know (a sound since removed) are left out.
const knownSounds = (ids: readonly string[]): Sound[] =>
  ids.flatMap((id) => {
    const sound = findSound(id);
    return sound ? [sound] : [];
  });

/** One ended run: what it was, how long it ran, when it started and what played. */
export function SessionCard({ session, language }: SessionCardProps) {
  const { t } = useTranslation();
  const isTimer = session.mode === "timer";
  const Icon = isTimer ? Timer : Clock;
  const title = isTimer
    ? `${t("focusHistory.session.focus")} (${formatShortDuration(session.targetSeconds)})`
    : t("common.stopwatch");

  return (
    <li className="rounded-xl border border-white/[0.05] bg-white/[0.035] px-3.5 py-3">
      <div className="flex items-center gap-2.5">
        <Icon
          size={16}
          aria-hidden
          data-completed={session.completed}
          className={`flex-none ${session.completed ? "text-emerald-400" : "text-white/25"}`}
        />
        <span className="min-w-0 flex-1 truncate text-[13px] font-medium">{title}</span>
        <span className="flex-none text-[13px] text-white/80 tabular-nums">
          {formatShortDuration(session.actualSeconds)}
        </span>
      </div>
      {session.taskDescription && (
        <p className="mt-1.5 line-clamp-2 pl-[26px] text-[12px] break-words text-white/60">
          {session.taskDescription}
        </p>
      )}
      <div className="mt-2 flex items-center gap-2 pl-[26px] text-[11px] text-white/40">
        <span className="tabular-nums">{formatClockTime(session.startedAt, language)}</span>
        {knownSounds(session.activeSounds).map(({ id, label, icon: SoundIcon }) => (
          <SoundIcon key={id} size={12} role="img" aria-label={label} className="text-white/45" />
        ))}
      </div>
    </li>
  );
}
