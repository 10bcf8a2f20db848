import { invoke } from "../../bridge";
import type { AmbientOutput, DecodeTurn, OutputState } from "./ambientOutput";

export interface NativeOutputOptions {
  log?: Pick<Console, "error">;
}

const isOutputState = (state: unknown): state is OutputState =>
  state === "running" || state === "suspended" || state === "closed";

/**
 * Plays the loops through the shell's native mixer: the page only sends commands, the shell
 * decodes, mixes and outputs, and starts and releases its sound output as the loops become
 * audible and silent. Open from `open` until the shell confirms a `close`.
 */
export class NativeOutput implements AmbientOutput {
  private readonly log: Pick<Console, "error">;
  private current: OutputState = "closed";
  // Counts the openings, so that a reply to a command of an earlier one changes nothing.
  private opening = 0;
  private readonly listeners = new Set<() => void>();

  constructor(options: NativeOutputOptions = {}) {
    this.log = options.log ?? console;
  }

  get state(): OutputState {
    return this.current;
  }

  onStateChange(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  async load(id: string, src: string, signal: AbortSignal, turn: DecodeTurn): Promise<boolean> {
    const figures = await turn(() => {
      // The shell drops a load it is told to unload, and its reply then rejects.
      const unload = () => this.send("mixer|unload", { id }, `Failed to unload sound ${id}:`);
      signal.addEventListener("abort", unload, { once: true });
      return invoke("mixer|load", { id, src }).finally(() =>
        signal.removeEventListener("abort", unload),
      );
    });
    return figures !== undefined && !signal.aborted;
  }

  open(): void {
    this.opening += 1;
    this.setState("running");
  }

  start(id: string, gain: number): void {
    this.send("mixer|play", { id, gain }, `Failed to start sound ${id}:`);
  }

  glide(id: string, gain: number): void {
    this.send("mixer|gain", { id, gain, glide: true }, `Failed to change the volume of ${id}:`);
  }

  setGain(id: string, gain: number): void {
    this.send("mixer|gain", { id, gain, glide: false }, `Failed to change the volume of ${id}:`);
  }

  fade(to: number, seconds: number): void {
    this.send("mixer|fade", { to, seconds }, "Failed to fade the sounds:");
  }

  stop(id: string): void {
    this.send("mixer|stop", { id }, `Failed to stop sound ${id}:`);
  }

  async close(): Promise<void> {
    const opening = this.opening;
    const reply = await invoke<{ state?: unknown } | null>("mixer|close", {});
    const state = reply?.state;
    if (!isOutputState(state)) throw new Error(`Unexpected reply to mixer|close: ${String(state)}`);
    if (opening === this.opening) this.setState(state);
  }

  private send(cmd: string, args: Record<string, unknown>, failure: string): void {
    invoke(cmd, args).catch((error: unknown) => this.log.error(failure, error));
  }

  private setState(state: OutputState): void {
    if (state === this.current) return;
    this.current = state;
    for (const listener of [...this.listeners]) listener();
  }
}
