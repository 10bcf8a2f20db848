import { writeLog, type LogLevel } from "../bridge/log";

const text = (detail: unknown) =>
  detail instanceof Error ? detail.message : typeof detail === "string" ? detail : String(detail);

// The page's console goes when the window closes; the shell's log keeps a copy.
function logBoth(level: LogLevel, message: string, details: unknown[]): void {
  const line = [message, ...details.map(text)].join(" ");
  if (level === "error") console.error(message, ...details);
  else if (level === "warn") console.warn(message, ...details);
  else console.info(message, ...details);
  writeLog(level, line, "shortcuts").catch(() => undefined);
}

/** The log of the shortcut registrar and model: the console and the shell's log file. */
export const shortcutLog: Pick<Console, "error" | "warn" | "info"> = {
  error: (message: string, ...details: unknown[]) => logBoth("error", message, details),
  warn: (message: string, ...details: unknown[]) => logBoth("warn", message, details),
  info: (message: string, ...details: unknown[]) => logBoth("info", message, details),
};
