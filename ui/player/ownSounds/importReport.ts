import type { TFunction } from "i18next";
import type { ImportReport } from "../../bridge";

export type ReportTone = "done" | "note" | "failure";

export interface ReportLine {
  readonly tone: ReportTone;
  readonly text: string;
}

// The page's own words for each reason the shell gives; the shell's message is for logs.
const FAILURE_TEXTS: ReadonlyMap<string, string> = new Map([
  ["too_big", "ownSounds.failed.tooBig"],
  ["too_long", "ownSounds.failed.tooLong"],
  ["no_audio", "ownSounds.failed.noAudio"],
  ["undecodable", "ownSounds.failed.undecodable"],
  ["missing", "ownSounds.failed.missing"],
  ["limit", "ownSounds.failed.limit"],
  ["unreadable_list", "ownSounds.failed.unreadableList"],
  ["io", "ownSounds.failed.io"],
]);

/** The last part of a path, as the user named the file. */
export const fileName = (path: string): string => path.split("/").filter(Boolean).pop() ?? path;

/** What an import did, one line per outcome: added, already there, skipped, each failure. */
export function reportLines(report: ImportReport, t: TFunction): ReportLine[] {
  if (report.cancelled) return [];
  const lines: ReportLine[] = [];
  const added = report.added.length;
  if (added > 0) {
    lines.push({
      tone: "done",
      text:
        added === 1
          ? t("ownSounds.report.addedOne")
          : t("ownSounds.report.addedMany", { number: added }),
    });
  }
  for (const sound of report.already) {
    lines.push({ tone: "note", text: t("ownSounds.report.already", { name: sound.name }) });
  }
  if (report.skipped > 0) {
    lines.push({
      tone: "note",
      text:
        report.skipped === 1
          ? t("ownSounds.report.skippedOne")
          : t("ownSounds.report.skippedMany", { number: report.skipped }),
    });
  }
  for (const { path, reason } of report.failed) {
    const key = FAILURE_TEXTS.get(reason) ?? "ownSounds.failed.other";
    lines.push({ tone: "failure", text: t(key, { file: fileName(path) }) });
  }
  if (lines.length === 0) lines.push({ tone: "note", text: t("ownSounds.report.nothing") });
  return lines;
}
