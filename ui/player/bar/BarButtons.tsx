import { Maximize2, Minimize2, Pause, Play, Volume2, VolumeX } from "lucide-react";

interface ActionProps {
  onClick: () => void;
}

const round = "flex flex-none items-center justify-center rounded-full transition-all duration-300";
const quiet = "text-white/50 hover:bg-white/10 hover:text-white";

export function CompactModeButton({ onClick }: ActionProps) {
  return (
    <button
      type="button"
      title="Compact Mode"
      aria-label="Compact Mode"
      onClick={onClick}
      className={`${round} ${quiet} p-1.5`}
    >
      <Minimize2 size={16} aria-hidden />
    </button>
  );
}

export function ExpandButton({ onClick, label }: ActionProps & { label: string }) {
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      onClick={onClick}
      className={`${round} ${quiet} p-1.5`}
    >
      <Maximize2 size={14} aria-hidden />
    </button>
  );
}

export function MuteButton({ muted, onClick }: ActionProps & { muted: boolean }) {
  const Icon = muted ? VolumeX : Volume2;
  return (
    <button
      type="button"
      title="Mute All"
      aria-label="Mute All"
      aria-pressed={muted}
      onClick={onClick}
      className={`${round} p-2.5 ${
        muted ? "bg-white/20 text-white" : "text-white/70 hover:bg-white/10 hover:text-white"
      }`}
    >
      <Icon size={20} aria-hidden />
    </button>
  );
}

/**
 * Play and pause of the whole mix. With nothing to play it stays in place, marked disabled,
 * and its tooltip says what to do instead; it keeps the pointer so the tooltip shows.
 */
export function MixPlayButton({
  playing,
  unavailableLabel,
  onClick,
}: ActionProps & { playing: boolean; unavailableLabel: string | null }) {
  const label = unavailableLabel ?? (playing ? "Pause All" : "Resume All");
  const Icon = playing ? Pause : Play;
  const unavailable = unavailableLabel !== null;
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      aria-disabled={unavailable || undefined}
      onClick={unavailable ? undefined : onClick}
      className={`${round} p-2.5 ${
        unavailable
          ? "cursor-default text-white/30"
          : playing
            ? "text-white/70 hover:bg-white/10 hover:text-white"
            : "bg-white/20 text-white hover:bg-white/25"
      }`}
    >
      <Icon size={20} aria-hidden />
    </button>
  );
}
