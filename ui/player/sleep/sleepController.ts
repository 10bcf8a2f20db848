import type { Cancel, TimerClock } from "../../timer";
import type { TimerState } from "../../timer";
import type { SoundEngine, SoundEngineState } from "../engine/soundEngine";
import type { LofiPlayback, LofiPlaybackState } from "../lofi/lofiPlayback";
import {
  RESTORE_SECONDS,
  changeCancels,
  fadeStartsAt,
  gainAt,
  planSleep,
  type SleepChoice,
  type SleepPhase,
  type SleepPlan,
} from "./sleepTimer";

/** How often the lo-fi stream's volume follows the curve. */
const LOFI_STEP_MS = 50;

export interface SleepState {
  readonly plan: SleepPlan | null;
  readonly phase: SleepPhase | "off";
}

export interface SleepControllerParts {
  readonly clock: TimerClock;
  readonly engine: Pick<SoundEngine, "fade" | "pauseAll" | "subscribe" | "getState">;
  readonly lofi: () => LofiPlayback | null;
  readonly timer: () => TimerState;
}

const OFF: SleepState = { plan: null, phase: "off" };

// What a change by the user alters; the rest (loading, the output, the stream moving on to its
// next song) changes by itself.
const mixKey = (state: SoundEngineState): string =>
  JSON.stringify([state.activeSounds, state.volumes, state.isMuted, state.masterVolume]);
const lofiKey = (state: LofiPlaybackState): string =>
  JSON.stringify([state.isPlaybackRequested, state.volume]);

/**
 * Runs one sleep timer: it fades the mix (in the native mixer) and the lo-fi stream (on its
 * element) out over the plan's last seconds, then stops both as Pause does and puts the fade
 * back to full for the next play. Lives in memory only.
 */
export class SleepController {
  private state: SleepState = OFF;
  private readonly listeners = new Set<() => void>();
  private cancelTimers: Cancel[] = [];
  private stopWatching: (() => void) | null = null;

  constructor(private readonly parts: SleepControllerParts) {}

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  readonly getState = (): SleepState => this.state;

  /** Starts (or replaces) the timer; false when the choice has no end to stop at. */
  readonly start = (choice: SleepChoice, fadeSeconds: number): boolean => {
    const now = this.parts.clock.now();
    const plan = planSleep(choice, now, fadeSeconds, this.parts.timer());
    if (!plan) return false;
    this.cancel();
    this.set({ plan, phase: "waiting" });
    this.cancelTimers.push(
      this.parts.clock.after(fadeStartsAt(plan) - now, () => this.beginFade(plan)),
    );
    return true;
  };

  /** Off: the timer ends, and a fade under way comes back to full volume at once. */
  readonly cancel = (): void => {
    const { plan, phase } = this.state;
    this.clearTimers();
    if (plan && phase === "fading") this.restore(plan);
    if (phase !== "off") this.set(OFF);
  };

  /** Stops everything it scheduled, e.g. when the page goes away. */
  readonly close = (): void => {
    this.clearTimers();
    this.state = OFF;
  };

  private beginFade(plan: SleepPlan): void {
    if (this.state.plan !== plan) return;
    const now = this.parts.clock.now();
    this.set({ plan, phase: "fading" });
    this.parts.engine.fade(0, Math.max(0, plan.endsAt - now) / 1000);
    this.cancelTimers.push(
      this.parts.clock.every(LOFI_STEP_MS, () =>
        this.parts.lofi()?.setFadeGain(gainAt(plan, this.parts.clock.now())),
      ),
      this.parts.clock.after(plan.endsAt - now, () => this.end(plan)),
    );
    this.watchChanges(plan);
  }

  private end(plan: SleepPlan): void {
    if (this.state.plan !== plan) return;
    this.clearTimers();
    this.set({ plan, phase: "ended" });
    const { engine } = this.parts;
    const { activeSounds, isMuted } = engine.getState();
    if (activeSounds.length > 0 && !isMuted) engine.pauseAll("sleep_timer");
    const lofi = this.parts.lofi();
    if (lofi?.getState().isPlaybackRequested) lofi.togglePlayPause("sleep_timer");
    // Silent and paused: the next play starts at full volume.
    engine.fade(1, 0);
    lofi?.setFadeGain(1);
    this.set(OFF);
  }

  // A play, volume or sound change by the user during the fade cancels the timer.
  private watchChanges(plan: SleepPlan): void {
    const { engine } = this.parts;
    const lofi = this.parts.lofi();
    let mix = mixKey(engine.getState());
    let stream = lofi ? lofiKey(lofi.getState()) : "";
    const changed = () => {
      if (this.state.plan !== plan || this.state.phase !== "fading") return;
      const nextMix = mixKey(engine.getState());
      const nextStream = lofi ? lofiKey(lofi.getState()) : "";
      if (nextMix === mix && nextStream === stream) return;
      mix = nextMix;
      stream = nextStream;
      if (changeCancels(plan, this.parts.clock.now())) this.cancel();
    };
    const unsubscribeMix = engine.subscribe(changed);
    const unsubscribeLofi = lofi?.subscribe(changed);
    this.stopWatching = () => {
      unsubscribeMix();
      unsubscribeLofi?.();
    };
  }

  // Back to full volume within RESTORE_SECONDS, from where the fade had got to.
  private restore(plan: SleepPlan): void {
    this.parts.engine.fade(1, RESTORE_SECONDS);
    const lofi = this.parts.lofi();
    if (!lofi) return;
    const from = Math.acos(gainAt(plan, this.parts.clock.now()));
    const began = this.parts.clock.now();
    const restoreMs = RESTORE_SECONDS * 1000;
    const step = () => {
      const done = Math.min(1, (this.parts.clock.now() - began) / restoreMs);
      lofi.setFadeGain(Math.cos(from * (1 - done)));
      if (done >= 1) stop();
    };
    const stop = this.parts.clock.every(LOFI_STEP_MS, step);
    this.parts.clock.after(restoreMs + LOFI_STEP_MS, () => {
      stop();
      lofi.setFadeGain(1);
    });
  }

  private clearTimers(): void {
    for (const cancel of this.cancelTimers) cancel();
    this.cancelTimers = [];
    this.stopWatching?.();
    this.stopWatching = null;
  }

  private set(state: SleepState): void {
    this.state = state;
    for (const listener of [...this.listeners]) listener();
  }
}
