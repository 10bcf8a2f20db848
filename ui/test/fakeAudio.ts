// A small stand-in for the Web Audio graph that records what the engine builds and schedules.
// Decoding turns the text of a file into a buffer; a file whose text starts with "corrupt"
// fails to decode, like a damaged loop does.

export class FakeParam {
  value: number;
  readonly targets: { target: number; startTime: number; timeConstant: number }[] = [];

  constructor(value: number) {
    this.value = value;
  }

  setTargetAtTime(target: number, startTime: number, timeConstant: number) {
    this.targets.push({ target, startTime, timeConstant });
    return this;
  }

  cancelScheduledValues(startTime: number) {
    this.targets.splice(
      0,
      this.targets.length,
      ...this.targets.filter((t) => t.startTime < startTime),
    );
    return this;
  }
}

export class FakeNode {
  readonly outputs = new Set<FakeNode>();
  disconnected = false;

  constructor(readonly context: FakeAudioContext) {}

  connect(node: FakeNode) {
    this.outputs.add(node);
    return node;
  }

  disconnect() {
    this.outputs.clear();
    this.disconnected = true;
  }
}

export class FakeGain extends FakeNode {
  readonly gain = new FakeParam(1);
}

export class FakeBufferSource extends FakeNode {
  buffer: FakeBuffer | null = null;
  loop = false;
  loopStart = 0;
  loopEnd = 0;
  startedWith: number[] | null = null;
  stopped = false;

  start(...args: number[]) {
    if (this.startedWith) throw new DOMException("already started", "InvalidStateError");
    this.startedWith = args;
  }

  stop() {
    if (!this.startedWith) throw new DOMException("not started", "InvalidStateError");
    this.stopped = true;
  }

  get gainStage(): FakeGain | undefined {
    const [next] = this.outputs;
    return next instanceof FakeGain ? next : undefined;
  }

  /** Running and wired through a gain stage to the output. */
  get sounding(): boolean {
    return (
      !!this.startedWith && !this.stopped && !!this.gainStage?.outputs.has(this.context.destination)
    );
  }
}

export class FakeBuffer {
  constructor(readonly content: string) {}
}

export class FakeAudioContext extends EventTarget {
  state: AudioContextState = "running";
  currentTime = 0;
  readonly destination = new FakeNode(this);
  readonly sources: FakeBufferSource[] = [];
  resumeCalls = 0;
  suspendCalls = 0;
  /** What was asked of the output, in order. */
  readonly requests: ("resume" | "suspend")[] = [];
  /** A resume brings a suspended output back to running, as a browser's does. */
  resumeTakesEffect = false;
  /** Suspensions wait for finishSuspend, so a test can act while one is under way. */
  holdSuspend = false;
  private heldSuspensions: (() => void)[] = [];
  closed = false;

  createBufferSource() {
    const source = new FakeBufferSource(this);
    this.sources.push(source);
    return source;
  }

  createGain() {
    return new FakeGain(this);
  }

  async decodeAudioData(bytes: ArrayBuffer) {
    const content = new TextDecoder().decode(bytes);
    if (content.startsWith("corrupt")) throw new DOMException("Unable to decode", "EncodingError");
    return new FakeBuffer(content);
  }

  async resume() {
    this.resumeCalls += 1;
    this.requests.push("resume");
    // A browser reports the output running a little after it was asked.
    await Promise.resolve();
    if (this.resumeTakesEffect && this.state === "suspended") this.setState("running");
  }

  suspend() {
    this.suspendCalls += 1;
    this.requests.push("suspend");
    return new Promise<void>((resolve) => {
      const finish = () => {
        this.setState("suspended");
        resolve();
      };
      if (this.holdSuspend) this.heldSuspensions.push(finish);
      else queueMicrotask(finish);
    });
  }

  /** Lets every held suspension take effect. */
  finishSuspend() {
    for (const finish of this.heldSuspensions.splice(0)) finish();
  }

  async close() {
    this.closed = true;
    this.setState("closed");
  }

  /** What the system does when the output starts, stops or is interrupted. */
  setState(state: AudioContextState) {
    this.state = state;
    this.dispatchEvent(new Event("statechange"));
  }

  /** The loops that are running and wired to the output, by the content of their file. */
  sounding(): string[] {
    return this.sources.filter((s) => s.sounding).map((s) => s.buffer?.content ?? "?");
  }

  gainOf(content: string): FakeParam | undefined {
    return this.sources.find((s) => s.sounding && s.buffer?.content === content)?.gainStage?.gain;
  }
}

/** Timers that run only when a test moves the clock on. */
export class FakeClock {
  private now = 0;
  private timers: { at: number; run: () => void }[] = [];

  readonly setTimer = (run: () => void, ms: number): (() => void) => {
    const timer = { at: this.now + ms, run };
    this.timers.push(timer);
    return () => {
      this.timers = this.timers.filter((t) => t !== timer);
    };
  };

  /** Moves the clock on by `ms`, running every timer that falls due on the way. */
  advance(ms: number) {
    const until = this.now + ms;
    for (;;) {
      const due = this.timers.filter((t) => t.at <= until).sort((a, b) => a.at - b.at)[0];
      if (!due) break;
      this.timers = this.timers.filter((t) => t !== due);
      this.now = due.at;
      due.run();
    }
    this.now = until;
  }

  get pending(): number {
    return this.timers.length;
  }
}

interface Deferred {
  src: string;
  signal: AbortSignal;
  resolve: (response: Response) => void;
  reject: (error: unknown) => void;
}

/**
 * Serves loop files: `files` maps a src to its text, a missing src answers 404.
 * With `held` true, every request waits until the test releases it.
 */
export class FakeFiles {
  readonly requests: string[] = [];
  readonly waiting: Deferred[] = [];
  held = false;

  constructor(readonly files: Record<string, string> = {}) {}

  readonly fetch = (src: string, init: { signal: AbortSignal }): Promise<Response> => {
    this.requests.push(src);
    return new Promise<Response>((resolve, reject) => {
      const abort = () => reject(new DOMException("The operation was aborted.", "AbortError"));
      if (init.signal.aborted) return abort();
      init.signal.addEventListener("abort", abort);
      const deferred = { src, signal: init.signal, resolve, reject };
      if (this.held) this.waiting.push(deferred);
      else resolve(this.respond(src));
    });
  };

  /** Answers every held request. */
  release() {
    for (const deferred of this.waiting.splice(0)) deferred.resolve(this.respond(deferred.src));
  }

  private respond(src: string): Response {
    const content = this.files[src];
    return content === undefined
      ? new Response("not found", { status: 404 })
      : new Response(content, { status: 200 });
  }
}

/** Lets every pending promise chain run to its end. */
export async function settle() {
  for (let i = 0; i < 10; i += 1) await new Promise((resolve) => setTimeout(resolve, 0));
}
