import { getAppVersion, IN_SHELL } from "../bridge";
import { analytics } from "./catalog";

let started = false;

/**
 * Once per page load: the running version becomes a property of every later event (inside
 * the shell), then app_started goes out.
 */
export async function reportPageStart(): Promise<void> {
  if (started) return;
  started = true;
  if (IN_SHELL) {
    try {
      analytics.registerUserProperties({ app_version: await getAppVersion() });
    } catch (error) {
      console.error("Failed to get app version:", error);
    }
  }
  analytics.appStarted();
}
