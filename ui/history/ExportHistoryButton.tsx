import { Download } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import {
  exportHistory as exportThroughShell,
  IN_SHELL,
  type ExportedHistory,
  type HistoryExportOutcome,
} from "../bridge";

export type ExportHistory = (what: ExportedHistory, title: string) => Promise<HistoryExportOutcome>;

interface ExportHistoryButtonProps {
  what: ExportedHistory;
  /** How the export is made; the shell's, which only a page in the shell has, by default. */
  exportHistory?: ExportHistory;
}

type Status =
  | { kind: "idle" }
  | { kind: "busy" }
  | { kind: "done"; file: string; sessions: number }
  | { kind: "failed"; error: string };

const fileName = (path: string) => path.slice(path.lastIndexOf("/") + 1);

/**
 * "Export…" at the right end of the history's tab row: the desktop's save chooser, then the
 * history of `what` written where chosen.
 */
export function ExportHistoryButton({ what, exportHistory }: ExportHistoryButtonProps) {
  const { t } = useTranslation();
  const [status, setStatus] = useState<Status>({ kind: "idle" });
  const run = exportHistory ?? (IN_SHELL ? exportThroughShell : null);
  if (!run) return null;

  const start = async () => {
    setStatus({ kind: "busy" });
    try {
      const outcome = await run(what, t(`historyExport.title.${what}`));
      setStatus(
        "cancelled" in outcome
          ? { kind: "idle" }
          : { kind: "done", file: fileName(outcome.file), sessions: outcome.sessions },
      );
    } catch (error) {
      setStatus({ kind: "failed", error: error instanceof Error ? error.message : String(error) });
    }
  };

  return (
    <div className="absolute top-1.5 right-6 flex max-w-[60%] items-center gap-2">
      <span role="status" className="truncate text-[11px] text-white/50">
        {status.kind === "done" &&
          t("historyExport.done", { sessions: status.sessions, file: status.file })}
        {status.kind === "failed" && t("historyExport.failed", { error: status.error })}
      </span>
      <button
        type="button"
        onClick={() => void start()}
        disabled={status.kind === "busy"}
        className="flex flex-none items-center gap-1.5 rounded-md px-2 py-1 text-[12px] text-white/60 transition-colors hover:bg-white/[0.06] hover:text-white disabled:opacity-40"
      >
        <Download size={13} aria-hidden />
        {t("historyExport.button")}
      </button>
    </div>
  );
}
