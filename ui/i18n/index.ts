import { createInstance } from "i18next";
import LanguageDetector from "i18next-browser-languagedetector";
import { initReactI18next } from "react-i18next";
import { FALLBACK_LANGUAGE } from "../bridge/language";
import en from "./en";
import ko from "./ko";

export const LANGUAGE_STORAGE_KEY = "murmel.language";

// Set up synchronously when the page script loads: the user's last choice wins over the
// system's languages, and whatever is chosen is written back for the next start.
const i18n = createInstance();

void i18n
  .use(LanguageDetector)
  .use(initReactI18next)
  .init({
    resources: { en: { common: en }, ko: { common: ko } },
    ns: ["common"],
    defaultNS: "common",
    fallbackLng: FALLBACK_LANGUAGE,
    initAsync: false,
    interpolation: { escapeValue: false },
    returnNull: false,
    detection: {
      order: ["localStorage", "navigator"],
      lookupLocalStorage: LANGUAGE_STORAGE_KEY,
      caches: ["localStorage"],
    },
  });

export default i18n;
