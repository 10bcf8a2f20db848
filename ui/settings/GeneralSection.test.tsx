import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { I18nextProvider } from "react-i18next";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import i18n from "../i18n";
import { installFakeShell, removeFakeShell, type CommandHandler } from "../test/fakeShell";

// The shell-presence flag is decided once per page load; these tests run "inside" the shell.
vi.mock("../bridge/shell", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../bridge/shell")>()),
  IN_SHELL: true,
}));

const { GeneralSection } = await import("./GeneralSection");

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function renderGeneral(handlers: Record<string, CommandHandler>) {
  const shell = installFakeShell(handlers);
  const view = render(
    <I18nextProvider i18n={i18n}>
      <GeneralSection />
    </I18nextProvider>,
  );
  return { shell, ...view };
}

const loginSwitch = (name = "Start at login") => screen.getByRole("switch", { name });
const mediaSwitch = () => screen.getByRole("switch", { name: "Media controls" });
const switchesSettled = () =>
  waitFor(() => screen.getAllByRole("switch").forEach((s) => expect(s).toBeEnabled()));

beforeEach(async () => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  await i18n.changeLanguage("en");
});

afterEach(async () => {
  cleanup();
  removeFakeShell();
  vi.restoreAllMocks();
  await i18n.changeLanguage("en");
});

describe("GeneralSection: Start at login", () => {
  it("stays off and disabled until the facility answers, then shows its answer", async () => {
    const answer = deferred<boolean>();
    renderGeneral({ "autostart|is_enabled": () => answer.promise });
    expect(loginSwitch()).toBeDisabled();
    expect(loginSwitch()).toHaveAttribute("aria-checked", "false");
    await act(async () => answer.resolve(true));
    await waitFor(() => expect(loginSwitch()).toBeEnabled());
    expect(loginSwitch()).toHaveAttribute("aria-checked", "true");
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("shows the load error and keeps the switch disabled when the facility cannot answer", async () => {
    renderGeneral({
      "autostart|is_enabled": () => {
        throw new Error("no autostart folder");
      },
    });
    expect(await screen.findByRole("alert")).toHaveTextContent("Unable to load login settings.");
    expect(loginSwitch()).toBeDisabled();
  });

  it.each([
    ["on", false, "autostart|enable", "true"],
    ["off", true, "autostart|disable", "false"],
  ])("turns %s through the facility", async (_name, initially, command, checked) => {
    const { shell } = renderGeneral({ "autostart|is_enabled": () => initially });
    await waitFor(() => expect(loginSwitch()).toBeEnabled());
    await userEvent.click(loginSwitch());
    await waitFor(() => expect(loginSwitch()).toHaveAttribute("aria-checked", checked));
    expect(shell.commands("autostart|enable", "autostart|disable").map((c) => c.cmd)).toEqual([
      command,
    ]);
  });

  it("keeps the previous state and shows the save error when the change fails, and clears it on success", async () => {
    let fail = true;
    renderGeneral({
      "autostart|is_enabled": () => false,
      "autostart|enable": () => {
        if (fail) throw new Error("read-only config folder");
      },
    });
    await waitFor(() => expect(loginSwitch()).toBeEnabled());
    await userEvent.click(loginSwitch());
    expect(await screen.findByRole("alert")).toHaveTextContent("Unable to save setting.");
    expect(loginSwitch()).toHaveAttribute("aria-checked", "false");

    fail = false;
    await userEvent.click(loginSwitch());
    await waitFor(() => expect(loginSwitch()).toHaveAttribute("aria-checked", "true"));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("reads the facility again on each visit and after switching to or from Korean", async () => {
    let enabled = false;
    const { shell, unmount } = renderGeneral({ "autostart|is_enabled": () => enabled });
    await waitFor(() => expect(loginSwitch()).toBeEnabled());

    // The tray changed it meanwhile.
    enabled = true;
    await userEvent.click(screen.getByRole("button", { name: "한국어" }));
    await waitFor(() =>
      expect(loginSwitch("로그인 시 시작")).toHaveAttribute("aria-checked", "true"),
    );
    unmount();

    enabled = false;
    renderGeneral({ "autostart|is_enabled": () => enabled });
    await waitFor(() => expect(loginSwitch("로그인 시 시작")).toBeEnabled());
    expect(loginSwitch("로그인 시 시작")).toHaveAttribute("aria-checked", "false");
    expect(shell.commands("autostart|is_enabled")).toHaveLength(2);
  });
});

describe("GeneralSection: language", () => {
  it.each([
    ["en", "English", "Language"],
    ["ko-KR", "한국어", "언어"],
  ])("with %s shows %s pressed", async (language, pressed, heading) => {
    await i18n.changeLanguage(language);
    renderGeneral({ "autostart|is_enabled": () => false });
    const group = screen.getByRole("group", { name: heading });
    expect(group).toBeInTheDocument();
    expect(screen.getByRole("button", { pressed: true })).toHaveTextContent(pressed);
    await switchesSettled();
  });

  it("switches the interface language, and every text follows", async () => {
    renderGeneral({ "autostart|is_enabled": () => false });
    await userEvent.click(screen.getByRole("button", { name: "한국어" }));
    expect(i18n.language).toBe("ko");
    expect(screen.getByRole("button", { name: "한국어" })).toHaveAttribute("aria-pressed", "true");
    expect(screen.getByRole("heading", { name: "지원" })).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "English" }));
    expect(i18n.language).toBe("en");
    expect(screen.getByRole("heading", { name: "Support" })).toBeInTheDocument();
    await switchesSettled();
  });

  it("shows the settings content without its page title", async () => {
    renderGeneral({ "autostart|is_enabled": () => false });
    expect(screen.queryByRole("heading", { name: "Settings" })).toBeNull();
    expect(screen.getByRole("button", { name: /Send Feedback/ })).toBeInTheDocument();
    await switchesSettled();
  });
});

describe("GeneralSection: Media controls", () => {
  /** A store holding `record` as the settings record, keeping what is set. */
  function storeWith(record: unknown) {
    const stored: { record: unknown } = { record };
    return {
      stored,
      handlers: {
        "autostart|is_enabled": () => false,
        "store|load": () => null,
        "store|get": () => stored.record,
        "store|set": (args: Record<string, unknown> | undefined) => {
          stored.record = args?.value;
          return null;
        },
        "store|save": () => null,
        "media|enable": () => null,
      } satisfies Record<string, CommandHandler>,
    };
  }

  it.each([
    ["no record", null, "true"],
    ["a record without the field", { language: "en" }, "true"],
    ["a record that turned it off", { mediaControls: false }, "false"],
  ])("with %s shows the switch %s", async (_name, record, checked) => {
    renderGeneral(storeWith(record).handlers);
    await switchesSettled();
    expect(mediaSwitch()).toHaveAttribute("aria-checked", checked);
  });

  it("switches the media player at once and keeps the choice beside the other fields", async () => {
    const { stored, handlers } = storeWith({ language: "ko", isMuted: true });
    const { shell } = renderGeneral(handlers);
    await switchesSettled();
    await userEvent.click(mediaSwitch());
    await waitFor(() =>
      expect(stored.record).toEqual({ language: "ko", isMuted: true, mediaControls: false }),
    );
    await userEvent.click(mediaSwitch());
    await waitFor(() => expect(stored.record).toMatchObject({ mediaControls: true }));
    expect(shell.commands("media|enable").map((c) => c.args)).toEqual([
      { on: false },
      { on: true },
    ]);
    expect(mediaSwitch()).toHaveAttribute("aria-checked", "true");
  });

  it("says so when the choice cannot be kept", async () => {
    const { handlers } = storeWith({});
    renderGeneral({
      ...handlers,
      "store|set": () => {
        throw new Error("disk full");
      },
    });
    await switchesSettled();
    await userEvent.click(mediaSwitch());
    expect(await screen.findByRole("alert")).toHaveTextContent("Unable to save setting.");
  });
});
