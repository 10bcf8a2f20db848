export { ShortcutsBox } from "./ShortcutsBox";
export { useShortcutList, type ShortcutListState } from "./useShortcutList";
export { ShortcutRegistrarService } from "./ShortcutRegistrarService";
export { updateToggleWindowShortcutDisplay } from "./toggleWindowShortcut";
export { barListens } from "./barListening";
export { SHORTCUT_METADATA, type ShortcutAction } from "./shortcutList";
