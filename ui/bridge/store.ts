import { invoke } from "./core";

export interface Store {
  get<T = unknown>(key: string): Promise<T | null>;
  /** Sets the value and writes the file at once. */
  set(key: string, value: unknown): Promise<void>;
  save(): Promise<void>;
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

export async function openStore(name: string): Promise<Store> {
  await ensureLoaded(name);
  return {
    get: async <T>(key: string) => (await invoke<T | null>("store|get", { name, key })) ?? null,
    set: async (key, value) => {
      await invoke("store|set", { name, key, value });
      await invoke("store|save", { name });
    },
    save: async () => {
      await invoke("store|save", { name });
    },
  };
}
