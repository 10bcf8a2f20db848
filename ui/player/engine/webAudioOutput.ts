import {
  GAIN_TIME_CONSTANT,
  type AmbientOutput,
  type DecodeTurn,
  type OutputState,
} from "./ambientOutput";

/** What decodes a loop's file into a buffer for the output; see ownDecoder. */
export type CreateDecoder = () => Pick<BaseAudioContext, "decodeAudioData">;

export type FetchFile = (input: string, init: { signal: AbortSignal }) => Promise<Response>;

export interface WebAudioOutputOptions {
  createContext?: () => AudioContext;
  createDecoder?: CreateDecoder;
  fetch?: FetchFile;
}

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
}

/**
 * Plays the loops in the page: one AudioContext per opening, a looping buffer source and a
 * gain node per loop. Files are fetched and decoded into buffers that outlive an opening.
 */
export class WebAudioOutput implements AmbientOutput {
  readonly startsItself = true;
  private readonly createContext: () => AudioContext;
  private readonly createDecoder: CreateDecoder;
  private readonly fetchFile: FetchFile;
  private context: AudioContext | null = null;
  private readonly buffers = new Map<string, AudioBuffer>();
  private readonly voices = new Map<string, Voice>();
  private readonly listeners = new Set<() => void>();

  constructor(options: WebAudioOutputOptions = {}) {
    this.createContext = options.createContext ?? ownContext;
    this.createDecoder = options.createDecoder ?? ownDecoder;
    this.fetchFile = options.fetch ?? ((input, init) => fetch(input, init));
  }

  get state(): OutputState {
    return this.context?.state ?? "closed";
  }

  onStateChange(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  async load(id: string, src: string, signal: AbortSignal, turn: DecodeTurn): Promise<boolean> {
    const response = await this.fetchFile(src, { signal });
    if (!response.ok) throw new Error(`Failed to fetch sound ${id}`);
    const bytes = await response.arrayBuffer();
    const buffer = await turn(() => this.createDecoder().decodeAudioData(bytes));
    if (!buffer || signal.aborted) return false;
    this.buffers.set(id, buffer);
    return true;
  }

  open(): void {
    if (this.context) return;
    this.context = this.createContext();
    this.context.addEventListener("statechange", this.notify);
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
    this.voices.set(id, { source, gain: level });
  }

  glide(id: string, gain: number): void {
    const voice = this.voices.get(id);
    if (!voice || !this.context) return;
    voice.gain.gain.setTargetAtTime(gain, this.context.currentTime, GAIN_TIME_CONSTANT);
  }

  setGain(id: string, gain: number): void {
    const param = this.voices.get(id)?.gain.gain;
    if (!param) return;
    param.cancelScheduledValues(0);
    param.value = gain;
  }

  stop(id: string): void {
    this.release(id);
  }

  resume(): Promise<void> {
    return this.context?.resume() ?? Promise.resolve();
  }

  suspend(): Promise<void> {
    return this.context?.suspend() ?? Promise.resolve();
  }

  close(): Promise<void> {
    for (const id of [...this.voices.keys()]) this.release(id);
    this.buffers.clear();
    const context = this.context;
    if (!context) return Promise.resolve();
    this.context = null;
    context.removeEventListener("statechange", this.notify);
    return context.close();
  }

  private readonly notify = () => {
    for (const listener of [...this.listeners]) listener();
  };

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
