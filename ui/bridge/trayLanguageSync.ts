import type { i18n as I18n } from "i18next";
import { invoke } from "./core";
import { FALLBACK_LANGUAGE, normaliseLanguage, type Language } from "./language";

/** Labels of the native tray menu, in the shell's field names. */
export interface TrayLabels {
  show_window: string;
  session_history: string;
  sound_mixer: string;
  settings: string;
  start_at_login: string;
  language: string;
  quit: string;
}

export type ShortcutDisplayRefresh = (showWindowLabel: string) => Promise<void>;

const TRAY_LABEL_KEYS: Record<keyof TrayLabels, string> = {
  show_window: "tray.showWindow",
  session_history: "tray.focusHistory",
  sound_mixer: "tray.soundMixer",
  settings: "tray.settings",
  start_at_login: "tray.startAtLogin",
  language: "tray.language",
  quit: "tray.quit",
};

export const TRAY_FALLBACK_LANGUAGE: Language = normaliseLanguage(FALLBACK_LANGUAGE);

const ignore = () => undefined;

export function currentTrayLanguage(i18n: I18n): Language {
  return normaliseLanguage(i18n.resolvedLanguage ?? i18n.language, TRAY_FALLBACK_LANGUAGE);
}

export function trayLabelsFor(i18n: I18n, lang: Language): TrayLabels {
  const t = i18n.getFixedT(lang);
  const entries = Object.entries(TRAY_LABEL_KEYS).map(([field, key]) => [field, t(key)]);
  return Object.fromEntries(entries) as TrayLabels;
}

async function pushTrayLabels(
  i18n: I18n,
  lang: Language,
  refreshShortcutDisplay: ShortcutDisplayRefresh,
): Promise<void> {
  const labels = trayLabelsFor(i18n, lang);
  await invoke("update_tray_menu", { labels, lang }).catch(ignore);
  await refreshShortcutDisplay(labels.show_window).catch(ignore);
}

/** Tells the shell the interface language and hands it the tray texts in that language. */
export async function syncTrayLanguage(
  i18n: I18n,
  lang: Language,
  refreshShortcutDisplay: ShortcutDisplayRefresh,
): Promise<void> {
  await invoke("sync_language_tray", { lang }).catch(ignore);
  await pushTrayLabels(i18n, lang, refreshShortcutDisplay);
}

/**
 * Tells the settings window about a switch made in this page; it follows `change-language` as
 * it does when the tray switches. A window that has not loaded its page reads the stored choice.
 */
export async function tellSettingsWindow(lang: Language): Promise<void> {
  await invoke("event|emit_to", {
    label: "settings",
    event: "change-language",
    payload: lang,
  }).catch(ignore);
}

/**
 * Answers the shell's `change-language`: a different language is switched to (the switch
 * then syncs the tray); the same one is synced again so the shell always hears back.
 */
export async function handleChangeLanguage(
  i18n: I18n,
  payload: unknown,
  refreshShortcutDisplay: ShortcutDisplayRefresh,
): Promise<void> {
  const requested = normaliseLanguage(
    typeof payload === "string" ? payload : "",
    TRAY_FALLBACK_LANGUAGE,
  );
  if (requested !== currentTrayLanguage(i18n)) {
    await i18n.changeLanguage(requested).catch(ignore);
  } else {
    await syncTrayLanguage(i18n, requested, refreshShortcutDisplay);
  }
}
