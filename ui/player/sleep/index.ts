export { SleepButton } from "./SleepButton";
export { SleepTimerSettings } from "./SleepTimerSettings";
export { SleepController, type SleepState } from "./sleepController";
export { readSleepFade, saveSleepFade, sleepFadeOf, SLEEP_FADE_FIELD } from "./sleepFade";
export {
  CUSTOM_MINUTES,
  FADE_SECONDS,
  minutesLeft,
  SLEEP_CHOICES,
  type SleepChoice,
  type SleepPhase,
  type SleepPlan,
} from "./sleepTimer";
