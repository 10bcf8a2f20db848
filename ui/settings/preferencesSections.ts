import {
  ChartLine,
  Info,
  Settings2,
  SlidersHorizontal,
  Timer,
  type LucideIcon,
} from "lucide-react";

export const PREFERENCES_SECTIONS = ["sounds", "timer", "history", "general", "about"] as const;

export type PreferencesSection = (typeof PREFERENCES_SECTIONS)[number];

interface SectionInfo {
  readonly icon: LucideIcon;
  readonly en: string;
  readonly ko: string;
}

// Fixed texts of the view rather than dictionary entries.
const SECTION_INFO: Readonly<Record<PreferencesSection, SectionInfo>> = {
  sounds: { icon: SlidersHorizontal, en: "Sounds", ko: "사운드" },
  timer: { icon: Timer, en: "Timer", ko: "타이머" },
  history: { icon: ChartLine, en: "Focus history", ko: "집중 기록" },
  general: { icon: Settings2, en: "General", ko: "일반 설정" },
  about: { icon: Info, en: "About", ko: "앱 정보" },
};

export interface FrameTexts {
  navigation: string;
  close: string;
}

const FRAME_TEXTS: Readonly<Record<"en" | "ko", FrameTexts>> = {
  en: { navigation: "Preferences navigation", close: "Close settings" },
  ko: { navigation: "설정 탐색", close: "설정 닫기" },
};

const frameLanguage = (language: string) => (language.startsWith("ko") ? "ko" : "en");

export function sectionIcon(section: PreferencesSection): LucideIcon {
  return SECTION_INFO[section].icon;
}

/** Korean when the interface language code starts with `ko`, English otherwise. */
export function sectionLabel(section: PreferencesSection, language: string): string {
  return SECTION_INFO[section][frameLanguage(language)];
}

export function frameTexts(language: string): FrameTexts {
  return FRAME_TEXTS[frameLanguage(language)];
}

/** The section an `open-preferences` payload names; anything else opens General. */
export function toPreferencesSection(payload: unknown): PreferencesSection {
  return (PREFERENCES_SECTIONS as readonly unknown[]).includes(payload)
    ? (payload as PreferencesSection)
    : "general";
}
