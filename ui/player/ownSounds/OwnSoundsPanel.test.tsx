import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { I18nextProvider } from "react-i18next";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ImportReport, OwnSound } from "../../bridge";
import i18n from "../../i18n";
import { ownSound } from "../../test/fakeOwnSounds";
import { installFakeShell, removeFakeShell, type CommandHandler } from "../../test/fakeShell";

// The shell-presence flag is decided once per page load; these tests run "inside" the shell.
vi.mock("../../bridge/shell", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../bridge/shell")>()),
  IN_SHELL: true,
}));

const { OwnSoundsPanel } = await import("./OwnSoundsPanel");
const { OwnSoundActions } = await import("./ownSoundActions");
const { SoundList } = await import("./soundList");

const TIN = ownSound("aaa", "Rain on tin", 612.4);
const BIRDS = ownSound("bbb", "Garden birds", 45);

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const report = (fields: Partial<ImportReport>): ImportReport => ({
  added: [],
  already: [],
  skipped: 0,
  failed: [],
  cancelled: false,
  ...fields,
});

interface Shell {
  sounds?: OwnSound[];
  handlers?: Record<string, CommandHandler>;
}

function renderPanel({ sounds = [TIN, BIRDS], handlers = {} }: Shell = {}) {
  const shell = installFakeShell({ "sounds|list": () => ({ sounds, removed: {} }), ...handlers });
  const list = new SoundList(undefined, { error: vi.fn() });
  const actions = new OwnSoundActions(list, undefined, { error: vi.fn() });
  const user = userEvent.setup();
  render(
    <I18nextProvider i18n={i18n}>
      <OwnSoundsPanel list={list} actions={actions} />
    </I18nextProvider>,
  );
  return { shell, list, user };
}

const nameField = (name: string) => screen.getByRole("textbox", { name: `Name of ${name}` });
const rows = () =>
  within(screen.getByRole("list", { name: "Your own sounds" }))
    .getAllByRole("textbox")
    .map((field) => (field as HTMLInputElement).value);
const reportShown = () =>
  screen.queryAllByRole("listitem").filter((item) => !item.querySelector("input"));

beforeEach(async () => {
  await i18n.changeLanguage("en");
});

afterEach(async () => {
  removeFakeShell();
  await i18n.changeLanguage("en");
});

describe("the own sounds of the Sounds section", () => {
  it("lists each sound with its name and length, in the shell's order", async () => {
    renderPanel();
    await waitFor(() => expect(rows()).toEqual(["Rain on tin", "Garden birds"]));
    expect(screen.getByText("10:12")).toBeInTheDocument();
    expect(screen.getByText("0:45")).toBeInTheDocument();
  });

  it.each([
    ["none yet", () => ({ sounds: [] }), "No sounds of your own yet."],
    [
      "a list that cannot be read",
      () => {
        throw new Error("sounds.json is not an object");
      },
      "The list of your sounds cannot be read.",
    ],
  ])("says so with %s", async (_name, answer, text) => {
    renderPanel({ handlers: { "sounds|list": answer } });
    expect(await screen.findByText(text)).toBeInTheDocument();
    // Adding stays possible: the import says what happened.
    expect(screen.getByRole("button", { name: "Add your own sound…" })).toBeEnabled();
  });

  it.each([
    ["Add your own sound…", false],
    ["Add a folder…", true],
  ])("%s opens the desktop's chooser and shows the sounds it added", async (button, folders) => {
    const added = ownSound("ccc", "Wind chimes");
    const { shell, user } = renderPanel({
      handlers: { "sounds|choose": () => report({ added: [added] }) },
    });
    await waitFor(() => expect(rows()).toHaveLength(2));
    await user.click(screen.getByRole("button", { name: button }));
    await waitFor(() => expect(rows()).toEqual(["Rain on tin", "Garden birds", "Wind chimes"]));
    expect(shell.commands("sounds|choose").map(({ args }) => args)).toEqual([{ folders }]);
    expect(screen.getByText("1 sound added")).toBeInTheDocument();
  });

  it("shows nothing of a chooser that was cancelled, and a text when the chooser fails", async () => {
    let fail = false;
    const { user } = renderPanel({
      handlers: {
        "sounds|choose": () => {
          if (fail) throw new Error("no display");
          return report({ cancelled: true });
        },
      },
    });
    const add = await screen.findByRole("button", { name: "Add your own sound…" });
    await user.click(add);
    await waitFor(() => expect(screen.queryByText(/added|skipped/)).toBeNull());
    expect(reportShown()).toEqual([]);
    fail = true;
    await user.click(add);
    expect(await screen.findByText("The sounds could not be added.")).toBeInTheDocument();
  });

  it.each([
    ["too_big", "loud.wav: too big (over 200 MB)"],
    ["too_long", "loud.wav: too long (over 30 minutes)"],
    ["no_audio", "loud.wav: has no audio"],
    ["undecodable", "loud.wav: cannot be decoded"],
    ["missing", "loud.wav: the file disappeared"],
    ["limit", "loud.wav: not added, you can have at most 100 own sounds"],
    ["unreadable_list", "loud.wav: not added, the list of your sounds cannot be read"],
    ["io", "loud.wav: could not be copied"],
    ["a_reason_from_later", "loud.wav: could not be added"],
  ])("words a failure for %s itself", async (reason, text) => {
    const { user } = renderPanel({
      handlers: {
        "sounds|choose": () =>
          report({ failed: [{ path: "/home/me/Music/loud.wav", reason, message: "English" }] }),
      },
    });
    await user.click(await screen.findByRole("button", { name: "Add your own sound…" }));
    await waitFor(() => expect(reportShown().map((item) => item.textContent)).toEqual([text]));
  });

  it.each([
    [
      "en",
      report({ added: [TIN, BIRDS], already: [BIRDS], skipped: 3 }),
      ["2 sounds added", "Garden birds is already in your sounds", "3 files skipped (not audio)"],
    ],
    ["en", report({ skipped: 1 }), ["1 file skipped (not audio)"]],
    ["en", report({}), ["Nothing was added"]],
    [
      "ko",
      report({
        added: [TIN],
        already: [BIRDS],
        skipped: 2,
        failed: [{ path: "/tmp/a.mp3", reason: "undecodable", message: "" }],
      }),
      [
        "사운드 1개를 추가했습니다",
        "‘Garden birds’ 사운드는 이미 내 사운드에 있습니다",
        "오디오가 아닌 파일 2개를 건너뛰었습니다",
        "a.mp3: 지원하지 않거나 손상된 오디오 파일입니다",
      ],
    ],
  ])("reports in %s what an import did, line by line", async (language, answer, lines) => {
    await i18n.changeLanguage(language);
    const { user } = renderPanel({ sounds: [], handlers: { "sounds|choose": () => answer } });
    await user.click(
      await screen.findByRole("button", { name: /^(내 사운드 추가…|Add your own sound…)$/ }),
    );
    await waitFor(() => expect(reportShown().map((item) => item.textContent)).toEqual(lines));
  });

  it("shows the progress of the file decoding while the view stays usable", async () => {
    const answer = deferred<ImportReport>();
    const { shell, user } = renderPanel({
      handlers: {
        "sounds|choose": () => answer.promise,
        "sounds|rename": (args) => ({ ...TIN, name: args?.name }),
      },
    });
    await waitFor(() => expect(rows()).toHaveLength(2));
    await user.click(screen.getByRole("button", { name: "Add a folder…" }));
    await waitFor(() => expect(shell.listenerCount("sounds-import-progress")).toBe(1));
    const progress = (index: number, fraction: number) =>
      act(() =>
        shell.dispatch("sounds-import-progress", {
          path: "/home/me/Field/creek.flac",
          index,
          total: 3,
          fraction,
        }),
      );

    progress(2, 0.4);
    expect(screen.getByRole("status")).toHaveTextContent("Adding creek.flac (2 of 3)");
    expect(screen.getByRole("progressbar", { name: "creek.flac" })).toHaveAttribute(
      "aria-valuenow",
      "40",
    );

    // A rename meanwhile goes through at once.
    await user.clear(nameField("Rain on tin"));
    await user.type(nameField("Rain on tin"), "Tin roof{Enter}");
    await waitFor(() => expect(rows()[0]).toBe("Tin roof"));

    progress(3, 1);
    expect(screen.queryByRole("status")).toBeNull();
    await act(async () => answer.resolve(report({ added: [ownSound("ddd", "creek")] })));
    expect(await screen.findByText("1 sound added")).toBeInTheDocument();
  });
});

describe("renaming an own sound", () => {
  const renamer = () => {
    const rename = vi.fn((args: Record<string, unknown> | undefined) => {
      const sound = [TIN, BIRDS].find((entry) => entry.id === args?.id);
      return { ...sound, name: String(args?.name).trim() };
    });
    return rename;
  };

  it.each([
    ["Enter", async (user: ReturnType<typeof userEvent.setup>) => user.keyboard("{Enter}")],
    ["leaving the field", async (user: ReturnType<typeof userEvent.setup>) => user.tab()],
  ])("saves the trimmed name on %s", async (_name, finish) => {
    const rename = renamer();
    const { user } = renderPanel({ handlers: { "sounds|rename": rename } });
    const field = await screen.findByRole("textbox", { name: "Name of Rain on tin" });
    await user.clear(field);
    await user.type(field, "  Tin roof ");
    await finish(user);
    await waitFor(() => expect(rows()).toEqual(["Tin roof", "Garden birds"]));
    expect(rename).toHaveBeenCalledWith({ id: TIN.id, name: "Tin roof" });
  });

  it("keeps the name on Escape, which closes nothing else", async () => {
    const rename = renamer();
    const { user } = renderPanel({ handlers: { "sounds|rename": rename } });
    const closes = vi.fn();
    const closeOnEscape = (event: KeyboardEvent) =>
      event.key === "Escape" && !event.defaultPrevented && closes();
    window.addEventListener("keydown", closeOnEscape);
    const field = await screen.findByRole("textbox", { name: "Name of Rain on tin" });
    await user.clear(field);
    await user.type(field, "Tin roof{Escape}");
    window.removeEventListener("keydown", closeOnEscape);
    expect(field).toHaveValue("Rain on tin");
    expect(field).not.toHaveFocus();
    expect(closes).not.toHaveBeenCalled();
    expect(rename).not.toHaveBeenCalled();
  });

  it.each([
    ["empty", "   ", false],
    ["81 characters", "a".repeat(81), false],
    ["80 characters", "a".repeat(80), true],
    ["80 characters of two code units each", "🎵".repeat(80), true],
  ])("takes a name that is %s only within 1 to 80 characters", async (_name, typed, taken) => {
    const rename = renamer();
    const { user } = renderPanel({ handlers: { "sounds|rename": rename } });
    const field = await screen.findByRole("textbox", { name: "Name of Rain on tin" });
    await user.clear(field);
    fireEvent.change(field, { target: { value: typed } });
    await user.keyboard("{Enter}");
    if (taken) {
      await waitFor(() => expect(rename).toHaveBeenCalledWith({ id: TIN.id, name: typed }));
      expect(screen.queryByRole("alert")).toBeNull();
    } else {
      expect(screen.getByRole("alert")).toHaveTextContent("A name has 1 to 80 characters.");
      expect(field).toHaveValue("Rain on tin");
      expect(field).toHaveAttribute("aria-invalid", "true");
      expect(rename).not.toHaveBeenCalled();
    }
  });

  it("says so when the shell refuses, and shows the name it has", async () => {
    const { user } = renderPanel({
      handlers: {
        "sounds|rename": () => {
          throw new Error("the list cannot be read");
        },
      },
    });
    const field = await screen.findByRole("textbox", { name: "Name of Rain on tin" });
    await user.type(field, "!{Enter}");
    expect(await screen.findByRole("alert")).toHaveTextContent("The name could not be saved.");
    expect(field).toHaveValue("Rain on tin");
  });
});

describe("removing an own sound", () => {
  it("asks first; Cancel keeps it, Remove removes it", async () => {
    const remove = vi.fn(() => ({ id: TIN.id, name: TIN.name }));
    const { user } = renderPanel({ handlers: { "sounds|remove": remove } });
    await user.click(await screen.findByRole("button", { name: "Remove Rain on tin" }));
    const confirmation = screen.getByRole("group", { name: /^Remove Rain on tin\?/ });
    await user.click(within(confirmation).getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("group")).toBeNull();
    expect(remove).not.toHaveBeenCalled();

    await user.click(screen.getByRole("button", { name: "Remove Rain on tin" }));
    await user.click(within(screen.getByRole("group")).getByRole("button", { name: "Remove" }));
    await waitFor(() => expect(rows()).toEqual(["Garden birds"]));
    expect(remove).toHaveBeenCalledWith({ id: TIN.id });
  });

  it("keeps the sound and says so when the shell refuses", async () => {
    const { user } = renderPanel({
      handlers: {
        "sounds|remove": () => {
          throw new Error("the list cannot be read");
        },
      },
    });
    await user.click(await screen.findByRole("button", { name: "Remove Rain on tin" }));
    await user.click(within(screen.getByRole("group")).getByRole("button", { name: "Remove" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Rain on tin could not be removed.");
    expect(rows()).toEqual(["Rain on tin", "Garden birds"]);
  });
});
