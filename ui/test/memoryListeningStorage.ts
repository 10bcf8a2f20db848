import type {
  ImmediateStorage,
  ListeningSessionStorage,
} from "../history/listening/listeningSessionStorage";
import type { StoredList } from "../history/shared/storedList";

/** A stored list in memory; `fail` makes reads or writes throw, `hold` delays the next read. */
export class MemoryList implements StoredList {
  readonly writes: unknown[][] = [];
  failReads = false;
  failWrites = false;
  private held: (() => void) | null = null;
  private holdNext = false;

  constructor(public stored: unknown = null) {}

  hold(): void {
    this.holdNext = true;
  }

  release(): void {
    this.held?.();
    this.held = null;
  }

  readonly read = async (): Promise<unknown> => {
    if (this.holdNext) {
      this.holdNext = false;
      await new Promise<void>((resolve) => (this.held = resolve));
    }
    if (this.failReads) throw new Error("read failed");
    return structuredClone(this.stored);
  };

  readonly write = async (list: readonly unknown[]): Promise<void> => {
    if (this.failWrites) throw new Error("write failed");
    this.stored = structuredClone(list);
    this.writes.push(structuredClone([...list]));
  };
}

/** A value of the page's local storage. */
export class MemoryImmediate implements ImmediateStorage {
  constructor(public stored: unknown = null) {}
  read = () => structuredClone(this.stored);
  write = (value: unknown) => {
    this.stored = structuredClone(value);
  };
  clear = () => {
    this.stored = null;
  };
}

/** Stored histories in memory, with the shell's local storage copies. */
export function memoryListeningStorage(
  main: unknown = null,
  options: { pending?: unknown; unloaded?: unknown; open?: unknown } = {},
) {
  return {
    main: new MemoryList(main),
    pending: new MemoryList(options.pending ?? null),
    closedAtUnload: new MemoryImmediate(options.unloaded ?? null),
    openSession: new MemoryImmediate(options.open ?? null),
  } satisfies ListeningSessionStorage;
}
