import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { exportHistory as exportThroughShell, type HistoryExportOutcome } from "../bridge";
import i18n from "../i18n";
import { memoryListeningStorage } from "../test/memoryListeningStorage";
import { installFakeShell, removeFakeShell } from "../test/fakeShell";
import type { ExportHistory } from "./ExportHistoryButton";
import { FocusSessionStore } from "./focus/focusSessionStore";
import { FocusHistoryView } from "./FocusHistoryView";
import { ListeningSessionStore } from "./listening/listeningSessionStore";

async function renderHistory(exportHistory: ExportHistory) {
  const store = new FocusSessionStore({
    main: { read: async () => [], write: async () => undefined },
    pending: { read: async () => null, write: async () => undefined },
  });
  await store.start();
  const listening = new ListeningSessionStore(memoryListeningStorage());
  await listening.start();
  render(<FocusHistoryView store={store} listening={listening} exportHistory={exportHistory} />);
}

const exportButton = () => screen.getByRole("button", { name: /Export…|내보내기…/ });

beforeEach(async () => {
  await i18n.changeLanguage("en");
});

afterEach(removeFakeShell);

describe("Export… in the focus history", () => {
  it("exports the history of the tab shown, titled in the interface language", async () => {
    const exportHistory = vi.fn<ExportHistory>(async () => ({ cancelled: true }) as const);
    await renderHistory(exportHistory);
    await userEvent.click(exportButton());
    await userEvent.click(screen.getByRole("tab", { name: "Listening" }));
    await act(() => i18n.changeLanguage("ko"));
    await userEvent.click(exportButton());
    expect(exportHistory.mock.calls).toEqual([
      ["focus", "Export Focus History"],
      ["listening", "청취 기록 내보내기"],
    ]);
    // A closed chooser says nothing.
    expect(screen.getByRole("status")).toHaveTextContent(/^$/);
  });

  it.each<[string, () => Promise<HistoryExportOutcome>, string]>([
    [
      "the file written",
      async () => ({ file: "/home/me/out/murmel-focus.csv", format: "csv", sessions: 12 }),
      "Exported 12 sessions to murmel-focus.csv",
    ],
    [
      "why it failed",
      async () => {
        throw "cannot export: cannot write /ro/x.csv: Read-only file system";
      },
      "Could not export: cannot export: cannot write /ro/x.csv: Read-only file system",
    ],
  ])("tells %s", async (_, outcome, text) => {
    await renderHistory(outcome);
    await userEvent.click(exportButton());
    expect(await screen.findByRole("status")).toHaveTextContent(text);
    expect(exportButton()).toBeEnabled();
  });

  it("takes no second export while the chooser is open", async () => {
    let finish: (outcome: HistoryExportOutcome) => void = () => undefined;
    const exportHistory = vi.fn<ExportHistory>(() => new Promise((resolve) => (finish = resolve)));
    await renderHistory(exportHistory);
    await userEvent.click(exportButton());
    expect(exportButton()).toBeDisabled();
    await act(async () => finish({ cancelled: true }));
    expect(exportButton()).toBeEnabled();
    expect(exportHistory).toHaveBeenCalledTimes(1);
  });

  it("asks the shell, which chooses the file and reads the stored history itself", async () => {
    const shell = installFakeShell({
      history_export: () => ({ file: "/tmp/a.json", format: "json", sessions: 0 }),
    });
    await expect(exportThroughShell("listening", "Export")).resolves.toEqual({
      file: "/tmp/a.json",
      format: "json",
      sessions: 0,
    });
    expect(shell.calls).toEqual([
      { cmd: "history_export", args: { what: "listening", title: "Export" } },
    ]);
  });
});
