import { ShortcutsBox, useShortcutList } from "../shortcuts";
import { GeneralSection } from "./GeneralSection";
import { SettingsContent, type SettingsContentProps } from "./SettingsContent";

// The stored shortcut list, read each time the content appears, as the content's box.
function useStoredShortcuts(): Pick<SettingsContentProps, "shortcuts" | "shortcutsLoading"> {
  const list = useShortcutList();
  return { shortcuts: <ShortcutsBox shortcuts={list} />, shortcutsLoading: list.loading };
}

/** The General section with the Keyboard Shortcuts box of the stored list. */
export function GeneralWithShortcuts() {
  return <GeneralSection {...useStoredShortcuts()} />;
}

/** The settings content with the Keyboard Shortcuts box of the stored list. */
export function SettingsContentWithShortcuts() {
  return <SettingsContent {...useStoredShortcuts()} />;
}
