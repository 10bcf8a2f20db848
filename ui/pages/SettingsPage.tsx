import { SettingsContentWithShortcuts } from "../settings/withStoredShortcuts";

/** The settings window: the settings content on its own. */
export function SettingsPage() {
  return (
    <div className="settings-screen h-full overflow-y-auto p-6">
      <SettingsContentWithShortcuts />
    </div>
  );
}
