import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { SupportBox } from "./SupportBox";
import { useLanguageListener } from "./useLanguageListener";
import { useWindowTitle } from "./useWindowTitle";
import type { PageOpener } from "./supportLinks";

export interface SettingsContentProps {
  /** The Keyboard Shortcuts box. */
  shortcuts?: ReactNode;
  /** While the shortcut list loads, only a spinner shows. */
  shortcutsLoading?: boolean;
  /** The page title; the Preferences view has a header of its own. */
  showTitle?: boolean;
  /** How the page opens a support link when the shell cannot. */
  openInPage?: PageOpener;
}

/** The shortcuts and support boxes: inside the General section, and the settings window's page. */
export function SettingsContent({
  shortcuts = null,
  shortcutsLoading = false,
  showTitle = true,
  openInPage,
}: SettingsContentProps) {
  const { t } = useTranslation();
  useWindowTitle();
  useLanguageListener();

  if (shortcutsLoading) {
    return (
      <div className="flex h-full min-h-40 items-center justify-center">
        <div role="progressbar" aria-busy="true" className="ring-spinner" />
      </div>
    );
  }

  return (
    <div className="flex flex-col gap-4 text-white">
      {showTitle && <h1 className="text-xl font-semibold">{t("settings.title")}</h1>}
      {shortcuts}
      <SupportBox fallback={openInPage} />
    </div>
  );
}
