import { invoke } from "./core";

/**
 * Where an appended record goes: in place of the first element whose `match` field (default
 * `id`) holds the same string as the record's, else in front (default) or at the end.
 */
export interface Placement {
  readonly match?: string;
  readonly at?: "front" | "end";
}

export interface Store {
  get<T = unknown>(key: string): Promise<T | null>;
  /**
   * Sets the value and writes the file at once. A failed save (a value over the bridge's
   * message limit, a full disk) is written to the shell's log and rejects.
   */
  set(key: string, value: unknown): Promise<void>;
  save(): Promise<void>;
  /**
   * Puts `record` (an object with a string in the placement's match field) into the list under
   * `key` as `placement` says, and resolves once the shell has it on disk. Its cost does not
   * grow with the list. A failure is written to the shell's log and rejects.
   */
  append(key: string, record: unknown, placement?: Placement): Promise<void>;
}

const loaded = new Map<string, Promise<void>>();

function ensureLoaded(name: string): Promise<void> {
  let loading = loaded.get(name);
  if (!loading) {
    loading = invoke("store|load", { name }).then(() => undefined);
    loaded.set(name, loading);
    // A failed load (a corrupt file, no shell) is tried again on the next open.
    loading.catch(() => loaded.delete(name));
  }
  return loading;
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

// The shell's log keeps what the page's console loses when the window closes.
async function logSaveFailure(name: string, key: string, error: unknown): Promise<void> {
  const message = `Failed to save ${key} in ${name}: ${errorText(error)}`;
  try {
    await invoke("log|log", { level: "error", message, source: "store" });
  } catch {
    console.error(message);
  }
}

export async function openStore(name: string): Promise<Store> {
  await ensureLoaded(name);
  return {
    get: async <T>(key: string) => (await invoke<T | null>("store|get", { name, key })) ?? null,
    set: async (key, value) => {
      try {
        await invoke("store|set", { name, key, value });
        await invoke("store|save", { name });
      } catch (error) {
        await logSaveFailure(name, key, error);
        throw error;
      }
    },
    save: async () => {
      await invoke("store|save", { name });
    },
    append: async (key, record, placement = {}) => {
      try {
        await invoke("store|append", { name, key, record, ...placement });
      } catch (error) {
        await logSaveFailure(name, key, error);
        throw error;
      }
    },
  };
}
