import { IN_SHELL } from "../bridge";

type LogModule = typeof import("../bridge/log");

let logModule: Promise<LogModule> | null = null;

// Loaded on first use; a failed load is forgotten so that the next error tries again.
function loadLog(): Promise<LogModule> {
  if (!logModule) {
    logModule = import("../bridge/log");
    logModule.catch(() => {
      logModule = null;
    });
  }
  return logModule;
}

/** Copies an error to the shell's log; outside the shell, or when that fails, nothing happens. */
export async function logErrorToShell(message: string): Promise<void> {
  if (!IN_SHELL) return;
  try {
    const { writeLog } = await loadLog();
    await writeLog("error", message, "analytics");
  } catch {
    // The console already has the message; the log is a second copy.
  }
}
