import { FilePlus, FolderPlus } from "lucide-react";
import { useEffect, useSyncExternalStore } from "react";
import { useTranslation } from "react-i18next";
import { IN_SHELL } from "../../bridge";
import { fileName, reportLines, type ReportTone } from "./importReport";
import { ownSoundActions, type OwnSoundActions } from "./ownSoundActions";
import { OwnSoundRow } from "./OwnSoundRow";
import { soundList as pageSoundList, useSoundList, type SoundList } from "./soundList";

interface OwnSoundsPanelProps {
  /** The page's list and actions unless a test gives its own. */
  list?: SoundList;
  actions?: OwnSoundActions;
}

const addButton =
  "flex items-center gap-1.5 rounded-lg bg-white/10 px-3 py-1.5 text-[13px] font-medium text-white transition-colors hover:bg-white/15";

const TONE_CLASS: Readonly<Record<ReportTone, string>> = {
  done: "text-emerald-300",
  note: "text-white/60",
  failure: "text-red-300",
};

/**
 * The user's own sounds in the Sounds section: adding files or folders through the desktop's
 * chooser, the progress and outcome of an import, and each sound with its name and Remove.
 * An import runs in the shell; everything here stays usable meanwhile. Only in the desktop
 * app, which keeps the files.
 */
export function OwnSoundsPanel(props: OwnSoundsPanelProps) {
  return IN_SHELL ? <OwnSounds {...props} /> : null;
}

function OwnSounds({ list = pageSoundList, actions = ownSoundActions }: OwnSoundsPanelProps) {
  const { t } = useTranslation();
  const { own, error } = useSoundList(list);
  const { progress, report, failed } = useSyncExternalStore(actions.subscribe, actions.getState);

  useEffect(() => {
    void list.start();
    actions.follow();
  }, [list, actions]);

  const lines = report ? reportLines(report, t) : [];

  return (
    <section aria-labelledby="own-sounds-title" className="mt-4 border-t border-white/10 pt-4">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <h2 id="own-sounds-title" className="text-[13px] font-semibold text-white/85">
          {t("ownSounds.title")}
        </h2>
        <div className="flex items-center gap-2">
          <button type="button" onClick={() => void actions.choose(false)} className={addButton}>
            <FilePlus size={14} aria-hidden />
            {t("ownSounds.addFiles")}
          </button>
          <button type="button" onClick={() => void actions.choose(true)} className={addButton}>
            <FolderPlus size={14} aria-hidden />
            {t("ownSounds.addFolder")}
          </button>
        </div>
      </div>
      <p className="mt-1 text-[11px] text-white/40">{t("ownSounds.hint")}</p>

      {progress && (
        <div role="status" className="mt-3 flex items-center gap-3 text-[12px] text-white/70">
          <span className="min-w-0 flex-1 truncate">
            {t("ownSounds.importing", {
              name: fileName(progress.path),
              index: progress.index,
              total: progress.total,
            })}
          </span>
          <div
            role="progressbar"
            aria-label={fileName(progress.path)}
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={Math.round(progress.fraction * 100)}
            className="h-1.5 w-32 flex-none overflow-hidden rounded-full bg-white/10"
          >
            <div
              className="h-full rounded-full bg-white/70 transition-[width] duration-200"
              style={{ width: `${progress.fraction * 100}%` }}
            />
          </div>
        </div>
      )}

      {(lines.length > 0 || failed) && (
        <ul aria-live="polite" className="mt-3 flex flex-col gap-0.5 text-[12px] break-keep">
          {failed && <li className={TONE_CLASS.failure}>{t("ownSounds.chooseFailed")}</li>}
          {lines.map((line, index) => (
            <li key={index} className={TONE_CLASS[line.tone]}>
              {line.text}
            </li>
          ))}
        </ul>
      )}

      {error !== null && (
        <p role="alert" className="mt-3 text-[12px] text-red-300">
          {t("ownSounds.listUnreadable")}
        </p>
      )}

      {own.length > 0 ? (
        <ul aria-label={t("ownSounds.title")} className="mt-3 flex flex-col gap-1.5">
          {own.map((sound) => (
            <OwnSoundRow
              key={sound.id}
              sound={sound}
              onRename={actions.rename}
              onRemove={actions.remove}
            />
          ))}
        </ul>
      ) : (
        error === null && <p className="mt-3 text-[12px] text-white/40">{t("ownSounds.empty")}</p>
      )}
    </section>
  );
}
