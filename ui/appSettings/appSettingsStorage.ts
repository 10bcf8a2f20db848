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

/** Where the app settings record lives: the shell's store, or web storage in a plain browser. */
export interface AppSettingsStorage {
  /** The stored record as it is, null when there is none. */
  read(): Promise<unknown>;
  write(record: SettingsRecord): Promise<void>;
}

export const shellSettingsStorage: AppSettingsStorage = {
  read: async () => (await openStore(APP_SETTINGS_STORE)).get(APP_SETTINGS_KEY),
  // The store's set also saves the file.
  write: async (record) => (await openStore(APP_SETTINGS_STORE)).set(APP_SETTINGS_KEY, record),
};

export const webSettingsStorage: AppSettingsStorage = {
  read: async () => {
    const text = localStorage.getItem(WEB_SETTINGS_KEY);
    return text === null ? null : (JSON.parse(text) as unknown);
  },
  write: async (record) => localStorage.setItem(WEB_SETTINGS_KEY, JSON.stringify(record)),
};

export function appSettingsStorage(inShell: boolean = IN_SHELL): AppSettingsStorage {
  return inShell ? shellSettingsStorage : webSettingsStorage;
}
