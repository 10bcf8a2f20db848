import { IN_SHELL } from "../bridge";
import { TrayLanguageSync } from "../bridge/TrayLanguageSync";
import { updateToggleWindowShortcutDisplay } from "../settings/toggleWindowShortcut";

const refreshShortcutDisplay = (label: string) => updateToggleWindowShortcutDisplay(label);

/** Services of the main window that render nothing and need the shell. */
export function AppServices() {
  if (!IN_SHELL) return null;
  return <TrayLanguageSync refreshShortcutDisplay={refreshShortcutDisplay} />;
}
