const en = {
  common: {
    close: "Close",
  },
  tray: {
    showWindow: "Show Window",
    focusHistory: "Focus History",
    soundMixer: "Sound Mixer",
    settings: "Settings...",
    startAtLogin: "Start at Login",
    language: "Language",
    quit: "Quit",
  },
};

export type Dictionary = typeof en;

export default en;
