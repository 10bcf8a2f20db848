import type { Dictionary } from "./en";

const ko: Dictionary = {
  timerSettings: {
    title: "타이머 설정",
    mode: {
      label: "모드 선택",
      stopwatch: "스톱워치",
      timer: "타이머",
    },
    taskDescription: {
      label: "작업 내용",
      placeholder: "무엇을 하시나요? (선택사항)",
    },
    preset: {
      label: "프리셋 선택",
      minutes: "분",
    },
    custom: {
      label: "커스텀 설정",
      unit: "분",
      apply: "적용",
    },
    stopwatchGuide: {
      line1: "스톱워치 모드에서는 시간이 무한히 증가합니다.",
      line2: "리셋 버튼으로 초기화할 수 있습니다.",
    },
    autoRepeat: {
      label: "자동 반복",
    },
    phase: {
      focus: "집중",
      break: "휴식",
    },
    start: "시작",
  },
  focusHistory: {
    title: "집중 기록",
    tabs: {
      timer: "타이머",
      listening: "청취",
    },
    stats: {
      total: "총 세션",
      today: "오늘",
    },
    chart: {
      week: "이번 주",
      activeHours: "활동 시간",
      less: "적음",
      more: "많음",
      total: "합계",
      all: "전체",
      days: {
        sun: "일",
        mon: "월",
        tue: "화",
        wed: "수",
        thu: "목",
        fri: "금",
        sat: "토",
      },
    },
    empty: "아직 집중 기록이 없습니다",
    emptyListening: "아직 청취 기록이 없습니다",
    date: {
      today: "오늘",
      yesterday: "어제",
    },
    time: {
      hours: "시간",
      minutes: "분",
      seconds: "초",
    },
    session: {
      focus: "집중",
    },
  },
  timerAlerts: {
    done: "완료",
    action: {
      extend: "+5분",
      startBreak: "휴식 시작",
      skipBreak: "휴식 건너뛰기",
    },
    notice: {
      focusComplete: "집중 세션 완료",
      breakComplete: "휴식 끝",
      fiveMinutesLeft: "5분 남음",
      breakStarted: "휴식: {{length}}",
      focusStarted: "집중: {{length}}",
    },
    duration: {
      seconds: "{{seconds}}초",
      minutes: "{{minutes}}분",
      hoursMinutes: "{{hours}}시간 {{minutes}}분",
    },
    away: {
      text: "{{duration}} 동안 자리를 비웠습니다",
      keep: "계속 실행",
      discard: "버리기",
    },
    settings: {
      notifications: "알림",
      notificationsHint: "카운트다운이 끝날 때와 자동 반복 단계가 시작될 때",
      fiveMinutesLeft: "5분 남았을 때도 알림",
      screenLock: "화면이 잠길 때",
      keepRunning: "계속 실행",
      pauseTimer: "타이머 일시정지",
      pauseAll: "타이머와 사운드 일시정지",
      keepAwake: "사운드가 재생되는 동안 컴퓨터를 깨어 있게 유지",
      keepAwakeUnavailable: "logind 없이는 사용할 수 없습니다: {{reason}}",
    },
  },
  timerControl: {
    action: {
      start: "시작",
      pause: "일시정지",
      stop: "정지 및 저장",
      reset: "리셋",
      settings: "타이머 설정",
    },
  },
  sleep: {
    label: "취침 타이머",
    off: "끄기",
    stopsIn: "{{minutes}}분 뒤 소리가 멈춥니다",
    fading: "서서히 줄어드는 중",
    minutes: "{{minutes}}분",
    twoHours: "2시간",
    focusEnd: "집중 타이머가 끝날 때",
    short: "{{minutes}}분",
    choose: "취침 타이머: 누르면 15분, 다시 누르면 더 길게",
    custom: "직접 입력 (분)",
    start: "시작",
    fadeLength: "서서히 줄이는 시간",
    seconds: "초",
  },
  compactView: {
    play: "Play",
    pause: "Pause",
    expand: "Expand",
    chooseSound: "재생할 사운드를 먼저 선택하세요",
  },
  presets: {
    pomodoro: "뽀모도로",
    shortBreak: "짧은 휴식",
    longBreak: "긴 휴식",
    focus: "집중 세션",
    hour: "1시간",
  },
  common: {
    close: "닫기",
    stopwatch: "스톱워치",
  },
  tray: {
    showWindow: "창 보기",
    focusHistory: "집중 기록",
    soundMixer: "사운드 조합",
    settings: "설정...",
    startAtLogin: "로그인 시 시작",
    language: "언어",
    quit: "종료",
    menu: "메뉴",
  },
  remote: {
    noPreset: '"{{name}}" 이름의 저장된 프리셋이 없습니다',
    noPresets: "저장된 프리셋이 없습니다",
    nothingToPlay: "재생할 것이 없습니다: 선택된 소리가 없고 재생한 조합도 아직 없습니다",
    sleepMinutes: "sleep은 1에서 720 사이의 분, 또는 끄기의 0을 받습니다",
    sleepNoFocusRun: "진행 중인 집중 카운트다운이 없어 멈출 때를 정할 수 없습니다",
    noSound: '"{{id}}" 소리는 없습니다',
    noLofi: "로파이 스트림을 사용할 수 없습니다",
    unknownAction: '알 수 없는 동작 "{{name}}"',
    failed: "{{name}} 실패: {{error}}",
  },
  settings: {
    title: "설정",
    mediaControls: {
      label: "미디어 컨트롤",
      hint: "데스크톱의 미디어 컨트롤에 Murmel을 표시하고 미디어 키와 playerctl로 재생, 일시정지, 건너뛰기를 할 수 있게 합니다.",
      saveError: "설정을 저장하지 못했습니다.",
    },
    shortcuts: {
      title: "키보드 단축키",
      toggleWindow: {
        label: "창 보기/숨기기",
        description: "플로팅 바 표시 토글",
      },
      togglePlayback: {
        label: "음악 재생/정지",
        description: "현재 오디오 재생 또는 정지",
      },
      toggleTimer: {
        label: "타이머 시작/일시정지",
        description: "현재 타이머 시작 또는 일시정지",
      },
      toggleMode: {
        label: "오디오 모드 전환",
        description: "Nature와 Lofi 간 전환",
      },
      recording: "키 입력 대기...",
      conflict: '"{{action}}"에서 이미 사용 중입니다',
      error: "이 단축키는 다른 앱에서 사용 중일 수 있습니다",
      hint: "키 조합을 입력하세요 (예: Ctrl+Shift+K). 아무 곳이나 클릭하면 취소됩니다.",
      wayland: "Wayland에서는 X11 창(예: Murmel)에 포커스가 있을 때만 이 단축키가 작동합니다.",
    },
    support: {
      title: "지원",
      email: "피드백 보내기",
      discord: "디스코드 참여",
      discordDescription: "커뮤니티 및 지원",
    },
  },
  update: {
    install: "업데이트",
    selfUpdateOff: "이 빌드는 스스로 업데이트하지 않습니다.",
  },
  soundMixer: {
    title: "사운드 믹서",
    presets: "내 프리셋",
    newPresetTooltip: "새 프리셋 (모두 초기화)",
    presetNamePlaceholder: "프리셋 이름...",
    save: "저장",
    saved: "저장됨",
    savePreset: "프리셋 저장",
    cancel: "취소",
    delete: "삭제",
  },
  historyExport: {
    button: "내보내기…",
    title: {
      focus: "집중 기록 내보내기",
      listening: "청취 기록 내보내기",
    },
    done: "세션 {{sessions}}개를 {{file}}에 내보냈습니다",
    failed: "내보내지 못했습니다: {{error}}",
  },
};

export default ko;
