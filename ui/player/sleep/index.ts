export { SleepController, type SleepState } from "./sleepController";
export { readSleepFade, saveSleepFade, sleepFadeOf, SLEEP_FADE_FIELD } from "./sleepFade";
export {
  CUSTOM_MINUTES,
  FADE_SECONDS,
  minutesLeft,
  SLEEP_CHOICES,
  type SleepChoice,
  type SleepPlan,
} from "./sleepTimer";
