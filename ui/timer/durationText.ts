import type { TFunction } from "i18next";

/** "25 min", "1 h 30 min", "8 h 2 min", "45 s": a length as the timer's texts name it. */
export function durationText(seconds: number, t: TFunction): string {
  const whole = Math.max(0, Math.round(seconds));
  if (whole < 60) return t("timerAlerts.duration.seconds", { seconds: whole });
  const minutesInAll = Math.floor(whole / 60);
  const hours = Math.floor(minutesInAll / 60);
  const minutes = minutesInAll % 60;
  if (hours === 0) return t("timerAlerts.duration.minutes", { minutes });
  return t("timerAlerts.duration.hoursMinutes", { hours, minutes });
}
