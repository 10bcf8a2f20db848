import { invoke } from "./core";

export type ExportedHistory = "focus" | "listening";

/** What became of an export the user started: the file written, or a closed chooser. */
export type HistoryExportOutcome =
  | { readonly cancelled: true }
  | { readonly file: string; readonly format: "csv" | "json"; readonly sessions: number };

/**
 * Asks where to save with the desktop's chooser, then writes the history there (JSON for a
 * name ending in .json, else CSV). The shell reads the stored history itself.
 */
export async function exportHistory(
  what: ExportedHistory,
  title: string,
): Promise<HistoryExportOutcome> {
  return invoke<HistoryExportOutcome>("history_export", { what, title });
}
