/** One sine tone; times in seconds from the moment the sound is asked for. */
export interface Tone {
  readonly frequency: number;
  readonly start: number;
  readonly duration: number;
  readonly peak: number;
}

/** Where each tone's exponential decay ends. */
const TONE_FLOOR = 0.001;

export function completionTones(level = 0.7): Tone[] {
  return [
    { frequency: 523.25, start: 0, duration: 0.3, peak: 0.5 * level },
    { frequency: 783.99, start: 0.15, duration: 0.35, peak: 0.5 * level },
    { frequency: 1046.5, start: 0.3, duration: 0.5, peak: 0.6 * level },
  ];
}

export function warningTones(level = 0.5): Tone[] {
  return [
    { frequency: 440, start: 0, duration: 0.4, peak: 0.4 * level },
    { frequency: 440, start: 0.2, duration: 0.3, peak: 0.4 * level },
  ];
}

/** Schedules the tones on `context`, relative to its current time. */
export function scheduleTones(context: BaseAudioContext, tones: readonly Tone[]): void {
  const now = context.currentTime;
  for (const tone of tones) {
    const start = now + tone.start;
    const end = start + tone.duration;
    const oscillator = context.createOscillator();
    oscillator.type = "sine";
    oscillator.frequency.setValueAtTime(tone.frequency, start);
    const gain = context.createGain();
    gain.gain.setValueAtTime(tone.peak, start);
    gain.gain.exponentialRampToValueAtTime(TONE_FLOOR, end);
    oscillator.connect(gain);
    gain.connect(context.destination);
    oscillator.onended = () => {
      oscillator.disconnect();
      gain.disconnect();
    };
    oscillator.start(start);
    oscillator.stop(end);
  }
}

/**
 * The focus timer's chimes. They have an output of their own, apart from the ambient mix,
 * so its volumes and mute switch never touch them. A failure is logged; callers carry on.
 */
export class NotificationSound {
  private context: AudioContext | null = null;

  constructor(
    private readonly createContext: () => AudioContext = () => new AudioContext(),
    private readonly log: Pick<Console, "error"> = console,
  ) {}

  readonly playCompleteSound = (level = 0.7): void => {
    this.play(completionTones(level), "[NotificationSound] Failed to play complete sound:");
  };

  readonly playWarningSound = (level = 0.5): void => {
    this.play(warningTones(level), "[NotificationSound] Failed to play warning sound:");
  };

  private play(tones: readonly Tone[], failure: string): void {
    try {
      if (!this.context || this.context.state === "closed") this.context = this.createContext();
      this.context.resume().catch((error: unknown) => this.log.error(failure, error));
      scheduleTones(this.context, tones);
    } catch (error) {
      this.log.error(failure, error);
    }
  }
}

/** The page's one chime player. */
export const notificationSound = new NotificationSound();
