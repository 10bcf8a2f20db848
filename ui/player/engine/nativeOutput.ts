import { invoke } from "../../bridge";
import type { AmbientOutput, DecodeTurn, OutputState } from "./ambientOutput";

export interface NativeOutputOptions {
  log?: Pick<Console, "error">;
}

const isOutputState = (state: unknown): state is OutputState =>
  state === "running" || state === "suspended" || state === "closed";

/**
 * Plays the loops through the shell's native mixer: the page only sends commands, the shell
 * decodes, mixes and outputs. Nothing exists in the shell until the first resume, so the
 * output begins (and reopens) suspended; afterwards its state is what the shell last replied.
 */
export class NativeOutput implements AmbientOutput {
  readonly startsItself = false;
  private readonly log: Pick<Console, "error">;
  private current: OutputState = "suspended";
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
    this.setState("suspended");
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

  stop(id: string): void {
    this.send("mixer|stop", { id }, `Failed to stop sound ${id}:`);
  }

  resume(): Promise<void> {
    return this.command("mixer|resume");
  }

  suspend(): Promise<void> {
    return this.command("mixer|suspend");
  }

  close(): Promise<void> {
    return this.command("mixer|close");
  }

  private async command(cmd: string): Promise<void> {
    const opening = this.opening;
    const reply = await invoke<{ state?: unknown } | null>(cmd, {});
    const state = reply?.state;
    if (!isOutputState(state)) throw new Error(`Unexpected reply to ${cmd}: ${String(state)}`);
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
