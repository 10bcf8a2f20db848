import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { getCurrentWindow, IN_SHELL } from "../bridge";

const WINDOW_TITLE = "Murmel";
export const TITLE_DELAY_MS = 100;

/**
 * Names the calling window shortly after the content shows and again after every language
 * change, so the window keeps the product's name whatever the shell or a language switch did.
 */
export function useWindowTitle(): void {
  const { i18n } = useTranslation();
  const language = i18n.language;

  useEffect(() => {
    if (!IN_SHELL) return undefined;
    const timer = setTimeout(() => {
      getCurrentWindow()
        .then((window) => window.setTitle(WINDOW_TITLE))
        .catch((error: unknown) => console.error("Failed to update window title:", error));
    }, TITLE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [language]);
}
