const en = {
  timerSettings: {
    title: "Timer Settings",
    mode: {
      label: "Select Mode",
      stopwatch: "Stopwatch",
      timer: "Timer",
    },
    taskDescription: {
      label: "Task",
      placeholder: "What are you working on? (optional)",
    },
    preset: {
      label: "Select Preset",
      minutes: "min",
    },
    custom: {
      label: "Custom",
      unit: "min",
      apply: "Apply",
    },
    stopwatchGuide: {
      line1: "In stopwatch mode, time increases indefinitely.",
      line2: "You can reset it using the reset button.",
    },
    autoRepeat: {
      label: "Auto Repeat",
    },
    phase: {
      focus: "Focus",
      break: "Break",
    },
    start: "Start",
  },
  focusHistory: {
    title: "Focus History",
    tabs: {
      timer: "Timer",
      listening: "Listening",
    },
    stats: {
      total: "Total Focus Sessions",
      today: "Today",
    },
    chart: {
      week: "This Week",
      activeHours: "Active Hours",
      less: "Less",
      more: "More",
      total: "Total",
      all: "All",
      previousWeek: "Previous week",
      nextWeek: "Next week",
      days: {
        sun: "Sun",
        mon: "Mon",
        tue: "Tue",
        wed: "Wed",
        thu: "Thu",
        fri: "Fri",
        sat: "Sat",
      },
    },
    empty: "No focus sessions yet",
    emptyListening: "No listening history yet",
    emptyWeek: "No sessions in this week",
    date: {
      today: "Today",
      yesterday: "Yesterday",
    },
    time: {
      hours: "h",
      minutes: "m",
      seconds: "s",
    },
    session: {
      focus: "Focus",
    },
    streak: {
      title: "Streak",
      day: "{{count}} day",
      days: "{{count}} days",
      longest: "Longest: {{days}}",
    },
  },
  timerAlerts: {
    done: "Done",
    action: {
      extend: "+5 min",
      startBreak: "Start break",
      skipBreak: "Skip break",
    },
    notice: {
      focusComplete: "Focus session complete",
      breakComplete: "Break is over",
      fiveMinutesLeft: "5 minutes left",
      breakStarted: "Break: {{length}}",
      focusStarted: "Focus: {{length}}",
    },
    duration: {
      seconds: "{{seconds}} s",
      minutes: "{{minutes}} min",
      hoursMinutes: "{{hours}} h {{minutes}} min",
    },
    away: {
      text: "You were away {{duration}}",
      keep: "Keep running",
      discard: "Discard",
    },
    settings: {
      notifications: "Notifications",
      notificationsHint: "When a countdown ends and when an Auto Repeat phase begins",
      fiveMinutesLeft: "Also at five minutes left",
      screenLock: "When the screen locks",
      keepRunning: "Keep running",
      pauseTimer: "Pause the timer",
      pauseAll: "Pause timer and sounds",
      keepAwake: "Keep the computer awake while sounds play",
      keepAwakeUnavailable: "Not available without logind: {{reason}}",
    },
  },
  timerControl: {
    action: {
      start: "Start",
      pause: "Pause",
      stop: "Stop & Save",
      reset: "Reset",
      settings: "Timer Settings",
    },
  },
  sleep: {
    label: "Sleep Timer",
    off: "Off",
    stopsIn: "Sounds stop in {{minutes}} min",
    fading: "Fading out",
    minutes: "{{minutes}} min",
    twoHours: "2 hours",
    focusEnd: "When the focus timer ends",
    short: "{{minutes}}m",
    choose: "Sleep Timer: click for 15 min, again for longer",
    custom: "Custom length (min)",
    start: "Start",
    fadeLength: "Fade over",
    seconds: "s",
  },
  compactView: {
    play: "Play",
    pause: "Pause",
    expand: "Expand",
    chooseSound: "Choose a sound to play",
  },
  presets: {
    pomodoro: "Pomodoro",
    shortBreak: "Short Break",
    longBreak: "Long Break",
    focus: "Focus Session",
    hour: "1 Hour",
  },
  common: {
    close: "Close",
    stopwatch: "Stopwatch",
  },
  tray: {
    showWindow: "Show Window",
    focusHistory: "Focus History",
    soundMixer: "Sound Mixer",
    settings: "Settings...",
    startAtLogin: "Start at Login",
    language: "Language",
    quit: "Quit",
    menu: "Menu",
  },
  remote: {
    noPreset: 'no saved preset is named "{{name}}"',
    noPresets: "there are no saved presets",
    nothingToPlay: "nothing to play: no sound is selected and no mix was played yet",
    sleepMinutes: "sleep takes whole minutes from 1 to 720, or 0 to turn it off",
    noSound: 'there is no sound "{{id}}"',
    noLofi: "the lo-fi stream is not available",
    unknownAction: 'unknown action "{{name}}"',
    failed: "{{name}} failed: {{error}}",
  },
  settings: {
    title: "Settings",
    mediaControls: {
      label: "Media controls",
      hint: "Show Murmel in the desktop's media controls and let the media keys and playerctl play, pause and skip it.",
      saveError: "Unable to save setting.",
    },
    shortcuts: {
      title: "Keyboard Shortcuts",
      toggleWindow: {
        label: "Show/Hide Window",
        description: "Toggle the floating bar visibility",
      },
      togglePlayback: {
        label: "Play/Stop Music",
        description: "Play or stop the current audio",
      },
      toggleTimer: {
        label: "Start/Pause Timer",
        description: "Start or pause the current timer",
      },
      toggleMode: {
        label: "Switch Audio Mode",
        description: "Toggle between Nature and Lofi",
      },
      recording: "Press keys...",
      conflict: 'Already used by "{{action}}"',
      error: "This shortcut may be used by another app",
      hint: "Press a key combination (e.g., Ctrl+Shift+K). Click anywhere to cancel.",
      wayland:
        "On Wayland, these shortcuts work only while an X11 window (such as Murmel) has the focus.",
    },
    support: {
      title: "Support",
      email: "Send Feedback",
      discord: "Join Discord",
      discordDescription: "Community & support",
    },
  },
  update: {
    install: "Update",
    selfUpdateOff: "This build does not update itself.",
  },
  soundMixer: {
    title: "Sound Mixer",
    presets: "My Presets",
    newPresetTooltip: "New preset (clear all)",
    presetNamePlaceholder: "Preset name...",
    save: "Save",
    saved: "Saved",
    savePreset: "Save Preset",
    cancel: "Cancel",
    delete: "Delete",
  },
};

export type Dictionary = typeof en;

export default en;
