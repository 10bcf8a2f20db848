import { Clock, Timer } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useRecordedSounds } from "../../player";
import { HistoryCard } from "../shared/HistoryCard";
import { formatClockTime, formatShortDuration } from "../shared/historyFormats";
import type { FocusSession } from "./focusSession";

interface FocusSessionCardProps {
  session: FocusSession;
  language: string;
}

/** One ended run: what it was, how long it ran, when it started and what played. */
export function FocusSessionCard({ session, language }: FocusSessionCardProps) {
  const { t } = useTranslation();
  const isTimer = session.mode === "timer";
  const Icon = isTimer ? Timer : Clock;
  const sounds = useRecordedSounds(session.activeSounds);
  const title = isTimer
    ? `${t("focusHistory.session.focus")} (${formatShortDuration(session.targetSeconds)})`
    : t("common.stopwatch");

  return (
    <HistoryCard
      icon={
        <Icon
          size={16}
          aria-hidden
          data-completed={session.completed}
          className={`flex-none ${session.completed ? "text-emerald-400" : "text-white/25"}`}
        />
      }
      title={title}
      duration={formatShortDuration(session.actualSeconds)}
      body={
        session.taskDescription && (
          <p className="mt-1.5 line-clamp-2 pl-[26px] text-[12px] break-words text-white/60">
            {session.taskDescription}
          </p>
        )
      }
      footer={
        <>
          <span className="tabular-nums">{formatClockTime(session.startedAt, language)}</span>
          {sounds.map(({ id, label, icon: SoundIcon }) => (
            <SoundIcon key={id} size={12} role="img" aria-label={label} className="text-white/45" />
          ))}
        </>
      }
    />
  );
}
