import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, removeFakeShell } from "../../test/fakeShell";
import type { TimerSessionRecord } from "../../timer";
import type { StoredList } from "../shared/storedList";
import {
  focusSessionStorage,
  WEB_PENDING_FOCUS_SESSIONS_KEY,
  WEB_FOCUS_SESSIONS_KEY,
} from "./focusSessionStorage";
import { FocusSessionStore } from "./focusSessionStore";

/** A stored list in memory; `hold` keeps the next read waiting until `release`. */
class MemoryList implements StoredList {
  readonly writes: unknown[][] = [];
  failReads = false;
  failWrites = false;
  private held: (() => void) | null = null;

  constructor(public stored: unknown = null) {}

  hold(): void {
    const gate = new Promise<void>((resolve) => (this.held = resolve));
    const read = this.read;
    this.read = async () => {
      this.read = read;
      await gate;
      return read();
    };
  }

  release(): void {
    this.held?.();
  }

  read = async (): Promise<unknown> => {
    if (this.failReads) throw new Error("cannot read");
    return structuredClone(this.stored);
  };

  readonly write = async (list: readonly unknown[]): Promise<void> => {
    if (this.failWrites) throw new Error("disk full");
    const copy = structuredClone(list) as unknown[];
    this.writes.push(copy);
    this.stored = copy;
  };
}

/** A stored list that also takes single sessions, as the shell's does. */
class AppendingList extends MemoryList {
  readonly appended: unknown[] = [];
  failAppends = false;

  readonly append = async (entry: unknown): Promise<void> => {
    if (this.failAppends) throw new Error("journal full");
    this.appended.push(structuredClone(entry));
    this.stored = [structuredClone(entry), ...((this.stored as unknown[] | null) ?? [])];
  };
}

const NOW = new Date(2024, 0, 10, 12, 0).getTime();

const RECORD: TimerSessionRecord = {
  mode: "timer",
  targetSeconds: 1500,
  actualSeconds: 1500,
  completed: true,
  startedAt: NOW - 1_500_000,
  endedAt: NOW,
  activeSounds: ["rain"],
};

const stored = (id: string, startedAt = NOW - 86_400_000) => ({
  mode: "stopwatch",
  targetSeconds: 0,
  actualSeconds: 600,
  completed: false,
  startedAt,
  endedAt: startedAt + 600_000,
  activeSounds: [],
  id,
});

function setUp(main: unknown = null, pending: unknown = null) {
  const storage = { main: new MemoryList(main), pending: new MemoryList(pending) };
  const log = { error: vi.fn() };
  let id = 0;
  let clock = NOW;
  const store = new FocusSessionStore(storage, {
    log,
    now: () => clock,
    newId: () => `new-${(id += 1)}`,
  });
  return { storage, log, store, setClock: (time: number) => (clock = time) };
}

const ids = (list: readonly unknown[] | undefined) =>
  list?.map((entry) => (entry as { id?: unknown }).id);

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("focus session store: loading and saving", () => {
  it("writes nothing until the stored list is read, then the early session in front of it", async () => {
    const { storage, store } = setUp([stored("old")]);
    storage.main.hold();
    const loading = store.start();
    store.addSession(RECORD);
    await settle();
    expect(storage.main.writes).toEqual([]);
    expect(store.getState()).toMatchObject({ loaded: false, sessions: [{ id: "new-1" }] });

    storage.main.release();
    await loading;
    await settle();
    expect(ids(storage.main.writes.at(-1))).toEqual(["new-1", "old"]);
    expect(ids(store.getState().sessions)).toEqual(["new-1", "old"]);
    expect(storage.pending.writes).toEqual([]);
  });

  it("stores a copy with the id last and the optional fields only when given", async () => {
    const { storage, store } = setUp();
    await store.start();
    const sounds = ["rain", "fire"];
    store.addSession({
      ...RECORD,
      activeSounds: sounds,
      preset: "Night",
      taskDescription: "Essay",
    });
    store.addSession({ ...RECORD, preset: undefined });
    sounds.push("wind");
    await settle();
    const [plain, full] = storage.main.stored as Record<string, unknown>[];
    expect(Object.keys(full ?? {})).toEqual([
      "mode",
      "targetSeconds",
      "actualSeconds",
      "completed",
      "startedAt",
      "endedAt",
      "activeSounds",
      "preset",
      "taskDescription",
      "id",
    ]);
    expect(full).toMatchObject({ activeSounds: ["rain", "fire"], id: "new-1" });
    expect(Object.keys(plain ?? {})).not.toContain("preset");
    expect(plain?.id).toBe("new-2");
  });

  it("makes version 4 UUIDs by default", async () => {
    const store = new FocusSessionStore({ main: new MemoryList(), pending: new MemoryList() });
    await store.start();
    const { id } = store.addSession(RECORD);
    expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });

  it("logs a failed save, keeps the list and writes it whole with the next change", async () => {
    const { storage, log, store } = setUp([stored("old")]);
    await store.start();
    storage.main.failWrites = true;
    store.addSession(RECORD);
    await settle();
    expect(log.error).toHaveBeenCalledWith("Failed to save timer sessions:", expect.any(Error));
    expect(ids(store.getState().sessions)).toEqual(["new-1", "old"]);

    storage.main.failWrites = false;
    store.addSession(RECORD);
    await settle();
    expect(ids(storage.main.writes.at(-1))).toEqual(["new-2", "new-1", "old"]);
  });

  it("writes changes one at a time and ends with the whole latest list", async () => {
    const { storage, store } = setUp();
    await store.start();
    for (let i = 0; i < 5; i += 1) store.addSession(RECORD);
    await settle();
    expect(ids(storage.main.writes.at(-1))).toEqual(["new-5", "new-4", "new-3", "new-2", "new-1"]);
    expect(storage.main.writes.length).toBeLessThanOrEqual(5);
  });
});

describe("focus session store: a list that takes appends", () => {
  function setUpAppending(main: unknown = null) {
    const storage = { main: new AppendingList(main), pending: new MemoryList() };
    const log = { error: vi.fn() };
    let id = 0;
    const store = new FocusSessionStore(storage, {
      log,
      now: () => NOW,
      newId: () => `new-${(id += 1)}`,
    });
    return { storage, log, store };
  }

  it("writes a session recorded during the read whole, later ones one at a time in order", async () => {
    const { storage, store } = setUpAppending([stored("old")]);
    storage.main.hold();
    const loading = store.start();
    store.addSession(RECORD);
    storage.main.release();
    await loading;
    await settle();
    expect(storage.main.writes.map(ids)).toEqual([["new-1", "old"]]);

    for (let i = 0; i < 3; i += 1) store.addSession(RECORD);
    await settle();
    expect(storage.main.writes).toHaveLength(1);
    expect(ids(storage.main.appended)).toEqual(["new-2", "new-3", "new-4"]);
    expect(ids(storage.main.stored as unknown[])).toEqual(ids(store.getState().sessions));
  });

  it("writes the list whole when an append fails, and appends again afterwards", async () => {
    const { storage, log, store } = setUpAppending([stored("old")]);
    await store.start();
    storage.main.failAppends = true;
    store.addSession(RECORD);
    await settle();
    expect(log.error).toHaveBeenCalledWith("Failed to save timer sessions:", expect.any(Error));
    expect(ids(storage.main.writes.at(-1))).toEqual(["new-1", "old"]);

    storage.main.failAppends = false;
    store.addSession(RECORD);
    await settle();
    expect(ids(storage.main.appended)).toEqual(["new-2"]);
    expect(ids(storage.main.stored as unknown[])).toEqual(["new-2", "new-1", "old"]);
  });

  it("moves pending sessions in with a whole write before it appends", async () => {
    const storage = {
      main: new AppendingList([stored("old")]),
      pending: new MemoryList([stored("p")]),
    };
    let id = 0;
    const store = new FocusSessionStore(storage, {
      now: () => NOW,
      newId: () => `new-${(id += 1)}`,
    });
    await store.start();
    await settle();
    store.addSession(RECORD);
    await settle();
    expect(ids(storage.main.writes.at(-1))).toEqual(["p", "old"]);
    expect(storage.pending.writes).toEqual([[]]);
    expect(ids(storage.main.stored as unknown[])).toEqual(["new-1", "p", "old"]);
  });
});

describe("focus session store: a stored list that cannot be read", () => {
  it.each([
    ["the read fails", null, true],
    ["the value is an object", { id: "x" }, false],
    ["the value is text", "sessions", false],
    ["the value is a number", 3, false],
  ])(
    "when %s it logs, never writes the list and keeps new sessions aside",
    async (_, value, fails) => {
      const { storage, log, store } = setUp(value);
      storage.main.failReads = fails;
      await store.start();
      expect(log.error).toHaveBeenCalledWith("Failed to load timer sessions:", expect.any(Error));
      expect(store.getState()).toMatchObject({ loaded: true, sessions: [] });

      store.addSession(RECORD);
      store.addSession(RECORD);
      await settle();
      expect(storage.main.writes).toEqual([]);
      expect(storage.main.stored).toEqual(value);
      expect(ids(storage.pending.writes.at(-1))).toEqual(["new-2", "new-1"]);
    },
  );

  it("moves the kept sessions into the list at the next launch that reads it, once", async () => {
    const { storage } = setUp(
      [stored("a"), stored("b")],
      [stored("p2"), stored("a"), stored("p1")],
    );
    const next = new FocusSessionStore(storage, { log: { error: vi.fn() } });
    await next.start();
    await settle();
    expect(ids(storage.main.stored as unknown[])).toEqual(["p2", "p1", "a", "b"]);
    expect(storage.pending.stored).toEqual([]);
    expect(ids(next.getState().sessions)).toEqual(["p2", "p1", "a", "b"]);
  });

  it.each([
    ["pending copies of a stored session", [stored("a")], [stored("a"), stored("a")], ["a"]],
    [
      "a pending session kept twice",
      [stored("a")],
      [stored("a"), stored("p"), stored("a"), stored("p")],
      ["p", "a"],
    ],
    [
      "a pending session kept twice beside a stored list it cannot read",
      "fail",
      [stored("p"), stored("p")],
      ["p"],
    ],
  ])("keeps one copy of each session with %s", async (_, main, pending, kept) => {
    const { storage, store } = setUp(main === "fail" ? null : main, pending);
    storage.main.failReads = main === "fail";
    await store.start();
    expect(ids(store.getState().sessions)).toEqual(kept);
    store.addSession(RECORD);
    await settle();
    const written = main === "fail" ? storage.pending.stored : storage.main.stored;
    expect(ids(written as unknown[])).toEqual(["new-1", ...kept]);
  });

  it("keeps the pending sessions when the merged list cannot be written, and retries", async () => {
    const { storage, log, store } = setUp([stored("a")], [stored("p")]);
    storage.main.failWrites = true;
    await store.start();
    await settle();
    expect(log.error).toHaveBeenCalledWith("Failed to save timer sessions:", expect.any(Error));
    expect(storage.pending.stored).toEqual([stored("p")]);

    storage.main.failWrites = false;
    store.addSession(RECORD);
    await settle();
    expect(ids(storage.main.stored as unknown[])).toEqual(["new-1", "p", "a"]);
    expect(storage.pending.stored).toEqual([]);
  });

  it("writes nowhere when neither list can be read, and says so", async () => {
    const { storage, log, store } = setUp(null, { not: "a list" });
    storage.main.failReads = true;
    await store.start();
    store.addSession(RECORD);
    await settle();
    expect(storage.main.writes).toEqual([]);
    expect(storage.pending.writes).toEqual([]);
    expect(log.error).toHaveBeenCalledWith("Failed to save timer sessions:", expect.any(Error));
    expect(ids(store.getState().sessions)).toEqual(["new-1"]);
  });
});

describe("focus session store: elements that cannot be shown", () => {
  const valid = stored("ok");
  const BAD: [string, unknown][] = [
    ["not an object", "session"],
    ["null", null],
    ["an array", [1, 2]],
    ["no mode", { ...valid, mode: undefined }],
    ["an unknown mode", { ...valid, mode: "pomodoro" }],
    ["text seconds", { ...valid, actualSeconds: "600" }],
    ["negative seconds", { ...valid, actualSeconds: -1 }],
    ["huge seconds", { ...valid, targetSeconds: 1e300 }],
    ["an infinite start", { ...valid, startedAt: Infinity }],
    ["a start beyond any date", { ...valid, startedAt: 9e15 }],
    ["a start after the year 9999", { ...valid, startedAt: 253_402_300_800_000 }],
    ["a negative end", { ...valid, endedAt: -1 }],
    ["no end", { ...valid, endedAt: undefined }],
    ["a text completed", { ...valid, completed: "yes" }],
    ["sounds that are not a list", { ...valid, activeSounds: "rain" }],
    ["a sound that is not text", { ...valid, activeSounds: ["rain", 3] }],
    ["a number preset", { ...valid, preset: 1 }],
    ["a list task", { ...valid, taskDescription: ["a"] }],
    ["no id", { ...valid, id: undefined }],
  ];

  it.each(BAD)("skips %s in the view and keeps it in the stored list", async (_, bad) => {
    const { storage, store } = setUp([stored("first"), bad, valid]);
    await store.start();
    expect(ids(store.getState().sessions)).toEqual(["first", "ok"]);
    store.addSession(RECORD);
    await settle();
    expect(storage.main.stored).toEqual([
      expect.objectContaining({ id: "new-1" }),
      stored("first"),
      bad,
      valid,
    ]);
  });

  it("keeps unknown sound ids and extra fields as they were stored", async () => {
    const odd = { ...valid, activeSounds: ["rain", "gone-sound"], note: "kept" };
    const { storage, store } = setUp([odd]);
    await store.start();
    expect(store.getState().sessions).toEqual([odd]);
    store.addSession(RECORD);
    await settle();
    expect((storage.main.stored as unknown[])[1]).toEqual(odd);
  });
});

describe("focus session store: statistics", () => {
  it("sums today's sessions and all sessions, and follows the date", async () => {
    const today = NOW - 3_600_000;
    const { store, setClock } = setUp([
      stored("t", today),
      stored("y"),
      stored("older", NOW - 9e8),
    ]);
    await store.start();
    const listener = vi.fn();
    store.subscribe(listener);
    store.addSession(RECORD);
    expect(listener).toHaveBeenCalled();
    let { stats } = store.getState();
    expect(ids(stats.todaySessions)).toEqual(["new-1", "t"]);
    expect(stats.totalFocusTime).toBe(1500 + 600 * 3);

    setClock(NOW + 86_400_000);
    ({ stats } = store.getState());
    expect(stats.todaySessions).toEqual([]);
    expect(stats.totalFocusTime).toBe(3300);
    expect(store.getState()).toBe(store.getState());
  });
});

describe("focus session storage outside the shell", () => {
  afterEach(() => localStorage.clear());

  it("reads and writes the list as text in web storage", async () => {
    localStorage.setItem(WEB_FOCUS_SESSIONS_KEY, JSON.stringify([stored("web")]));
    const store = new FocusSessionStore(focusSessionStorage(false), { newId: () => "n" });
    await store.start();
    store.addSession(RECORD);
    await settle();
    expect(ids(JSON.parse(localStorage.getItem(WEB_FOCUS_SESSIONS_KEY) ?? "null"))).toEqual([
      "n",
      "web",
    ]);
  });

  it("leaves unreadable text as it is and keeps new sessions under the pending key", async () => {
    localStorage.setItem(WEB_FOCUS_SESSIONS_KEY, "[{broken");
    const log = { error: vi.fn() };
    const store = new FocusSessionStore(focusSessionStorage(false), { newId: () => "n", log });
    await store.start();
    store.addSession(RECORD);
    await settle();
    expect(log.error).toHaveBeenCalledWith(
      "Failed to load timer sessions:",
      expect.any(SyntaxError),
    );
    expect(localStorage.getItem(WEB_FOCUS_SESSIONS_KEY)).toBe("[{broken");
    expect(ids(JSON.parse(localStorage.getItem(WEB_PENDING_FOCUS_SESSIONS_KEY) ?? "null"))).toEqual(
      ["n"],
    );
  });
});

describe("focus session storage in the shell", () => {
  afterEach(removeFakeShell);

  it("never sets the sessions of a file that failed to load, only the pending file's", async () => {
    const shell = installFakeShell({
      "store|load": (args) => {
        if (args?.name === "timer-sessions.json") throw "store file is corrupt";
        return null;
      },
    });
    const log = { error: vi.fn() };
    const store = new FocusSessionStore(focusSessionStorage(true), { newId: () => "n", log });
    await store.start();
    store.addSession(RECORD);
    await settle();
    expect(log.error).toHaveBeenCalledWith(
      "Failed to load timer sessions:",
      "store file is corrupt",
    );
    expect(shell.commands("store|set").map(({ args }) => args?.name)).toEqual([
      "timer-sessions-pending.json",
    ]);
    expect(shell.commands("store|save").map(({ args }) => args?.name)).toEqual([
      "timer-sessions-pending.json",
    ]);
  });
});
