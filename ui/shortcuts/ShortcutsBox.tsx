import { useTranslation } from "react-i18next";
import { displayParts, displayShortcut } from "./accelerators";
import { SHORTCUT_METADATA, type ShortcutEntry } from "./shortcutList";
import type { RowError, ShortcutListState } from "./useShortcutList";
import { SHORTCUT_BUTTON_ATTRIBUTE, useShortcutRecording } from "./useShortcutRecording";
import { useWaylandSession } from "./useWaylandSession";

interface ShortcutsBoxProps {
  /** From `useShortcutList()`; render the box once it is no longer loading. */
  shortcuts: ShortcutListState;
}

function RowErrorLine({ error }: { error: RowError }) {
  const { t } = useTranslation();
  const text =
    error.kind === "conflict"
      ? t("settings.shortcuts.conflict", {
          action: t(SHORTCUT_METADATA[error.otherAction].labelKey),
        })
      : t("settings.shortcuts.error");
  return (
    <p role="alert" className="pt-1.5 text-[12px] text-red-400">
      {text}
    </p>
  );
}

/** The Keyboard Shortcuts box: one row per action, each with a button that records keys. */
export function ShortcutsBox({ shortcuts }: ShortcutsBoxProps) {
  const { t } = useTranslation();
  const { recording, pressed, toggle } = useShortcutRecording(shortcuts);
  const wayland = useWaylandSession(shortcuts.canRecord);

  const buttonText = (entry: ShortcutEntry) => {
    if (recording !== entry.action) return displayShortcut(entry.shortcut);
    return pressed.length > 0 ? displayParts(pressed) : t("settings.shortcuts.recording");
  };

  return (
    <>
      <section
        aria-labelledby="shortcuts-title"
        className="rounded-2xl border border-white/10 bg-white/[0.03] p-4 text-white"
      >
        <h3 id="shortcuts-title" className="pb-3 text-[14px] font-semibold">
          {t("settings.shortcuts.title")}
        </h3>
        <ul className="flex flex-col divide-y divide-white/[0.06]">
          {shortcuts.list.map((entry) => {
            const meta = SHORTCUT_METADATA[entry.action];
            const error = shortcuts.errors[entry.action];
            const active = recording === entry.action;
            const labelId = `shortcut-${entry.action}`;
            return (
              <li key={entry.action} className="py-2.5 first:pt-0 last:pb-0">
                <div className="flex items-center justify-between gap-4">
                  <div className="min-w-0">
                    <p id={labelId} className="text-[13px] font-medium">
                      {t(meta.labelKey)}
                    </p>
                    <p className="text-[12px] text-white/50">{t(meta.descriptionKey)}</p>
                  </div>
                  <button
                    type="button"
                    {...{ [SHORTCUT_BUTTON_ATTRIBUTE]: entry.action }}
                    aria-labelledby={labelId}
                    aria-describedby={`${labelId}-keys`}
                    aria-pressed={active}
                    disabled={!shortcuts.canRecord}
                    onClick={() => toggle(entry.action)}
                    className={`min-w-[140px] flex-none rounded-lg border px-3 py-1.5 text-center text-[13px] tabular-nums transition-colors outline-none focus-visible:ring-1 focus-visible:ring-white/40 disabled:cursor-default ${
                      active
                        ? "border-sky-400/70 bg-sky-400/15 text-sky-100"
                        : "border-white/10 bg-white/[0.06] text-white/85 enabled:hover:bg-white/10"
                    }`}
                  >
                    <span id={`${labelId}-keys`}>{buttonText(entry)}</span>
                  </button>
                </div>
                {error && <RowErrorLine error={error} />}
              </li>
            );
          })}
        </ul>
        {recording !== null && (
          <p className="pt-3 text-[12px] text-white/50">{t("settings.shortcuts.hint")}</p>
        )}
      </section>
      {wayland && (
        <p className="-mt-2 px-1 text-[12px] text-amber-300/80">
          {t("settings.shortcuts.wayland")}
        </p>
      )}
    </>
  );
}
