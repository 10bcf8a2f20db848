import { memo, useState, type ChangeEvent } from "react";
import { TAKES_CLICKS } from "../components/inputRegion";
import type { Sound } from "./catalog";

interface SoundTileProps {
  sound: Sound;
  selected: boolean;
  volume: number;
  /** The mixer shows the label under the button and hangs the pop-up closer. */
  placement: "bar" | "mixer";
  onToggle: (id: string) => void;
  onVolumeChange: (id: string, volume: number) => void;
}

/** One sound: a round switch, and under it a volume pop-up while it is on and pointed at. */
export const SoundTile = memo(function SoundTile({
  sound,
  selected,
  volume,
  placement,
  onToggle,
  onVolumeChange,
}: SoundTileProps) {
  const Icon = sound.icon;
  // The pop-up shows while the pointer is over the tile or the pop-up; then it takes clicks.
  const [pointedAt, setPointedAt] = useState(false);
  const changeVolume = (event: ChangeEvent<HTMLInputElement>) =>
    onVolumeChange(sound.id, Number(event.target.value));

  return (
    <div className="flex flex-col items-center">
      <div
        className="group relative"
        onMouseEnter={() => setPointedAt(true)}
        onMouseLeave={() => setPointedAt(false)}
      >
        <button
          type="button"
          // A selected tile shows its volume pop-up under it on hover; the label's tooltip
          // would open in the same place, over the slider.
          title={selected ? undefined : sound.label}
          aria-label={sound.label}
          aria-pressed={selected}
          onClick={() => onToggle(sound.id)}
          className={`flex items-center justify-center rounded-full p-2.5 transition-all duration-300 ease-in-out ${
            selected
              ? "bg-white/90 text-black shadow-[0_0_15px_rgb(255_255_255/0.5)]"
              : "bg-transparent text-white/70 hover:bg-white/10 hover:text-white"
          }`}
        >
          <Icon size={20} aria-hidden />
        </button>
        {/* The pop-up's box starts right at the tile's lower edge, so the pointer never
            crosses a gap on its way to the slider and the tile keeps its hover. In the bar
            the pill hangs just far enough to stay inside the 100 px window. */}
        <div
          {...(selected && pointedAt ? TAKES_CLICKS : {})}
          className={`absolute top-full left-1/2 z-30 -translate-x-1/2 transition-[opacity,scale] duration-200 ${
            placement === "bar" ? "pt-0.5" : "-mt-0.5"
          } ${
            selected
              ? "pointer-events-none opacity-0 group-hover:pointer-events-auto group-hover:opacity-100"
              : "pointer-events-none invisible scale-95 opacity-0"
          }`}
        >
          <div className="w-16 rounded-full border border-white/20 bg-[#1A1A1A]/95 p-1.5">
            <input
              type="range"
              min={0}
              max={1}
              step={0.01}
              value={volume}
              onChange={changeVolume}
              aria-label={`${sound.label} volume`}
              className="volume-slider block w-full"
            />
          </div>
        </div>
      </div>
      {placement === "mixer" && (
        // An own sound's name may be long: one line, cut short.
        <span
          className={`mt-1 max-w-[84px] truncate text-[10px] ${selected ? "text-white/90" : "text-white/50"}`}
        >
          {sound.label}
        </span>
      )}
    </div>
  );
});
