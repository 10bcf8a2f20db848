import {
  GAIN_TIME_CONSTANT,
  type AmbientOutput,
  type DecodeTurn,
  type OutputState,
} from "./ambientOutput";

/** What decodes a loop's file into a buffer for the output; see ownDecoder. */
export type CreateDecoder = () => Pick<BaseAudioContext, "decodeAudioData">;

export type FetchFile = (input: string, init: { signal: AbortSignal }) => Promise<Response>;

/** Schedules `run` after `ms` milliseconds; the returned function cancels it. */
export type SetTimer = (run: () => void, ms: number) => () => void;

export interface WebAudioOutputOptions {
  createContext?: () => AudioContext;
  createDecoder?: CreateDecoder;
  fetch?: FetchFile;
  setTimer?: SetTimer;
  /** How long the output stays running once nothing can be heard; OUTPUT_IDLE_MS by default. */
  outputIdleMs?: number;
  log?: Pick<Console, "error">;
}

/**
 * A running AudioContext renders silence at a steady cost (about 7 % of a core in WebKitGTK),
 * so after this long with every loop silent the output suspends it, and resumes it as soon as
 * a loop can be heard again. Long enough for a mute's glide to have ended.
 */
export const OUTPUT_IDLE_MS = 3000;

const realTimer: SetTimer = (run, ms) => {
  const handle = setTimeout(run, ms);
  return () => clearTimeout(handle);
};

/**
 * The output's rate is set here rather than left to the system, so that a file can decode
 * before the output exists into the very buffer the output would make. It is the rate of most
 * loops (the others are converted while they decode, as before) and the one WebKitGTK gives an
 * output by default; the sound system converts the stream if its device runs at another.
 */
export const LOOP_SAMPLE_RATE = 44100;

const ownContext = () => new AudioContext({ sampleRate: LOOP_SAMPLE_RATE });

// WebKitGTK decodes the files given to one context one after the other. A context of its own
// for each file lets the loops of a mix decode side by side, and with or without the output.
const ownDecoder: CreateDecoder = () => new OfflineAudioContext(1, 1, LOOP_SAMPLE_RATE);

interface Voice {
  source: AudioBufferSourceNode;
  gain: GainNode;
  /** The gain last asked of the loop. */
  target: number;
  /** A glide was asked since the gain was last set at once. */
  gliding: boolean;
}

/**
 * Plays the loops in the page: one AudioContext per opening, a looping buffer source and a
 * gain node per loop. Files are fetched and decoded into buffers that outlive an opening.
 *
 * The context runs only while a loop can be heard: once every loop has been silent for
 * outputIdleMs, with no load under way, it is suspended, and it is resumed as soon as a loop's
 * gain rises above 0. A context the system suspended is resumed only by a loop starting to be
 * heard. A suspension of its own is not shown in `state`: nobody can hear it.
 */
export class WebAudioOutput implements AmbientOutput {
  private readonly createContext: () => AudioContext;
  private readonly createDecoder: CreateDecoder;
  private readonly fetchFile: FetchFile;
  private readonly setTimer: SetTimer;
  private readonly outputIdleMs: number;
  private readonly log: Pick<Console, "error">;
  private context: AudioContext | null = null;
  private readonly buffers = new Map<string, AudioBuffer>();
  private readonly voices = new Map<string, Voice>();
  private readonly listeners = new Set<() => void>();
  // Suspended (or being suspended) for silence, and not woken since.
  private asleep = false;
  private suspending: Promise<void> | null = null;
  private waking = false;
  private loading = 0;
  private cancelIdleTimer: (() => void) | null = null;

  constructor(options: WebAudioOutputOptions = {}) {
    this.createContext = options.createContext ?? ownContext;
    this.createDecoder = options.createDecoder ?? ownDecoder;
    this.fetchFile = options.fetch ?? ((input, init) => fetch(input, init));
    this.setTimer = options.setTimer ?? realTimer;
    this.outputIdleMs = options.outputIdleMs ?? OUTPUT_IDLE_MS;
    this.log = options.log ?? console;
  }

  get state(): OutputState {
    const state = this.context?.state ?? "closed";
    return this.asleep && state === "suspended" ? "running" : state;
  }

  onStateChange(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  async load(id: string, src: string, signal: AbortSignal, turn: DecodeTurn): Promise<boolean> {
    // A loop on its way is about to be heard: the context stays awake for it.
    this.loading += 1;
    try {
      const response = await this.fetchFile(src, { signal });
      if (!response.ok) throw new Error(`Failed to fetch sound ${id}`);
      const bytes = await response.arrayBuffer();
      const buffer = await turn(() => this.createDecoder().decodeAudioData(bytes));
      if (!buffer || signal.aborted) return false;
      this.buffers.set(id, buffer);
      return true;
    } finally {
      this.loading -= 1;
      this.followSilence();
    }
  }

  open(): void {
    if (this.context) return;
    this.context = this.createContext();
    this.context.addEventListener("statechange", this.notify);
    this.followSilence();
  }

  start(id: string, gain: number): void {
    this.release(id);
    const context = this.context;
    const buffer = this.buffers.get(id);
    if (!context) throw new Error("The audio output is not open");
    if (!buffer) throw new Error(`Sound not loaded: ${id}`);
    const source = context.createBufferSource();
    source.buffer = buffer;
    source.loop = true;
    const level = context.createGain();
    level.gain.value = gain;
    source.connect(level);
    level.connect(context.destination);
    source.start(0, 0);
    this.voices.set(id, { source, gain: level, target: gain, gliding: false });
    this.followSilence(gain > 0);
  }

  glide(id: string, gain: number): void {
    const voice = this.voices.get(id);
    if (!voice || !this.context) return;
    // Woken before the gain rises, so the rise is heard from its start.
    voice.target = gain;
    voice.gliding = true;
    this.followSilence();
    voice.gain.gain.setTargetAtTime(gain, this.context.currentTime, GAIN_TIME_CONSTANT);
  }

  setGain(id: string, gain: number): void {
    const voice = this.voices.get(id);
    if (!voice) return;
    voice.target = gain;
    voice.gliding = false;
    this.followSilence();
    voice.gain.gain.cancelScheduledValues(0);
    voice.gain.gain.value = gain;
  }

  stop(id: string): void {
    this.release(id);
    this.followSilence();
  }

  close(): Promise<void> {
    for (const id of [...this.voices.keys()]) this.release(id);
    this.buffers.clear();
    this.stopIdleTimer();
    this.asleep = false;
    this.suspending = null;
    const context = this.context;
    if (!context) return Promise.resolve();
    this.context = null;
    context.removeEventListener("statechange", this.notify);
    return context.close();
  }

  private readonly notify = () => {
    // Running again, closed or interrupted without this output waking it: the sleep is over.
    if (this.context?.state !== "suspended" && !this.waking) this.asleep = false;
    this.emit();
    this.followSilence();
  };

  private emit(): void {
    for (const listener of [...this.listeners]) listener();
  }

  private audible(): boolean {
    return [...this.voices.values()].some((voice) => voice.target > 0);
  }

  // Wakes the context it put to sleep as soon as a loop can be heard (and one the system
  // suspended when `starting` a loop that can); suspends a running one once every loop has
  // been silent for outputIdleMs.
  private followSilence(starting = false): void {
    const context = this.context;
    if (!context) return;
    if (this.audible()) {
      this.stopIdleTimer();
      if (this.asleep || (starting && context.state === "suspended")) this.wake(context);
    } else if (this.loading > 0) {
      this.stopIdleTimer();
    } else if (this.cancelIdleTimer === null && !this.asleep && context.state === "running") {
      this.cancelIdleTimer = this.setTimer(() => {
        this.cancelIdleTimer = null;
        this.sleep(context);
      }, this.outputIdleMs);
    }
  }

  private stopIdleTimer(): void {
    this.cancelIdleTimer?.();
    this.cancelIdleTimer = null;
  }

  private sleep(context: AudioContext): void {
    if (this.context !== context || context.state !== "running") return;
    if (this.audible() || this.loading > 0) return;
    // A glide toward 0 never arrives in a suspended context: end every one at its target, so
    // that nothing is left scheduled while it sleeps.
    for (const voice of this.voices.values()) {
      if (!voice.gliding) continue;
      voice.gain.gain.cancelScheduledValues(0);
      voice.gain.gain.value = voice.target;
      voice.gliding = false;
    }
    this.asleep = true;
    this.suspending = context
      .suspend()
      .catch((error: unknown) => {
        this.log.error("Failed to suspend the audio output:", error);
      })
      .finally(() => {
        this.suspending = null;
      });
  }

  // Resumes only once the suspension has taken effect, so that a loop asked for while the
  // context was going to sleep is not left on a suspended context.
  private wake(context: AudioContext): void {
    if (this.waking) return;
    this.waking = true;
    const resumed = this.suspending
      ? this.suspending.then(() => context.resume())
      : context.resume();
    resumed
      .catch((error: unknown) => {
        this.log.error("Failed to resume the audio output:", error);
      })
      .finally(() => {
        this.waking = false;
        if (this.context !== context) return;
        this.asleep = false;
        this.emit();
        // A resume that failed is tried again by the next rise, not at once.
        if (context.state === "running") this.followSilence();
      });
  }

  private release(id: string): void {
    const voice = this.voices.get(id);
    if (!voice) return;
    this.voices.delete(id);
    voice.gain.disconnect();
    try {
      voice.source.stop();
    } catch {
      // A loop that has already stopped cannot be stopped again; nothing is lost.
    }
    voice.source.disconnect();
  }
}
