// The only door from page code to the desktop shell. Each group of operations lives in
// its own module, loaded the first time one of its operations is used.
import type { ShortcutHandler } from "./shortcuts";
import type { Store } from "./store";
import type { ShellWindow } from "./window";

export { IN_SHELL, type EventHandler, type ShellEvent, type Unlisten } from "./shell";
export { emit, invoke, listen } from "./core";
export { useShellEvents, type EventSubscription } from "./useShellEvents";
export { runTrayItem, trayMenuEntries, useTrayAvailable, type TrayMenuEntry } from "./trayFallback";
export type {
  InputArea,
  Monitor,
  PhysicalPosition,
  PhysicalSize,
  ShellWindow,
  WindowSize,
} from "./window";
export type { Placement, Store } from "./store";
export type { PublishedMedia } from "./mediaPlayer";
export type { ExportedHistory, HistoryExportOutcome } from "./historyExport";
export {
  NOTIFICATION_EVENT,
  showNotification,
  type DesktopNotification,
  type NotificationAction,
  type NotificationNews,
} from "./notifications";
export {
  KEEP_AWAKE_EVENT,
  keepAwake,
  keepAwakeStatus,
  SCREEN_LOCK_EVENT,
  SLEEP_EVENT,
  type KeepAwakeStatus,
  type ScreenLockNews,
  type SleepNews,
} from "./power";
export {
  chooseOwnSounds,
  isOwnSoundId,
  listOwnSounds,
  readImportProgress,
  readOwnSoundList,
  removeOwnSound,
  renameOwnSound,
  SOUNDS_CHANGED_EVENT,
  SOUNDS_IMPORT_PROGRESS_EVENT,
  type ImportFailure,
  type ImportFailureReason,
  type ImportProgress,
  type ImportReport,
  type OwnSound,
  type OwnSoundList,
} from "./sounds";

export async function getCurrentWindow(): Promise<ShellWindow> {
  return (await import("./window")).currentWindow;
}

export async function getWindow(label: string): Promise<ShellWindow> {
  return (await import("./window")).windowByLabel(label);
}

export async function openStore(name: string): Promise<Store> {
  return (await import("./store")).openStore(name);
}

export async function getAppVersion(): Promise<string> {
  return (await import("./app")).getAppVersion();
}

export async function exportHistory(
  what: import("./historyExport").ExportedHistory,
  title: string,
): Promise<import("./historyExport").HistoryExportOutcome> {
  return (await import("./historyExport")).exportHistory(what, title);
}

export async function openUrl(url: string): Promise<void> {
  return (await import("./opener")).openUrl(url);
}

export const autostart = {
  isEnabled: async (): Promise<boolean> => (await import("./autostart")).isAutostartEnabled(),
  enable: async (): Promise<void> => (await import("./autostart")).enableAutostart(),
  disable: async (): Promise<void> => (await import("./autostart")).disableAutostart(),
};

export const shortcuts = {
  register: async (shortcut: string, handler: ShortcutHandler): Promise<void> =>
    (await import("./shortcuts")).registerShortcut(shortcut, handler),
  unregister: async (shortcut: string): Promise<void> =>
    (await import("./shortcuts")).unregisterShortcut(shortcut),
  unregisterAll: async (): Promise<void> => (await import("./shortcuts")).unregisterAllShortcuts(),
  isRegistered: async (shortcut: string): Promise<boolean> =>
    (await import("./shortcuts")).isShortcutRegistered(shortcut),
  sessionType: async (): Promise<string> => (await import("./shortcuts")).shortcutSessionType(),
};

export const mediaPlayer = {
  publish: async (media: import("./mediaPlayer").PublishedMedia): Promise<void> =>
    (await import("./mediaPlayer")).publishMedia(media),
  enable: async (on: boolean): Promise<void> =>
    (await import("./mediaPlayer")).enableMediaPlayer(on),
};
