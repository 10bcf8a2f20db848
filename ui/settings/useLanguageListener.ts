import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { IN_SHELL, listen, type Unlisten } from "../bridge";
import { normaliseLanguage } from "../bridge/language";

/** Follows the tray's language choice, in whichever window the content shows. */
export function useLanguageListener(): void {
  const { i18n } = useTranslation();

  useEffect(() => {
    if (!IN_SHELL) return undefined;
    let active = true;
    let unlisten: Unlisten | null = null;

    listen("change-language", ({ payload }) => {
      if (typeof payload !== "string") return;
      const current = normaliseLanguage(i18n.resolvedLanguage ?? i18n.language);
      const requested = normaliseLanguage(payload, current);
      if (requested !== current) void i18n.changeLanguage(requested);
    })
      .then((release) => {
        if (active) unlisten = release;
        else void release().catch(() => undefined);
      })
      .catch((error: unknown) => console.error("Failed to setup language listener:", error));

    return () => {
      active = false;
      void unlisten?.().catch(() => undefined);
    };
  }, [i18n]);
}
