import { ChevronLeft, ChevronRight } from "lucide-react";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { SoundEngineState } from "../engine/soundEngine";
import { useSoundList } from "../ownSounds/soundList";
import { SoundTile } from "../SoundTile";
import { BarDivider } from "./Divider";
import { MixPlayButton, MuteButton } from "./BarButtons";
import { soundsOnPage } from "./noisePages";

interface NoiseViewProps {
  page: number;
  mix: SoundEngineState;
  onTurnPage: (step: number) => void;
  onToggleSound: (id: string) => void;
  onVolumeChange: (id: string, volume: number) => void;
  onToggleMute: () => void;
  onTogglePlay: () => void;
  /** Play has something to start: a selection, or a mix to resume. */
  canPlay: boolean;
  /** The timer control, once the bar has one. */
  timerSlot?: ReactNode;
}

const pager =
  "flex flex-none items-center justify-center rounded-full p-1.5 text-white/50 transition-colors duration-300 hover:bg-white/10 hover:text-white";

/** Three of the sounds, built-in then own, at a time, and the mute and play switches of the whole mix. */
export function NoiseView({
  page,
  mix,
  onTurnPage,
  onToggleSound,
  onVolumeChange,
  onToggleMute,
  onTogglePlay,
  canPlay,
  timerSlot,
}: NoiseViewProps) {
  const { t } = useTranslation();
  const { sounds } = useSoundList();
  return (
    <>
      <div className="flex min-w-0 flex-1 items-center justify-center gap-2">
        <button
          type="button"
          aria-label="Previous sounds"
          onClick={() => onTurnPage(-1)}
          className={pager}
        >
          <ChevronLeft size={16} aria-hidden />
        </button>
        <div className="flex items-center gap-2">
          {soundsOnPage(sounds, page).map((sound) => (
            <SoundTile
              key={sound.id}
              sound={sound}
              placement="bar"
              selected={mix.activeSounds.includes(sound.id)}
              volume={mix.volumes[sound.id] ?? sound.defaultVolume}
              onToggle={onToggleSound}
              onVolumeChange={onVolumeChange}
            />
          ))}
        </div>
        <button
          type="button"
          aria-label="Next sounds"
          onClick={() => onTurnPage(1)}
          className={pager}
        >
          <ChevronRight size={16} aria-hidden />
        </button>
      </div>
      <BarDivider />
      {timerSlot && (
        <>
          {timerSlot}
          <BarDivider />
        </>
      )}
      <MuteButton muted={mix.isMuted} onClick={onToggleMute} />
      <MixPlayButton
        playing={mix.isPlaying}
        unavailableLabel={canPlay ? null : t("compactView.chooseSound")}
        onClick={onTogglePlay}
      />
    </>
  );
}
