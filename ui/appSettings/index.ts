// The app's settings record, shared by every feature that keeps a field in it.
export {
  APP_SETTINGS_KEY,
  APP_SETTINGS_STORE,
  appSettingsStorage,
  isRecord,
  shellSettingsStorage,
  UnreadableSettingsError,
  WEB_SETTINGS_KEY,
  webSettingsStorage,
  type AppSettingsStorage,
  type SettingsRecord,
} from "./appSettingsStorage";
