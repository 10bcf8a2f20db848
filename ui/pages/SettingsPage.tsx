import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { getCurrentWindow } from "../bridge";
import { ShortcutsSection } from "../shortcuts";

const WINDOW_TITLE = "Murmel";
const TITLE_DELAY_MS = 100;

export function SettingsPage() {
  const { i18n } = useTranslation();
  const language = i18n.language;

  // Set shortly after the content shows, and again after every language change.
  useEffect(() => {
    const timer = setTimeout(() => {
      getCurrentWindow()
        .then((window) => window.setTitle(WINDOW_TITLE))
        .catch((error: unknown) => console.error("Failed to update window title:", error));
    }, TITLE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [language]);

  return (
    <div className="settings-screen p-6">
      <ShortcutsSection />
    </div>
  );
}
