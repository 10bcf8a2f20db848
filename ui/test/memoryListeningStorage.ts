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

/**
 * A stored list that also takes day records one at a time, as the shell's history does: in
 * place of the first element with the record's date, else at the end. `failWrites` fails its
 * appends too, `failAppends` only them.
 */
export class AppendingMemoryList extends MemoryList {
  readonly appended: unknown[] = [];
  failAppends = false;

  readonly append = async (record: unknown): Promise<void> => {
    if (this.failAppends || this.failWrites) throw new Error("append failed");
    const date = (record as { date: string }).date;
    const list = [...((this.stored as unknown[] | null) ?? [])];
    const at = list.findIndex(
      (element) =>
        typeof element === "object" &&
        element !== null &&
        "date" in element &&
        element.date === date,
    );
    if (at < 0) list.push(structuredClone(record));
    else list[at] = structuredClone(record);
    this.stored = list;
    this.appended.push(structuredClone(record));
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

type StorageOptions = { pending?: unknown; unloaded?: unknown; open?: unknown };

/** Stored histories in memory, with the shell's local storage copies. */
export function memoryListeningStorage(main: unknown = null, options: StorageOptions = {}) {
  return {
    main: new MemoryList(main),
    pending: new MemoryList(options.pending ?? null),
    closedAtUnload: new MemoryImmediate(options.unloaded ?? null),
    openSession: new MemoryImmediate(options.open ?? null),
  } satisfies ListeningSessionStorage;
}

/** The same, with a main history that takes day records one at a time. */
export function appendingListeningStorage(main: unknown = null, options: StorageOptions = {}) {
  return { ...memoryListeningStorage(main, options), main: new AppendingMemoryList(main) };
}
