import type { AppSettingsStorage, SettingsRecord } from "../appSettings/appSettingsStorage";

/**
 * An app settings record kept in memory. `stored` is what the store holds; tests may change
 * it between writes, as another window would. `failReads` / `failWrites` / `failKeepAside`
 * make calls fail.
 */
export class MemorySettings implements AppSettingsStorage {
  stored: unknown;
  readonly writes: SettingsRecord[] = [];
  reads = 0;
  failReads = false;
  failWrites = false;
  failKeepAside = false;
  private held: (() => void) | null = null;
  private holdNextRead = false;

  constructor(stored: unknown = null) {
    this.stored = stored;
  }

  /** The next read waits until `release` is called. */
  hold(): void {
    this.holdNextRead = true;
  }

  release(): void {
    this.held?.();
    this.held = null;
  }

  readonly read = async (): Promise<unknown> => {
    this.reads += 1;
    if (this.holdNextRead) {
      this.holdNextRead = false;
      await new Promise<void>((resolve) => (this.held = resolve));
    }
    if (this.failReads) throw new Error("store unavailable");
    return structuredClone(this.stored);
  };

  readonly write = async (record: SettingsRecord): Promise<void> => {
    if (this.failWrites) throw new Error("disk full");
    const copy = structuredClone(record);
    this.writes.push(copy);
    this.stored = copy;
  };

  /** What `keepAside` copied, oldest first. */
  readonly keptAside: unknown[] = [];

  readonly keepAside = async (): Promise<string> => {
    if (this.failKeepAside) throw new Error("disk full");
    this.keptAside.push(structuredClone(this.stored));
    return `settings.corrupt-${this.keptAside.length}`;
  };

  get last(): SettingsRecord | undefined {
    return this.writes.at(-1);
  }
}
