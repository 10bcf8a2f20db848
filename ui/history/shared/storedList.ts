import { openStore } from "../../bridge";

/** One stored list of sessions, read and written whole. */
export interface StoredList {
  /** The stored value as it is, null when there is none. */
  read(): Promise<unknown>;
  write(list: readonly unknown[]): Promise<void>;
  /**
   * Adds one element with an id in front of the stored list (or in place of the one with its
   * id) without writing the list whole; where it is missing, changes write the list.
   */
  append?(entry: unknown): Promise<void>;
}

/** A list kept under `key` in the shell's store file `name`. */
export function shellList(name: string, key: string): StoredList {
  return {
    read: async () => (await openStore(name)).get(key),
    // The store's set also saves the file.
    write: async (list) => (await openStore(name)).set(key, list),
    append: async (entry) => (await openStore(name)).append(key, entry),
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
