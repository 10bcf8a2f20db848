import { invoke } from "./core";

export type LogLevel = "trace" | "debug" | "info" | "warn" | "error";

/** Writes one record to the shell's log file, which outlives the page's console. */
export async function writeLog(level: LogLevel, message: string, source?: string): Promise<void> {
  await invoke("log|log", source === undefined ? { level, message } : { level, message, source });
}
