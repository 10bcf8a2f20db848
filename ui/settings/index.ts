// The Preferences view and the sections a window shows in it.
export { AboutSection } from "./AboutSection";
export { PreferencesView } from "./PreferencesView";
export {
  PREFERENCES_SECTIONS,
  toPreferencesSection,
  type PreferencesSection,
} from "./preferencesSections";
export { GeneralWithShortcuts, SettingsContentWithShortcuts } from "./withStoredShortcuts";
export { applyStoredMediaControls } from "./mediaControls";
