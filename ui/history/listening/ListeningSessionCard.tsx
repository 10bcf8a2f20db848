import { Headphones, Music, Pause, Square, X } from "lucide-react";
import { useRecordedSounds } from "../../player";
import { HistoryCard } from "../shared/HistoryCard";
import { formatClockTime, formatShortDuration } from "../shared/historyFormats";
import type { EndReason, ListeningSession } from "./listeningSession";

interface ListeningSessionCardProps {
  session: ListeningSession;
  language: string;
}

function EndMark({ reason }: { reason: EndReason }) {
  const common = { size: 10, "aria-hidden": true, "data-end-reason": reason } as const;
  switch (reason) {
    case "stop":
      return <Square {...common} className="flex-none fill-red-500 text-red-500" />;
    case "pause":
      return <Pause {...common} className="flex-none fill-yellow-400 text-yellow-400" />;
    case "page_close":
      return <X {...common} strokeWidth={3} className="flex-none text-white/35" />;
  }
}

/** One stretch of listening: what played, how long, how it ended and when. */
export function ListeningSessionCard({ session, language }: ListeningSessionCardProps) {
  const isLofi = session.audioMode === "lofi";
  const Icon = isLofi ? Music : Headphones;
  const title = isLofi ? (session.lofiTrack ?? "Lofi") : "Nature";
  const pauses = session.events.filter((event) => event.type === "pause").length;
  const known = useRecordedSounds(session.activeSounds);
  const sounds = isLofi ? [] : known;

  return (
    <HistoryCard
      icon={
        <Icon
          size={16}
          aria-hidden
          data-mode={session.audioMode}
          className={`flex-none ${isLofi ? "text-violet-300" : "text-emerald-400"}`}
        />
      }
      title={title}
      mark={<EndMark reason={session.endReason} />}
      duration={formatShortDuration(session.durationSeconds)}
      body={
        sounds.length > 0 && (
          <ul aria-label="sounds" className="mt-2 flex flex-wrap gap-1.5 pl-[26px]">
            {sounds.map(({ id, label, icon: SoundIcon }) => (
              <li
                key={id}
                className="flex items-center gap-1 rounded-full bg-white/[0.06] px-2 py-0.5 text-[11px] text-white/70"
              >
                <SoundIcon size={11} aria-hidden className="text-white/55" />
                {label}
              </li>
            ))}
          </ul>
        )
      }
      footer={
        <>
          <span className="tabular-nums">
            {formatClockTime(session.startedAt, language)} →{" "}
            {formatClockTime(session.endedAt, language)}
          </span>
          {pauses > 0 && (
            <span data-pauses={pauses} className="flex items-center gap-1 tabular-nums">
              <Pause size={11} aria-hidden className="fill-current" />
              {pauses}
            </span>
          )}
        </>
      }
    />
  );
}
