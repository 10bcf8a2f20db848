import { openStore, type Placement } from "../../bridge";

/** One stored list of sessions, read and written whole. */
export interface StoredList {
  /** The stored value as it is, null when there is none. */
  read(): Promise<unknown>;
  write(list: readonly unknown[]): Promise<void>;
  /**
   * Puts one element into the stored list without writing the list whole: in place of the
   * element it names (by id, or by the field the list is kept by), else in front or at the
   * end as the list is kept; where it is missing, changes write the list.
   */
  append?(entry: unknown): Promise<void>;
}

/** A list kept under `key` in the shell's store file `name`, its appends placed by `placement`. */
export function shellList(name: string, key: string, placement?: Placement): StoredList {
  return {
    read: async () => (await openStore(name)).get(key),
    // The store's set also saves the file.
    write: async (list) => (await openStore(name)).set(key, list),
    append: async (entry) => (await openStore(name)).append(key, entry, placement),
  };
}

/** A list kept as JSON text in the page's local storage; written before `write` returns. */
export function webList(key: string): StoredList {
  return {
    read: async () => {
      const text = localStorage.getItem(key);
      return text === null ? null : (JSON.parse(text) as unknown);
    },
    write: async (list) => localStorage.setItem(key, JSON.stringify(list)),
  };
}
