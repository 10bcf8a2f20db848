import { SettingsContent } from "../settings/SettingsContent";

/** The settings window: the settings content on its own. */
export function SettingsPage() {
  return (
    <div className="settings-screen h-full overflow-y-auto p-6">
      <SettingsContent />
    </div>
  );
}
