import {
  ChevronLeft,
  ChevronRight,
  Pause,
  Play,
  SkipBack,
  SkipForward,
  Volume2,
  VolumeX,
} from "lucide-react";
import type { ChangeEvent, ReactNode } from "react";
import type { LofiPlayback, LofiPlaybackState } from "./lofiPlayback";

interface LofiViewProps {
  state: LofiPlaybackState;
  playback: LofiPlayback;
  /** The timer control. */
  timerSlot?: ReactNode;
}

const RESTORED_VOLUME = 0.5;

const chevron =
  "flex flex-none items-center justify-center rounded-full p-0.5 text-white/30 transition-colors hover:text-white";
const songButton =
  "flex flex-none items-center justify-center rounded-full p-1 text-white/60 transition-colors hover:text-white";
const slider =
  "h-2 w-full min-w-0 cursor-pointer appearance-none bg-transparent " +
  "[&::-webkit-slider-runnable-track]:h-1 [&::-webkit-slider-runnable-track]:rounded-full [&::-webkit-slider-runnable-track]:bg-white/10 " +
  "[&::-webkit-slider-thumb]:-mt-0.5 [&::-webkit-slider-thumb]:size-2 [&::-webkit-slider-thumb]:appearance-none [&::-webkit-slider-thumb]:rounded-full [&::-webkit-slider-thumb]:bg-white " +
  "[&::-moz-range-track]:h-1 [&::-moz-range-track]:rounded-full [&::-moz-range-track]:bg-white/10 " +
  "[&::-moz-range-thumb]:size-2 [&::-moz-range-thumb]:rounded-full [&::-moz-range-thumb]:border-none [&::-moz-range-thumb]:bg-white";

/** The lo-fi stream in the full bar: which set and song play, the transport and the volume. */
export function LofiView({ state, playback, timerSlot }: LofiViewProps) {
  const { currentTrack, currentSourceIndex, totalSources, isPlaying, volume } = state;
  const PlayIcon = isPlaying ? Pause : Play;
  const SpeakerIcon = volume === 0 ? VolumeX : Volume2;
  const changeVolume = (event: ChangeEvent<HTMLInputElement>) =>
    playback.setVolume(Number(event.target.value));

  return (
    <>
      <div className="flex w-40 min-w-0 shrink flex-col items-stretch gap-0.5">
        <div className="flex min-w-0 items-center gap-1">
          <button
            type="button"
            aria-label="Previous Set"
            onClick={() => playback.prevSet()}
            className={chevron}
          >
            <ChevronLeft size={12} aria-hidden />
          </button>
          <span
            className="min-w-0 flex-1 truncate text-center text-sm font-medium text-white select-none"
            title={currentTrack.title}
          >
            {currentTrack.title}
          </span>
          <button
            type="button"
            aria-label="Next Set"
            onClick={() => playback.nextSet()}
            className={chevron}
          >
            <ChevronRight size={12} aria-hidden />
          </button>
        </div>
        <div className="flex items-center justify-center gap-1 font-mono text-[10px] text-white/40 select-none">
          <span>
            Track {currentSourceIndex + 1}/{totalSources}
          </span>
          {currentTrack.duration !== undefined && (
            <>
              <span className="text-white/20" aria-hidden>
                •
              </span>
              <span>{currentTrack.duration}</span>
            </>
          )}
        </div>
      </div>

      <span className="flex-1" />

      <div className="flex w-[120px] flex-none flex-col items-stretch gap-1">
        <div className="flex items-center justify-center gap-2">
          <button
            type="button"
            title="Previous Song"
            aria-label="Previous Song"
            onClick={() => playback.prevSource()}
            className={songButton}
          >
            <SkipBack size={14} aria-hidden />
          </button>
          <button
            type="button"
            aria-label={isPlaying ? "Pause" : "Play"}
            onClick={() => playback.togglePlayPause()}
            className="flex flex-none items-center justify-center rounded-full bg-white p-1.5 text-black transition-transform hover:scale-105"
          >
            <PlayIcon size={14} fill="currentColor" aria-hidden />
          </button>
          <button
            type="button"
            title="Next Song"
            aria-label="Next Song"
            onClick={() => playback.nextSource()}
            className={songButton}
          >
            <SkipForward size={14} aria-hidden />
          </button>
        </div>
        <div className="flex items-center gap-1.5 opacity-60 transition-opacity hover:opacity-100">
          <button
            type="button"
            aria-label={volume === 0 ? "Unmute Lofi" : "Mute Lofi"}
            onClick={() => playback.setVolume(volume === 0 ? RESTORED_VOLUME : 0)}
            className="flex flex-none items-center justify-center text-white/40 hover:text-white"
          >
            <SpeakerIcon size={12} aria-hidden />
          </button>
          <input
            type="range"
            min={0}
            max={1}
            step={0.01}
            value={volume}
            onChange={changeVolume}
            aria-label="Lofi Volume"
            className={slider}
          />
        </div>
      </div>

      <span aria-hidden className="mx-2 h-6 w-px flex-none bg-white/20" />
      {timerSlot}
    </>
  );
}
