export const SUPPORTED_LANGUAGES = ["en", "ko"] as const;

export type Language = (typeof SUPPORTED_LANGUAGES)[number];

/** Texts a language lacks come from this one. */
export const FALLBACK_LANGUAGE = "ko";

function isSupported(code: string): code is Language {
  return (SUPPORTED_LANGUAGES as readonly string[]).includes(code);
}

/** Maps any language code to one the app has texts for; `fallback` when it has none. */
export function normaliseLanguage(code: string | null | undefined, fallback = "en"): Language {
  const orDefault: Language = isSupported(fallback) ? fallback : "en";
  if (!code) return orDefault;
  const primary = code.toLowerCase().split(/[-_]/, 1)[0] ?? "";
  return isSupported(primary) ? primary : orDefault;
}
