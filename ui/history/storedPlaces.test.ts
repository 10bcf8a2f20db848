import { afterEach, describe, expect, it } from "vitest";
import { installFakeShell, removeFakeShell } from "../test/fakeShell";
import { focusSessionStorage } from "./focus/focusSessionStorage";
import { listeningSessionStorage } from "./listening/listeningSessionStorage";

// What earlier versions stored loads only from these places: a name that drifts in a rename
// leaves every user's history behind.
const STORED = [{ id: "kept" }];

describe("the places the history is kept", () => {
  afterEach(() => {
    removeFakeShell();
    localStorage.clear();
  });

  it.each([
    ["focus sessions", "timer-sessions.json", "sessions", () => focusSessionStorage(true).main],
    [
      "pending focus sessions",
      "timer-sessions-pending.json",
      "sessions",
      () => focusSessionStorage(true).pending,
    ],
    [
      "listening sessions",
      "playtime-history.json",
      "records",
      () => listeningSessionStorage(true).main,
    ],
    [
      "pending listening sessions",
      "playtime-history-pending.json",
      "records",
      () => listeningSessionStorage(true).pending,
    ],
  ])("in the shell: the %s, from %s under key %s", async (_, file, key, list) => {
    installFakeShell({
      "store|get": (args) => (args?.name === file && args.key === key ? STORED : null),
    });
    expect(await list().read()).toEqual(STORED);
  });

  // The shell places an appended element by these: a focus session by its id in front, a
  // listening day by its date, a new one after the last.
  it.each([
    ["focus session", () => focusSessionStorage(true).main, { id: "s" }, {}],
    [
      "listening day",
      () => listeningSessionStorage(true).main,
      { date: "2024-01-10" },
      { match: "date", at: "end" },
    ],
  ])("in the shell: a %s is appended by its own field", async (_, list, entry, placement) => {
    const shell = installFakeShell();
    await list().append?.(entry);
    expect(shell.commands("store|append").map(({ args }) => args)).toEqual([
      { name: expect.any(String), key: expect.any(String), record: entry, ...placement },
    ]);
  });

  it.each([
    ["focus sessions", "murmel_timer_sessions", () => focusSessionStorage(false).main],
    [
      "pending focus sessions",
      "murmel_timer_sessions_pending",
      () => focusSessionStorage(false).pending,
    ],
    ["listening sessions", "murmel_playtime_history", () => listeningSessionStorage(false).main],
    [
      "pending listening sessions",
      "murmel_playtime_history_pending",
      () => listeningSessionStorage(false).pending,
    ],
    [
      "open listening session",
      "murmel_playtime_open_session",
      () => listeningSessionStorage(false).openSession,
    ],
    [
      "open listening session in the shell",
      "murmel_playtime_open_session",
      () => listeningSessionStorage(true).openSession,
    ],
    [
      "listening sessions closed at unload in the shell",
      "murmel_playtime_closed_at_unload",
      () => listeningSessionStorage(true).closedAtUnload!,
    ],
  ])("in web storage: the %s, from %s", async (_, key, value) => {
    localStorage.setItem(key, JSON.stringify(STORED));
    expect(await value().read()).toEqual(STORED);
  });
});
