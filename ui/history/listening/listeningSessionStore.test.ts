import { describe, expect, it, vi } from "vitest";
import { listened as session, listeningDay as day } from "../../test/listeningSessions";
import {
  appendingListeningStorage,
  memoryListeningStorage,
} from "../../test/memoryListeningStorage";
import type { ListeningSessionStorage } from "./listeningSessionStorage";
import { ListeningSessionStore } from "./listeningSessionStore";

const NOW = new Date(2024, 0, 10, 15, 0).getTime();
const at = (day: number, hour: number) => new Date(2024, 0, day, hour).getTime();

function storeOn(storage: ListeningSessionStorage) {
  const log = { error: vi.fn() };
  return { store: new ListeningSessionStore(storage, { now: () => NOW, log }), log };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const ids = (stored: unknown) =>
  (stored as { sessions: { id: string }[] }[]).map((r) => r.sessions.map((s) => s.id));

describe("listening session store", () => {
  it("files sessions by the day they started, once per id, in the order they ended", async () => {
    const storage = memoryListeningStorage([day("2024-01-09", session("a", at(9, 8)))]);
    const { store } = storeOn(storage);
    await store.start();
    store.addSession(session("b", at(10, 9), 30));
    store.addSession(session("c", at(9, 22), 40));
    store.addSession(session("b", at(10, 9), 30));
    await settle();
    expect(storage.main.stored).toEqual([
      day("2024-01-09", session("a", at(9, 8)), session("c", at(9, 22), 40)),
      day("2024-01-10", session("b", at(10, 9), 30)),
    ]);
    expect(store.getState().stats).toEqual({ todayTotal: 30, allTimeTotal: 130 });
  });

  it("repairs a day holding a session twice as it reads the history", async () => {
    const twice = { ...day("2024-01-10", session("a", at(10, 8)), session("a", at(10, 8))) };
    const storage = memoryListeningStorage([twice, day("2024-01-09", session("a", at(9, 8)))]);
    const { store } = storeOn(storage);
    await store.start();
    expect(
      store.getState().records.map((r) => [r.date, r.totalSeconds, r.sessions.length]),
    ).toEqual([
      ["2024-01-10", 60, 1],
      ["2024-01-09", 60, 1],
    ]);
    store.addSession(session("b", at(10, 9)));
    await settle();
    expect(ids(storage.main.stored)).toEqual([["a", "b"], ["a"]]);
    expect((storage.main.stored as { totalSeconds: number }[])[0]?.totalSeconds).toBe(120);
  });

  it("writes nothing before the stored history has been read", async () => {
    const storage = memoryListeningStorage([day("2024-01-09", session("old", at(9, 8)))]);
    storage.main.hold();
    const { store, log } = storeOn(storage);
    const loading = store.start();
    store.addSession(session("early", at(10, 9)));
    await settle();
    expect(storage.main.writes).toEqual([]);
    expect(log.error).not.toHaveBeenCalled();
    storage.main.release();
    await loading;
    await settle();
    expect(storage.main.writes).toHaveLength(1);
    expect(ids(storage.main.stored)).toEqual([["old"], ["early"]]);
  });

  it("keeps elements it cannot show as they were stored", async () => {
    const broken = [
      42,
      { date: "2024-01-08", sessions: "none" },
      { date: "last Monday", totalSeconds: 0, sessions: [] },
    ];
    const storage = memoryListeningStorage([
      ...broken,
      day("2024-01-10", { ...session("bad", at(10, 7)), audioMode: "radio" } as never),
    ]);
    const { store } = storeOn(storage);
    await store.start();
    expect(store.getState().records).toEqual([
      { date: "2024-01-10", totalSeconds: 60, sessions: [] },
    ]);
    store.addSession(session("new", at(10, 9)));
    await settle();
    const stored = storage.main.stored as unknown[];
    expect(stored.slice(0, 3)).toEqual(broken);
    expect(ids(stored.slice(3))).toEqual([["bad", "new"]]);
  });

  it.each([
    ["an object", { records: [] }],
    ["a text", "not json"],
    ["a number", 7],
    ["a failed read", "fail"],
  ])(
    "after %s it logs, starts empty and keeps what it closes beside the stored file",
    async (_, value) => {
      const storage = memoryListeningStorage(value === "fail" ? null : value);
      storage.main.failReads = value === "fail";
      const { store, log } = storeOn(storage);
      await store.start();
      expect(log.error).toHaveBeenCalledWith(
        "Failed to load listening history:",
        expect.any(Error),
      );
      expect(store.getState()).toMatchObject({ records: [], loaded: true });
      store.addSession(session("during", at(10, 9)));
      await settle();
      expect(storage.main.writes).toEqual([]);
      expect(ids(storage.pending.stored)).toEqual([["during"]]);

      // A later launch that can read the history files them in and empties the pending list.
      storage.main.failReads = false;
      storage.main.stored = [day("2024-01-10", session("kept", at(10, 8)))];
      const next = storeOn(storage).store;
      await next.start();
      await settle();
      expect(ids(storage.main.stored)).toEqual([["kept", "during"]]);
      expect(storage.pending.stored).toEqual([]);
    },
  );

  describe.each([
    ["written whole", memoryListeningStorage],
    ["taking appends", appendingListeningStorage],
  ])("moving the pending history in, the stored history %s", (_, storageOf) => {
    const good = session("good", at(9, 8));
    const bad = { ...session("bad", at(9, 9), 30), audioMode: "radio" } as never;
    const badDate = { date: "last Monday", totalSeconds: 60, sessions: [session("x", at(9, 7))] };
    it.each([
      [
        "a day holding one it cannot read",
        [day("2024-01-09", good, bad)],
        [day("2024-01-09", bad)],
      ],
      ["an element that is no day", [42, day("2024-01-09", good)], [42]],
      ["a day under a date it cannot read", [badDate, day("2024-01-09", good)], [badDate]],
      ["nothing it cannot read", [day("2024-01-09", good)], []],
    ])("keeps what it cannot read in the pending file: %s", async (_, pending, left) => {
      const storage = storageOf([], { pending });
      const { store } = storeOn(storage);
      await store.start();
      await settle();
      expect(ids(storage.main.stored)).toEqual([["good"]]);
      expect(storage.pending.stored).toEqual(left);

      // A later launch finds nothing more to carry and leaves the pending file alone.
      const writes = storage.pending.writes.length;
      await storeOn(storage).store.start();
      await settle();
      expect(ids(storage.main.stored)).toEqual([["good"]]);
      expect(storage.pending.writes).toHaveLength(writes);
    });

    it("keeps what it cannot read of the sessions left at unload", async () => {
      const unloaded = [day("2024-01-09", good, bad), "junk"];
      const storage = storageOf([], { unloaded });
      await storeOn(storage).store.start();
      await settle();
      expect(ids(storage.main.stored)).toEqual([["good"]]);
      expect(storage.closedAtUnload.stored).toEqual([day("2024-01-09", bad), "junk"]);
    });
  });

  it("logs a failed save and writes the whole history with the next change", async () => {
    const storage = memoryListeningStorage();
    const { store, log } = storeOn(storage);
    await store.start();
    storage.main.failWrites = true;
    store.addSession(session("a", at(10, 8)));
    await settle();
    expect(log.error).toHaveBeenCalledWith("Failed to save listening history:", expect.any(Error));
    storage.main.failWrites = false;
    store.addSession(session("b", at(10, 9)));
    await settle();
    expect(ids(storage.main.stored)).toEqual([["a", "b"]]);
  });
});

describe.each([
  ["written whole", memoryListeningStorage],
  ["taking appends", appendingListeningStorage],
])("a session closed as the page goes away, the stored history %s", (_, storageOf) => {
  it.each([
    ["its write did not land", true],
    ["its write landed", false],
  ])("reaches the store once at the next start when %s", async (_, writeFails) => {
    const storage = storageOf([day("2024-01-10", session("a", at(10, 8)))]);
    const first = storeOn(storage).store;
    await first.start();
    storage.main.failWrites = writeFails;
    first.addSessionAtUnload({ ...session("last", at(10, 9)), endReason: "page_close" });
    expect(ids(storage.closedAtUnload.stored)).toEqual([["last"]]);
    await settle();
    storage.main.failWrites = false;

    const next = storeOn(storage).store;
    await next.start();
    await settle();
    expect(ids(storage.main.stored)).toEqual([["a", "last"]]);
    expect(storage.closedAtUnload.stored).toBeNull();

    // Nothing is left to file a second time.
    const third = storeOn(storage).store;
    await third.start();
    await settle();
    expect(ids(storage.main.stored)).toEqual([["a", "last"]]);
  });

  it("is kept for a later start when the history could not be read", async () => {
    const storage = storageOf({ broken: true });
    const first = storeOn(storage).store;
    await first.start();
    first.addSessionAtUnload(session("last", at(10, 9)));
    await settle();
    expect(storage.main.stored).toEqual({ broken: true });

    storage.main.stored = [];
    const next = storeOn(storage).store;
    await next.start();
    await settle();
    expect(ids(storage.main.stored)).toEqual([["last"]]);
  });
});

it("files a session closed as the page goes away before it is gone outside the shell", async () => {
  const storage = { ...memoryListeningStorage([]), closedAtUnload: null };
  const { store } = storeOn(storage);
  await store.start();
  store.addSessionAtUnload(session("last", at(10, 9)));
  expect(ids(storage.main.stored)).toEqual([["last"]]);
});

describe.each([
  ["written whole", memoryListeningStorage],
  ["taking appends", appendingListeningStorage],
])(
  "the copy of a session open when the last launch ended, the stored history %s",
  (_, storageOf) => {
    const open = { ...session("open", at(10, 9)), endReason: "page_close" as const };

    it.each([
      ["not in the stored history", [], [["open"]]],
      ["in it already", [day("2024-01-10", session("open", at(10, 9), 90))], [["open"]]],
    ])("is filed once at the next start when %s", async (_, stored, filed) => {
      const storage = storageOf(stored, { open });
      const { store } = storeOn(storage);
      await store.start();
      await settle();
      expect(ids(storage.main.stored)).toEqual(filed);
      expect(storage.openSession.stored).toBeNull();
    });

    it("gives way to this launch's own open session", async () => {
      const storage = storageOf([], { open });
      storage.main.hold();
      const { store } = storeOn(storage);
      const loading = store.start();
      const mine = session("mine", at(10, 14));
      store.keepOpenSession(mine);
      storage.main.release();
      await loading;
      await settle();
      expect(ids(storage.main.stored)).toEqual([["open"]]);
      expect(storage.openSession.stored).toEqual(mine);
    });
  },
);

describe("a stored history that takes appends", () => {
  const dates = (appended: unknown[]) => appended.map((r) => (r as { date: string }).date);

  it("files sessions as a whole write would, sending only the days they touched", async () => {
    const storage = appendingListeningStorage([day("2024-01-09", session("a", at(9, 8)))]);
    const { store, log } = storeOn(storage);
    await store.start();
    store.addSession(session("b", at(10, 9), 30));
    await settle();
    store.addSession(session("c", at(9, 22), 40));
    store.addSession(session("b", at(10, 9), 30));
    await settle();
    expect(storage.main.stored).toEqual([
      day("2024-01-09", session("a", at(9, 8)), session("c", at(9, 22), 40)),
      day("2024-01-10", session("b", at(10, 9), 30)),
    ]);
    expect(dates(storage.main.appended)).toEqual(["2024-01-10", "2024-01-09"]);
    expect(storage.main.writes).toEqual([]);
    expect(log.error).not.toHaveBeenCalled();
  });

  it("sends a day changed while its append is out once more, as it is last", async () => {
    const storage = appendingListeningStorage([]);
    const { store } = storeOn(storage);
    await store.start();
    for (const id of ["a", "b", "c"]) store.addSession(session(id, at(10, 8)));
    await settle();
    expect(ids(storage.main.appended)).toEqual([["a"], ["a", "b", "c"]]);
    expect(ids(storage.main.stored)).toEqual([["a", "b", "c"]]);
  });

  it("writes the whole history after an append fails, and appends again once that is in", async () => {
    const storage = appendingListeningStorage([day("2024-01-09", session("a", at(9, 8)))]);
    const { store, log } = storeOn(storage);
    await store.start();
    storage.main.failAppends = true;
    store.addSession(session("b", at(10, 8)));
    await settle();
    expect(log.error).toHaveBeenCalledWith("Failed to save listening history:", expect.any(Error));
    expect(ids(storage.main.writes.at(-1))).toEqual([["a"], ["b"]]);

    // A whole write that fails too leaves the next change to write it whole again.
    storage.main.failWrites = true;
    store.addSession(session("c", at(10, 9)));
    await settle();
    storage.main.failAppends = false;
    storage.main.failWrites = false;
    store.addSession(session("d", at(9, 9)));
    await settle();
    expect(storage.main.writes).toHaveLength(2);
    expect(storage.main.appended).toEqual([]);
    store.addSession(session("e", at(10, 10)));
    await settle();
    expect(dates(storage.main.appended)).toEqual(["2024-01-10"]);
    expect(ids(storage.main.stored)).toEqual([
      ["a", "d"],
      ["b", "c", "e"],
    ]);
  });

  it("writes the whole history when its date names an element that is no day first", async () => {
    const odd = { date: "2024-01-10", sessions: "none" };
    const storage = appendingListeningStorage([odd]);
    const { store } = storeOn(storage);
    await store.start();
    store.addSession(session("a", at(10, 8)));
    await settle();
    expect(storage.main.appended).toEqual([]);
    expect(storage.main.stored).toEqual([odd, day("2024-01-10", session("a", at(10, 8)))]);
  });

  it("sends the days of the sessions closed during the read once it has ended", async () => {
    const storage = appendingListeningStorage([day("2024-01-09", session("old", at(9, 8)))]);
    storage.main.hold();
    const { store } = storeOn(storage);
    const loading = store.start();
    store.addSession(session("early", at(10, 9)));
    await settle();
    expect(storage.main.appended).toEqual([]);
    storage.main.release();
    await loading;
    await settle();
    expect(dates(storage.main.appended)).toEqual(["2024-01-10"]);
    expect(ids(storage.main.stored)).toEqual([["old"], ["early"]]);
  });
});
