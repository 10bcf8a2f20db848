import { X } from "lucide-react";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { TAKES_CLICKS } from "../components/inputRegion";
import { ErrorBoundary } from "../components/ErrorBoundary";
import { useCloseOnEscape } from "../components/escapeKey";
import { startWindowDrag } from "../components/windowDrag";
import {
  frameTexts,
  PREFERENCES_SECTIONS,
  sectionIcon,
  sectionLabel,
  type PreferencesSection,
} from "./preferencesSections";

// These sections show content built elsewhere; each fails on its own.
const GUARDED: ReadonlySet<PreferencesSection> = new Set(["sounds", "timer", "history"]);

interface PreferencesViewProps {
  section: PreferencesSection;
  /** What each section shows; a section without content stays empty. */
  content: Partial<Record<PreferencesSection, ReactNode>>;
  onSelect: (section: PreferencesSection) => void;
  onClose: () => void;
}

/** The enlarged main window: a sidebar of sections and one section at a time. */
export function PreferencesView({ section, content, onSelect, onClose }: PreferencesViewProps) {
  const { i18n } = useTranslation();
  const language = i18n.language ?? "";
  const texts = frameTexts(language);
  const label = sectionLabel(section, language);
  const body = content[section] ?? null;
  useCloseOnEscape(onClose);

  // Above the bar's update notice, which stays mounted while the view is open.
  return (
    <div
      {...TAKES_CLICKS}
      className="fixed inset-0 z-[60] flex overflow-hidden rounded-[20px] border border-white/10 bg-[#171717] text-white"
    >
      <aside className="flex w-[188px] flex-none flex-col border-r border-white/[0.06] bg-white/[0.02] px-3 pb-4">
        <div
          onMouseDown={startWindowDrag}
          className="flex h-[76px] flex-none cursor-default items-center px-3 text-lg font-semibold select-none"
        >
          Murmel
        </div>
        <nav aria-label={texts.navigation} className="flex flex-col gap-1">
          {PREFERENCES_SECTIONS.map((id) => {
            const Icon = sectionIcon(id);
            const active = id === section;
            return (
              <button
                key={id}
                type="button"
                aria-current={active ? "page" : undefined}
                onClick={() => onSelect(id)}
                className={`flex items-center gap-2.5 rounded-xl px-3 py-2 text-left text-[13px] transition-colors ${
                  active
                    ? "bg-white/10 font-medium text-white"
                    : "text-white/55 hover:bg-white/5 hover:text-white/85"
                }`}
              >
                <Icon size={17} aria-hidden />
                {sectionLabel(id, language)}
              </button>
            );
          })}
        </nav>
      </aside>

      <div className="flex min-w-0 flex-1 flex-col">
        <header
          onMouseDown={startWindowDrag}
          className="flex h-[76px] flex-none items-center justify-between border-b border-white/[0.06] px-6 select-none"
        >
          <h1 className="text-lg font-semibold">{label}</h1>
          <button
            type="button"
            onClick={onClose}
            title={texts.close}
            aria-label={texts.close}
            className="modal-close"
          >
            <X size={18} aria-hidden />
          </button>
        </header>
        <div className="min-h-0 flex-1">
          {GUARDED.has(section) ? <ErrorBoundary key={section}>{body}</ErrorBoundary> : body}
        </div>
      </div>
    </div>
  );
}
