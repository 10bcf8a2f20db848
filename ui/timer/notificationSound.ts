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

/** Schedules the tones on `context`, relative to its current time; `onEnded` after each one. */
export function scheduleTones(
  context: BaseAudioContext,
  tones: readonly Tone[],
  onEnded?: () => void,
): void {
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
      onEnded?.();
    };
    oscillator.start(start);
    oscillator.stop(end);
  }
}

/**
 * The focus timer's chimes. They have an output of their own, apart from the ambient mix,
 * so its volumes and mute switch never touch them. A failure is logged; callers carry on.
 * Between chimes the output is suspended: a running output costs CPU while it renders
 * silence.
 */
export class NotificationSound {
  private context: AudioContext | null = null;
  private tonesSounding = 0;
  private suspending: Promise<void> | null = null;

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
      if (!this.context || this.context.state === "closed") {
        this.context = this.createContext();
        this.tonesSounding = 0;
        this.suspending = null;
      }
      const context = this.context;
      // After a suspension asked for when the last chime ended, never before it.
      const resumed = this.suspending
        ? this.suspending.then(() => context.resume())
        : context.resume();
      resumed.catch((error: unknown) => this.log.error(failure, error));
      this.tonesSounding += tones.length;
      scheduleTones(context, tones, () => this.toneEnded(context));
    } catch (error) {
      this.log.error(failure, error);
    }
  }

  private toneEnded(context: AudioContext): void {
    if (context !== this.context) return;
    this.tonesSounding -= 1;
    if (this.tonesSounding > 0) return;
    this.suspending = context
      .suspend()
      .catch((error: unknown) => this.log.error("[NotificationSound] Failed to suspend:", error))
      .finally(() => {
        if (this.context === context) this.suspending = null;
      });
  }
}

/** The page's one chime player. */
export const notificationSound = new NotificationSound();
