// Fixed texts of the General and About sections, kept beside the view rather than in the
// dictionaries: Korean when the interface language code starts with `ko`, English otherwise.

export interface GeneralTexts {
  language: string;
  startAtLogin: string;
  loadError: string;
  saveError: string;
}

export interface AboutTexts {
  version: string;
  tagline: string;
  checkForUpdates: string;
  checking: string;
  upToDate: string;
  /** `{version}` stands for the offered version. */
  available: string;
  checkFailed: string;
  installUpdate: string;
}

const GENERAL: Readonly<Record<"en" | "ko", GeneralTexts>> = {
  en: {
    language: "Language",
    startAtLogin: "Start at login",
    loadError: "Unable to load login settings.",
    saveError: "Unable to save setting.",
  },
  ko: {
    language: "언어",
    startAtLogin: "로그인 시 시작",
    loadError: "자동 실행 설정을 불러오지 못했습니다.",
    saveError: "설정을 저장하지 못했습니다.",
  },
};

const ABOUT: Readonly<Record<"en" | "ko", AboutTexts>> = {
  en: {
    version: "Version",
    tagline: "Your soundscape for focus and rest.",
    checkForUpdates: "Check for updates",
    checking: "Checking…",
    upToDate: "You’re up to date.",
    available: "Version {version} is available.",
    checkFailed: "Unable to check for updates. Please try again.",
    installUpdate: "Install update",
  },
  ko: {
    version: "버전",
    tagline: "집중과 휴식을 위한 나만의 사운드 공간.",
    checkForUpdates: "업데이트 확인",
    checking: "확인 중…",
    upToDate: "최신 버전을 사용 중입니다.",
    available: "새 버전 {version}이 준비되었습니다.",
    checkFailed: "업데이트 확인에 실패했습니다. 다시 시도해 주세요.",
    installUpdate: "업데이트 설치",
  },
};

export const isKoreanCode = (language: string) => language.startsWith("ko");

const pick = (language: string) => (isKoreanCode(language) ? "ko" : "en");

export function generalTexts(language: string): GeneralTexts {
  return GENERAL[pick(language)];
}

export function aboutTexts(language: string): AboutTexts {
  return ABOUT[pick(language)];
}
