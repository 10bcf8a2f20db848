import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { I18nextProvider } from "react-i18next";
import { afterEach, describe, expect, it, vi } from "vitest";
import i18n from "../i18n";
import { installFakeShell, removeFakeShell } from "../test/fakeShell";

vi.mock("../bridge/shell", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../bridge/shell")>()),
  IN_SHELL: true,
}));

const { SettingsPage } = await import("./SettingsPage");

afterEach(() => {
  removeFakeShell();
  vi.restoreAllMocks();
});

async function renderSettingsWindow() {
  const shell = installFakeShell();
  render(
    <I18nextProvider i18n={i18n}>
      <SettingsPage />
    </I18nextProvider>,
  );
  const record = await screen.findByRole("button", { name: /Show\/Hide Window/ });
  const hides = () => shell.commands("window|hide");
  return { record, hides };
}

describe("settings window", () => {
  it("hides on Escape, but not on the Escape a shortcut being recorded takes", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { record, hides } = await renderSettingsWindow();
    await userEvent.click(record);
    expect(record).toHaveTextContent("Press keys...");
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(hides()).toEqual([]);

    fireEvent.keyUp(document.body, { key: "Escape" });
    fireEvent.blur(window);
    await waitFor(() => expect(record).toHaveTextContent("Ctrl + Shift + Space"));
    fireEvent.keyDown(document.body, { key: "Escape" });
    await waitFor(() => expect(hides()).toEqual([{ cmd: "window|hide", args: {} }]));
  });
});
