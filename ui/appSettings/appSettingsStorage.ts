import { IN_SHELL, openStore } from "../bridge";

export const APP_SETTINGS_STORE = "app-settings.json";
export const APP_SETTINGS_KEY = "settings";
export const WEB_SETTINGS_KEY = "murmel_app_settings";

/** One JSON object shared by the player and the shortcut settings. */
export type SettingsRecord = Record<string, unknown>;

/** True for a JSON object (not null, not an array): a record or one of its entries. */
export function isRecord(value: unknown): value is SettingsRecord {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A stored record whose text is not JSON: it is there, but nothing in it can be read. */
export class UnreadableSettingsError extends SyntaxError {
  constructor(reason: unknown) {
    super(
      `the stored settings are not JSON: ${reason instanceof Error ? reason.message : String(reason)}`,
    );
    this.name = "UnreadableSettingsError";
  }
}

/** Where the app settings record lives: the shell's store, or web storage in a plain browser. */
export interface AppSettingsStorage {
  /** The stored record as it is, null when there is none. */
  read(): Promise<unknown>;
  write(record: SettingsRecord): Promise<void>;
  /**
   * Copies what is stored, as it is, to a free "<key>.corrupt-<UTC time>[-n]" name (the name
   * the shell gives a corrupt store file), so that a write replacing it loses nothing.
   * Returns that name.
   */
  keepAside(): Promise<string>;
}

// "20270103T211248Z": the time in the name of a copy kept aside.
function utcStamp(now: Date): string {
  return now
    .toISOString()
    .replace(/[-:]/g, "")
    .replace(/\.\d+Z$/, "Z");
}

async function freeCopyName(key: string, taken: (name: string) => Promise<boolean>) {
  const base = `${key}.corrupt-${utcStamp(new Date())}`;
  let name = base;
  for (let n = 2; await taken(name); n += 1) name = `${base}-${n}`;
  return name;
}

export const shellSettingsStorage: AppSettingsStorage = {
  read: async () => (await openStore(APP_SETTINGS_STORE)).get(APP_SETTINGS_KEY),
  // The store's set also saves the file.
  write: async (record) => (await openStore(APP_SETTINGS_STORE)).set(APP_SETTINGS_KEY, record),
  keepAside: async () => {
    const store = await openStore(APP_SETTINGS_STORE);
    const value = await store.get(APP_SETTINGS_KEY);
    const name = await freeCopyName(APP_SETTINGS_KEY, async (n) => (await store.get(n)) !== null);
    await store.set(name, value);
    return name;
  },
};

export const webSettingsStorage: AppSettingsStorage = {
  read: async () => {
    const text = localStorage.getItem(WEB_SETTINGS_KEY);
    if (text === null) return null;
    try {
      return JSON.parse(text) as unknown;
    } catch (error) {
      throw new UnreadableSettingsError(error);
    }
  },
  write: async (record) => localStorage.setItem(WEB_SETTINGS_KEY, JSON.stringify(record)),
  keepAside: async () => {
    const text = localStorage.getItem(WEB_SETTINGS_KEY) ?? "";
    const name = await freeCopyName(
      WEB_SETTINGS_KEY,
      async (n) => localStorage.getItem(n) !== null,
    );
    localStorage.setItem(name, text);
    return name;
  },
};

export function appSettingsStorage(inShell: boolean = IN_SHELL): AppSettingsStorage {
  return inShell ? shellSettingsStorage : webSettingsStorage;
}
