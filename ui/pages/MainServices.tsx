import { IN_SHELL } from "../bridge";
import { TrayLanguageSync } from "../bridge/TrayLanguageSync";
import { ShortcutRegistrarService, updateToggleWindowShortcutDisplay } from "../shortcuts";

const refreshShortcutDisplay = (label: string) => updateToggleWindowShortcutDisplay(label);

/** Services of the main window that render nothing and need the shell. */
export function MainServices() {
  if (!IN_SHELL) return null;
  return (
    <>
      <TrayLanguageSync refreshShortcutDisplay={refreshShortcutDisplay} />
      <ShortcutRegistrarService />
    </>
  );
}
