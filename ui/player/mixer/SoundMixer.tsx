import { Plus, Save } from "lucide-react";
import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { useDismissOnEscape } from "../../components/escapeKey";
import { OwnSoundsPanel } from "../ownSounds/OwnSoundsPanel";
import { useSoundList } from "../ownSounds/soundList";
import { defaultPresetName, isPresetModified, mostRecentPreset, type MixPreset } from "../presets";
import { SoundTile } from "../SoundTile";
import { PresetList } from "./PresetList";

export interface PresetOperations {
  savePreset: (name: string) => MixPreset | null;
  updatePresetContent: (id: string) => void;
  deletePreset: (id: string) => void;
  loadPreset: (id: string) => void;
}

export interface SoundMixerProps {
  activeSounds: readonly string[];
  volumes: Readonly<Record<string, number>>;
  presets: readonly MixPreset[];
  /** Kept by the floating bar, so that it outlives the mixer. */
  currentPresetId: string | null;
  onCurrentPresetChange: (id: string | null) => void;
  onToggleSound: (id: string) => void;
  onVolumeChange: (id: string, volume: number) => void;
  /** Switches every sound off. */
  onClearSelection: () => void;
  operations: PresetOperations;
}

const footerButton =
  "flex items-center gap-1.5 rounded-lg px-3 py-1.5 text-[13px] font-medium transition-colors disabled:cursor-default disabled:opacity-40";

/** All sounds at once, the user's own sounds, and the presets of a mix. */
export function SoundMixer({
  activeSounds,
  volumes,
  presets,
  currentPresetId,
  onCurrentPresetChange,
  onToggleSound,
  onVolumeChange,
  onClearSelection,
  operations,
}: SoundMixerProps) {
  const { t } = useTranslation();
  const { sounds } = useSoundList();
  const [naming, setNaming] = useState(false);
  const [name, setName] = useState("");
  const [saveAsNew, setSaveAsNew] = useState(false);
  const [listOpen, setListOpen] = useState(false);

  const current = presets.find((preset) => preset.id === currentPresetId);
  const modified = isPresetModified(current, activeSounds, volumes);
  const canSave = name.trim() !== "" && activeSounds.length > 0;

  const startNaming = (asNew: boolean) => {
    setSaveAsNew(asNew);
    setName(defaultPresetName(presets));
    setNaming(true);
  };

  const startNewPreset = () => {
    onCurrentPresetChange(null);
    onClearSelection();
    setListOpen(false);
    startNaming(true);
  };

  const stopNaming = () => {
    setNaming(false);
    setName("");
    setSaveAsNew(false);
  };

  // The preset list, when open, is dismissed first; it hears the key before this.
  useDismissOnEscape(naming && !listOpen, stopNaming);

  const submitName = (event: FormEvent) => {
    event.preventDefault();
    if (!canSave) return;
    const preset = operations.savePreset(name);
    if (preset && (saveAsNew || !current)) onCurrentPresetChange(preset.id);
    stopNaming();
  };

  const choosePreset = (id: string) => {
    onCurrentPresetChange(id);
    operations.loadPreset(id);
    setListOpen(false);
  };

  const deletePreset = (id: string) => {
    operations.deletePreset(id);
    if (id !== currentPresetId) return;
    const next = mostRecentPreset(presets.filter((preset) => preset.id !== id));
    onCurrentPresetChange(next?.id ?? null);
  };

  return (
    <section aria-label={t("soundMixer.title")} className="flex h-full min-h-0 flex-col">
      <div className="min-h-0 flex-1 overflow-y-auto p-5">
        <div className="grid grid-cols-6 gap-3 pb-2">
          {sounds.map((sound) => (
            <SoundTile
              key={sound.id}
              sound={sound}
              placement="mixer"
              selected={activeSounds.includes(sound.id)}
              volume={volumes[sound.id] ?? sound.defaultVolume}
              onToggle={onToggleSound}
              onVolumeChange={onVolumeChange}
            />
          ))}
        </div>
        <OwnSoundsPanel />
      </div>

      <footer className="flex items-center justify-between gap-4 border-t border-white/10 bg-white/5 px-5 py-4">
        <div className="flex min-w-0 items-center gap-2">
          <button
            type="button"
            title={t("soundMixer.newPresetTooltip")}
            aria-label={t("soundMixer.newPresetTooltip")}
            onClick={startNewPreset}
            className="flex size-8 flex-none items-center justify-center rounded-lg text-white/50 transition-colors hover:bg-white/10 hover:text-white"
          >
            <Plus size={16} aria-hidden />
          </button>
          <PresetList
            presets={presets}
            current={current}
            open={listOpen}
            onOpenChange={setListOpen}
            onChoose={choosePreset}
            onDelete={deletePreset}
          />
        </div>

        <div className="flex flex-none items-center gap-2">
          {naming ? (
            <form onSubmit={submitName} className="flex items-center gap-2">
              <input
                type="text"
                autoFocus
                value={name}
                onChange={(event) => setName(event.target.value)}
                placeholder={t("soundMixer.presetNamePlaceholder")}
                aria-label={t("soundMixer.presetNamePlaceholder")}
                className="w-32 rounded-lg bg-white/10 px-2.5 py-1.5 text-[13px] text-white outline-none placeholder:text-white/30 focus:ring-1 focus:ring-white/30"
              />
              <button
                type="submit"
                disabled={!canSave}
                className={`${footerButton} bg-white text-black hover:bg-white/85`}
              >
                {t("soundMixer.save")}
              </button>
              <button
                type="button"
                onClick={stopNaming}
                className={`${footerButton} text-white/60 hover:bg-white/10 hover:text-white`}
              >
                {t("soundMixer.cancel")}
              </button>
            </form>
          ) : current && modified ? (
            <button
              type="button"
              onClick={() => operations.updatePresetContent(current.id)}
              className={`${footerButton} bg-white text-black hover:bg-white/85`}
            >
              <Save size={14} aria-hidden />
              {t("soundMixer.save")}
            </button>
          ) : current ? (
            <span className="flex items-center gap-1.5 px-3 py-1.5 text-[13px] text-white/40">
              <Save size={14} aria-hidden />
              {t("soundMixer.saved")}
            </span>
          ) : (
            <button
              type="button"
              disabled={activeSounds.length === 0}
              onClick={() => startNaming(false)}
              className={`${footerButton} bg-white/10 text-white hover:bg-white/15`}
            >
              <Save size={14} aria-hidden />
              {t("soundMixer.savePreset")}
            </button>
          )}
        </div>
      </footer>
    </section>
  );
}
