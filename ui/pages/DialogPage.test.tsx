import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it } from "vitest";
import { installFakeShell, removeFakeShell, type CommandHandler } from "../test/fakeShell";
import type { DialogContent } from "./dialogContent";
import { DialogPage } from "./DialogPage";

const question: DialogContent = {
  title: "Update available",
  message: "Murmel 0.5.0 is ready to download.",
  kind: "update",
  confirm: "Install",
  cancel: "Later",
};

function deferred() {
  let resolve!: () => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

async function openDialog(content: unknown, handlers: Record<string, CommandHandler> = {}) {
  const shell = installFakeShell({
    dialog_content: () => content,
    "window|show": () => {
      throw new Error("not permitted");
    },
    "window|set_focus": () => {
      throw new Error("not permitted");
    },
    ...handlers,
  });
  render(<DialogPage />);
  const dialog = screen.getByRole("alertdialog");
  await waitFor(() => expect(shell.commands("window|set_focus")).toHaveLength(1));
  const responses = () => shell.commands("dialog_respond").map((call) => call.args);
  return { shell, dialog, responses };
}

afterEach(() => {
  removeFakeShell();
});

describe("DialogPage", () => {
  it("shows the content, names it for assistive technology and focuses the primary button", async () => {
    const { shell, dialog } = await openDialog(question);
    expect(dialog).toHaveAttribute("aria-modal", "true");
    expect(dialog).toHaveAccessibleName("Update available");
    expect(dialog).toHaveAccessibleDescription("Murmel 0.5.0 is ready to download.");
    expect(screen.getByText("MURMEL")).toBeInTheDocument();
    const install = screen.getByRole("button", { name: "Install" });
    expect(screen.getByRole("button", { name: "Later" })).toBeEnabled();
    await waitFor(() => expect(install).toHaveFocus());
    expect(shell.calls.map((call) => call.cmd)).toEqual([
      "dialog_content",
      "window|show",
      "window|set_focus",
    ]);
  });

  // The harness presses keys as soon as it sees the buttons, so they must not show earlier.
  it("shows its buttons only once the primary button holds the focus", async () => {
    let arrive!: (content: DialogContent) => void;
    installFakeShell({
      dialog_content: () => new Promise<DialogContent>((resolve) => (arrive = resolve)),
    });
    render(<DialogPage />);
    const row = screen.getByRole("button", { name: "Close" }).parentElement!;
    await waitFor(() => expect(arrive).toBeDefined());
    expect(row).toHaveStyle({ opacity: "0" });
    expect(row).toHaveAttribute("data-answerable", "false");
    arrive(question);
    const install = await screen.findByRole("button", { name: "Install" });
    await waitFor(() => expect(row).toHaveAttribute("data-answerable", "true"));
    expect(install).toHaveFocus();
    expect(row).not.toHaveStyle({ opacity: "0" });
  });

  it.each([
    ["update", "Download", false],
    ["error", "Warning", true],
    ["success", "Done", false],
    ["notice", "Done", false],
  ])("shows the icon for kind %s", async (kind, icon, amber) => {
    await openDialog({ ...question, kind });
    const image = await screen.findByRole("img", { name: icon });
    expect(image.closest(".dialog-icon-tile")?.getAttribute("data-tone") === "amber").toBe(amber);
  });

  it("has a single button when there is no cancel label", async () => {
    await openDialog({ ...question, cancel: null });
    await screen.findByRole("button", { name: "Install" });
    expect(screen.getAllByRole("button")).toHaveLength(1);
  });

  it.each([
    ["the primary button", "Install", true],
    ["the secondary button", "Later", false],
  ])("answers with %s", async (_case, label, confirmed) => {
    const { responses } = await openDialog(question);
    await userEvent.click(await screen.findByRole("button", { name: label }));
    expect(responses()).toEqual([{ confirmed }]);
  });

  it("sends one answer when pressed again while the first is pending", async () => {
    const pending = deferred();
    const { responses } = await openDialog(question, { dialog_respond: () => pending.promise });
    const install = await screen.findByRole("button", { name: "Install" });
    await waitFor(() => expect(install).toHaveFocus());
    await userEvent.keyboard("{Enter}");
    await userEvent.keyboard("{Escape}");
    await userEvent.click(screen.getByRole("button", { name: "Later" }));
    expect(responses()).toEqual([{ confirmed: true }]);
    expect(install).toBeDisabled();
    expect(screen.getByRole("button", { name: "Later" })).toBeDisabled();
    pending.resolve();
  });

  it("brings the buttons back with the error message when the answer fails", async () => {
    const { responses } = await openDialog(question, {
      dialog_respond: () => {
        throw new Error("Dialog state unavailable");
      },
    });
    await userEvent.click(await screen.findByRole("button", { name: "Install" }));
    expect(await screen.findByText("Please close this window and try again.")).toBeInTheDocument();
    expect(screen.getByRole("heading", { name: "Update available" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Install" })).toBeEnabled();
    expect(screen.getByRole("button", { name: "Later" })).toBeEnabled();
    await userEvent.click(screen.getByRole("button", { name: "Install" }));
    expect(responses()).toEqual([{ confirmed: true }, { confirmed: false }]);
  });

  it("shows the error texts when there is no content, and Close answers false", async () => {
    const { dialog, responses } = await openDialog(null, {
      dialog_content: () => {
        throw new Error("Dialog not found");
      },
    });
    expect(dialog).toHaveAccessibleName("Unable to open message");
    expect(dialog).toHaveAccessibleDescription("Please close this window and try again.");
    await userEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(responses()).toEqual([{ confirmed: false }]);
  });

  it.each([
    [
      "an empty title and confirm label",
      { ...question, title: "", confirm: "", cancel: null },
      "Murmel",
      "Close",
    ],
    ["an empty cancel label", { ...question, cancel: "" }, "Update available", "Install"],
  ])("copes with %s", async (_case, content, title, button) => {
    await openDialog(content);
    expect(await screen.findByRole("button", { name: button })).toBeInTheDocument();
    expect(screen.getAllByRole("button")).toHaveLength(1);
    expect(screen.getByRole("heading")).toHaveTextContent(title);
  });

  it("answers false on Escape", async () => {
    const { responses } = await openDialog(question);
    await waitFor(() => expect(screen.getByRole("button", { name: "Install" })).toHaveFocus());
    await userEvent.keyboard("{Escape}");
    expect(responses()).toEqual([{ confirmed: false }]);
  });

  it("keeps Tab and Shift+Tab within the buttons, wrapping at both ends", async () => {
    await openDialog(question);
    const install = screen.getByRole("button", { name: "Install" });
    const later = screen.getByRole("button", { name: "Later" });
    await waitFor(() => expect(install).toHaveFocus());
    const focusAfter = async (keys: string) => {
      await userEvent.keyboard(keys);
      return document.activeElement;
    };
    expect(await focusAfter("{Tab}")).toBe(later);
    expect(await focusAfter("{Tab}")).toBe(install);
    expect(await focusAfter("{Shift>}{Tab}{/Shift}")).toBe(later);
    expect(await focusAfter("{Shift>}{Tab}{/Shift}")).toBe(install);
  });

  it("keeps the focus on a lone button", async () => {
    await openDialog({ ...question, cancel: null });
    const install = screen.getByRole("button", { name: "Install" });
    await waitFor(() => expect(install).toHaveFocus());
    await userEvent.keyboard("{Tab}");
    expect(install).toHaveFocus();
  });
});
