import type { Dictionary } from "./en";

const ko: Dictionary = {
  common: {
    close: "닫기",
  },
  tray: {
    showWindow: "창 보기",
    focusHistory: "집중 기록",
    soundMixer: "사운드 조합",
    settings: "설정...",
    startAtLogin: "로그인 시 시작",
    language: "언어",
    quit: "종료",
  },
};

export default ko;
