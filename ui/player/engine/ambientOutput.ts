/** The states an output reports; an output that is not open counts as "closed". */
export type OutputState = AudioContextState;

/**
 * Hands a decode its turn: resolves with the decode's result, or with undefined when the load
 * was cancelled before its turn came (the decode then never runs).
 */
export type DecodeTurn = <T>(decode: () => Promise<T>) => Promise<T | undefined>;

/**
 * What the sound engine plays its loops through. Loops are known by their sound's id: a loop
 * is loaded once, then started, re-levelled and stopped as often as the engine likes, until
 * `close` forgets every loop. An output runs only while a loop can be heard and sleeps through
 * silence on its own; the engine never starts or pauses it.
 */
export interface AmbientOutput {
  /** "running" while open and able to play, whether or not it sleeps through a silence. */
  readonly state: OutputState;
  /** Calls `listener` after every change of `state`; the returned function stops that. */
  onStateChange(listener: () => void): () => void;
  /**
   * Decodes the loop of sound `id` from the asset `src`, with or without an open output; the
   * decode waits for `turn`. Resolves true once the loop can start, false when `signal` ended
   * the load; rejects with the reason it failed.
   */
  load(id: string, src: string, signal: AbortSignal, turn: DecodeTurn): Promise<boolean>;
  /** Makes the output ready to play; throws when it cannot be made. */
  open(): void;
  /** Starts (or restarts) a loaded loop from its beginning at `gain`, at once. */
  start(id: string, gain: number): void;
  /** Lets a loop's gain approach `gain` with GAIN_TIME_CONSTANT. */
  glide(id: string, gain: number): void;
  /** Sets a loop's gain at once, ending any glide. */
  setGain(id: string, gain: number): void;
  stop(id: string): void;
  /**
   * Moves a master factor over the whole output, apart from the loops' gains, from where it is
   * to `to` over `seconds` on an equal-power curve. Only the shell's mixer has one: outside the
   * shell the sleep timer stops the loops without a fade.
   */
  fade?(to: number, seconds: number): void;
  /** Stops every loop, forgets every loaded one and tears the output down. */
  close(): Promise<void>;
}

/** Gains approach their target with this time constant: 63 % after 0.1 s, 95 % after 0.3 s. */
export const GAIN_TIME_CONSTANT = 0.1;
