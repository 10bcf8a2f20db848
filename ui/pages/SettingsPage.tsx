import { getCurrentWindow, IN_SHELL } from "../bridge";
import { useCloseOnEscape } from "../components/escapeKey";
import { SettingsContentWithShortcuts } from "../settings";

// The settings window only hides when closed, so its state is there when it shows again.
const hideWindow = () => {
  if (!IN_SHELL) return;
  getCurrentWindow()
    .then((window) => window.hide())
    .catch((error: unknown) => console.error("Failed to close the settings window:", error));
};

/** The settings window: the settings content on its own; Escape closes it. */
export function SettingsPage() {
  useCloseOnEscape(hideWindow);
  return (
    <div className="settings-screen h-full overflow-y-auto p-6">
      <SettingsContentWithShortcuts />
    </div>
  );
}
