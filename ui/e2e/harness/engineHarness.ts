// Test-only page script: puts the sound engine and the chimes in a plain page, on a real
// audio graph whose output passes through an analyser so the tests can hear the mix.
import { completionTones, scheduleTones, warningTones } from "../../timer/notificationSound";
import { SoundEngine } from "../../player/engine/soundEngine";

export interface EngineHarness {
  engine: SoundEngine | null;
  context: AudioContext | null;
  log: string[];
  sourcesCreated: number;
  open(): void;
  /** Root mean square of the last 2048 samples that reached the output. */
  level(): number;
  /** Renders a chime alone, offline, and returns its samples. */
  renderChime(kind: "completion" | "warning", level: number): Promise<number[]>;
}

declare global {
  interface Window {
    harness: EngineHarness;
  }
}

const describeError = (error: unknown) => (error instanceof Error ? error.message : String(error));

const record =
  (kind: "error" | "warn") =>
  (message: string, ...details: unknown[]) => {
    harness.log.push([message, ...details.map(describeError)].join(" "));
    console[kind](message, ...details);
  };

let analyser: AnalyserNode | null = null;

function tappedContext(): AudioContext {
  const context = new AudioContext();
  analyser = context.createAnalyser();
  analyser.fftSize = 2048;
  analyser.connect(context.destination);
  Object.defineProperty(context, "destination", { value: analyser });
  const createBufferSource = context.createBufferSource.bind(context);
  context.createBufferSource = () => {
    harness.sourcesCreated += 1;
    return createBufferSource();
  };
  harness.context = context;
  return context;
}

const harness: EngineHarness = {
  engine: null,
  context: null,
  log: [],
  sourcesCreated: 0,
  open() {
    harness.engine = new SoundEngine({
      createContext: tappedContext,
      log: { error: record("error"), warn: record("warn") },
    });
    harness.engine.open();
  },
  level() {
    if (!analyser) return 0;
    const samples = new Float32Array(analyser.fftSize);
    analyser.getFloatTimeDomainData(samples);
    return Math.sqrt(samples.reduce((sum, sample) => sum + sample * sample, 0) / samples.length);
  },
  async renderChime(kind, level) {
    const sampleRate = 44100;
    const context = new OfflineAudioContext(1, sampleRate, sampleRate);
    scheduleTones(context, kind === "completion" ? completionTones(level) : warningTones(level));
    const rendered = await context.startRendering();
    return Array.from(rendered.getChannelData(0));
  },
};

window.harness = harness;
