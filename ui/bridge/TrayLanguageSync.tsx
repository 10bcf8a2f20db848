import { useEffect, useRef } from "react";
import { useTranslation } from "react-i18next";
import {
  currentTrayLanguage,
  handleChangeLanguage,
  syncTrayLanguage,
  tellSettingsWindow,
  type ShortcutDisplayRefresh,
} from "./trayLanguageSync";
import { useShellEvents } from "./useShellEvents";

interface TrayLanguageSyncProps {
  refreshShortcutDisplay: ShortcutDisplayRefresh;
}

/**
 * Keeps the tray menu and the settings window in the interface language. Main window, inside
 * the shell only.
 */
export function TrayLanguageSync({ refreshShortcutDisplay }: TrayLanguageSyncProps) {
  const { i18n } = useTranslation();
  const current = currentTrayLanguage(i18n);

  useEffect(() => {
    void syncTrayLanguage(i18n, current, refreshShortcutDisplay);
  }, [i18n, current, refreshShortcutDisplay]);

  const started = useRef(current);
  useEffect(() => {
    if (started.current === current) return;
    started.current = current;
    void tellSettingsWindow(current);
  }, [current]);

  useShellEvents(
    [
      [
        "change-language",
        ({ payload }) => void handleChangeLanguage(i18n, payload, refreshShortcutDisplay),
      ],
    ],
    [i18n, refreshShortcutDisplay],
  );

  return null;
}
