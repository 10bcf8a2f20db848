import { Pause, Play } from "lucide-react";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { AudioModeName } from "../audioMode";
import { useSoundList } from "../ownSounds/soundList";
import { ExpandButton } from "./BarButtons";
import { BarDivider } from "./Divider";
import { FallbackMenu } from "./FallbackMenu";

const GLYPHS_SHOWN = 5;

interface CompactLayoutProps {
  mode: AudioModeName;
  /** The current mode's audio is playing. */
  playing: boolean;
  activeSounds: readonly string[];
  /** The lo-fi set's title, when a lo-fi player is attached. */
  lofiTitle: string | null;
  timerSlot?: ReactNode;
  onTogglePlay: () => void;
  onExpand: () => void;
}

function SelectedGlyphs({ activeSounds }: { activeSounds: readonly string[] }) {
  const { sounds } = useSoundList();
  const selected = sounds.filter((sound) => activeSounds.includes(sound.id));
  const more = selected.length - GLYPHS_SHOWN;
  return (
    <span className="flex items-center gap-1.5 text-white/70" aria-hidden>
      {selected.slice(0, GLYPHS_SHOWN).map(({ id, icon: Icon }) => (
        <Icon key={id} size={12} />
      ))}
      {more > 0 && <span className="text-[10px] text-white/50">+{more}</span>}
    </span>
  );
}

/** The small bar: play and pause, what is playing, and the way back to the full bar. */
export function CompactLayout({
  mode,
  playing,
  activeSounds,
  lofiTitle,
  timerSlot,
  onTogglePlay,
  onExpand,
}: CompactLayoutProps) {
  const { t } = useTranslation();
  const playLabel = playing ? t("compactView.pause") : t("compactView.play");
  const PlayIcon = playing ? Pause : Play;
  const hasSelection = activeSounds.length > 0;
  const nowPlaying =
    mode === "lofi"
      ? lofiTitle !== null && (
          <span className="max-w-[100px] truncate text-[10px] text-white/70">{lofiTitle}</span>
        )
      : hasSelection && <SelectedGlyphs activeSounds={activeSounds} />;

  return (
    <>
      <button
        type="button"
        title={playLabel}
        aria-label={playLabel}
        onClick={onTogglePlay}
        className={`flex flex-none items-center justify-center rounded-lg p-1.5 transition-all duration-300 ${
          playing ? "bg-white/15 text-white" : "text-white/60 hover:bg-white/10 hover:text-white"
        }`}
      >
        <PlayIcon size={14} aria-hidden />
      </button>
      {timerSlot && (
        <>
          <BarDivider className="h-4 bg-white/10" />
          {timerSlot}
        </>
      )}
      {nowPlaying && (
        <>
          <BarDivider className="h-3 bg-white/10" />
          {nowPlaying}
        </>
      )}
      {hasSelection && <BarDivider />}
      <FallbackMenu />
      <ExpandButton label={t("compactView.expand")} onClick={onExpand} />
    </>
  );
}
