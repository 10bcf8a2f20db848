import { ChevronDown, Trash2 } from "lucide-react";
import { useEffect, useRef } from "react";
import { useTranslation } from "react-i18next";
import { useDismissOnEscape } from "../../components/escapeKey";
import type { Sound } from "../catalog";
import { findSound, isOwnSoundId } from "../ownSounds/soundList";
import type { MixPreset } from "../presets";

const ICONS_SHOWN = 4;

interface PresetListProps {
  presets: readonly MixPreset[];
  current: MixPreset | undefined;
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onChoose: (id: string) => void;
  onDelete: (id: string) => void;
}

function PresetSounds({ preset }: { preset: MixPreset }) {
  // Ids no sound has stay in the preset but have no icon to show.
  const sounds = preset.activeSounds
    .map(findSound)
    .filter((sound): sound is Sound => sound !== undefined);
  const more = sounds.length - ICONS_SHOWN;
  return (
    <span className="flex flex-none items-center gap-1 text-white/50" aria-hidden>
      {sounds.slice(0, ICONS_SHOWN).map(({ id, icon: Icon }) => (
        <Icon key={id} size={12} />
      ))}
      {more > 0 && <span className="text-[10px]">+{more}</span>}
    </span>
  );
}

/** The preset button of the mixer's footer and the list it opens above itself. */
export function PresetList({
  presets,
  current,
  open,
  onOpenChange,
  onChoose,
  onDelete,
}: PresetListProps) {
  const { t } = useTranslation();
  const area = useRef<HTMLDivElement>(null);
  const empty = presets.length === 0;

  useDismissOnEscape(open, () => onOpenChange(false));

  useEffect(() => {
    if (!open) return;
    const closeOnOutsidePress = (event: MouseEvent) => {
      if (!(event.target instanceof Node) || !area.current?.contains(event.target)) {
        onOpenChange(false);
      }
    };
    document.addEventListener("mousedown", closeOnOutsidePress);
    return () => document.removeEventListener("mousedown", closeOnOutsidePress);
  }, [open, onOpenChange]);

  return (
    <div ref={area} className="relative">
      <button
        type="button"
        disabled={empty}
        aria-expanded={open}
        aria-haspopup="true"
        onClick={() => onOpenChange(!open)}
        className="flex max-w-[260px] items-center gap-1.5 rounded-lg px-2.5 py-1.5 text-[13px] text-white/80 transition-colors hover:bg-white/10 hover:text-white disabled:pointer-events-none disabled:opacity-30"
      >
        <span className="truncate">
          {current ? current.name : `${t("soundMixer.presets")} (${presets.length})`}
        </span>
        <ChevronDown
          size={14}
          aria-hidden
          className={`flex-none transition-transform duration-200 ${open ? "rotate-180" : ""}`}
        />
      </button>
      {open && (
        <div className="absolute bottom-full left-0 z-40 mb-2 min-w-[220px] overflow-hidden rounded-xl border border-white/10 bg-[#1A1A1A] shadow-[0_12px_32px_rgb(0_0_0/0.45)]">
          <ul
            className="flex max-h-[200px] flex-col overflow-y-auto py-1"
            aria-label={t("soundMixer.presets")}
          >
            {presets.map((preset) => (
              <li
                key={preset.id}
                className={`flex items-center gap-2 pr-2 ${
                  preset.id === current?.id ? "bg-white/5" : "hover:bg-white/[0.03]"
                }`}
              >
                <button
                  type="button"
                  aria-current={preset.id === current?.id ? "true" : undefined}
                  onClick={() => onChoose(preset.id)}
                  className="flex min-w-0 flex-1 items-center gap-3 py-2 pl-3 text-left"
                >
                  <span className="flex min-w-0 flex-1 flex-col">
                    <span className="truncate text-sm text-white/80">{preset.name}</span>
                    {preset.removedSounds?.map((name) => (
                      <span key={name} className="truncate text-[11px] text-amber-200/70">
                        {isOwnSoundId(name)
                          ? t("ownSounds.presetRemovedUnnamed")
                          : t("ownSounds.presetRemoved", { name })}
                      </span>
                    ))}
                  </span>
                  <PresetSounds preset={preset} />
                </button>
                <button
                  type="button"
                  title={t("soundMixer.delete")}
                  aria-label={`${t("soundMixer.delete")} ${preset.name}`}
                  onClick={() => onDelete(preset.id)}
                  className="flex-none rounded-md p-1.5 text-white/30 transition-colors hover:bg-red-500/10 hover:text-red-400"
                >
                  <Trash2 size={12} aria-hidden />
                </button>
              </li>
            ))}
          </ul>
        </div>
      )}
    </div>
  );
}
