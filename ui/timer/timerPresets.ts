import { Clock, Coffee, Target, Timer, Trees, type LucideIcon } from "lucide-react";

export interface TimerPreset {
  readonly id: string;
  readonly seconds: number;
  /** Key of its label in the `presets` dictionary section. */
  readonly labelKey: string;
  readonly icon: LucideIcon;
}

export const TIMER_PRESETS: readonly TimerPreset[] = [
  { id: "pomodoro", seconds: 1500, labelKey: "presets.pomodoro", icon: Timer },
  { id: "short-break", seconds: 300, labelKey: "presets.shortBreak", icon: Coffee },
  { id: "long-break", seconds: 900, labelKey: "presets.longBreak", icon: Trees },
  { id: "focus", seconds: 2700, labelKey: "presets.focus", icon: Target },
  { id: "hour", seconds: 3600, labelKey: "presets.hour", icon: Clock },
];

/** The presets an auto-repeat cycle can take as its focus length. */
export const FOCUS_PRESETS = TIMER_PRESETS.filter((preset) => !preset.id.includes("break"));
