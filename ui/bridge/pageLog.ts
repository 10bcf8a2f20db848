import { writeLog, type LogLevel } from "./log";
import { IN_SHELL } from "./shell";

export type PageLog = Pick<Console, "error" | "warn" | "info">;

const text = (detail: unknown) =>
  detail instanceof Error ? detail.message : typeof detail === "string" ? detail : String(detail);

/**
 * A log that writes to the page's console and copies each line to the shell's log file under
 * `source`: the console goes when the window closes, the file stays. Outside the shell only the
 * console has it.
 */
export function pageLog(source: string): PageLog {
  const both = (level: LogLevel, message: string, details: unknown[]) => {
    if (level === "error") console.error(message, ...details);
    else if (level === "warn") console.warn(message, ...details);
    else console.info(message, ...details);
    // A bridge that turns up after the page loaded is no shell of ours.
    if (!IN_SHELL) return;
    const line = [message, ...details.map(text)].join(" ");
    writeLog(level, line, source).catch(() => undefined);
  };
  return {
    error: (message: string, ...details: unknown[]) => both("error", message, details),
    warn: (message: string, ...details: unknown[]) => both("warn", message, details),
    info: (message: string, ...details: unknown[]) => both("info", message, details),
  };
}
