import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import i18n from "../i18n";
import { PreferencesView } from "../settings";
import { memoryListeningStorage } from "../test/memoryListeningStorage";
import type { FocusSession } from "./focus/focusSession";
import { FocusSessionStore, type FocusSessionState } from "./focus/focusSessionStore";
import { FocusHistoryView } from "./FocusHistoryView";
import { ListeningSessionStore } from "./listening/listeningSessionStore";

// Wednesday 10 January 2024, 15:00 local time.
const NOW = new Date(2024, 0, 10, 15, 0).getTime();
const now = () => NOW;
const at = (day: number, hour: number, minute = 0) =>
  new Date(2024, 0, day, hour, minute).getTime();

function session(id: string, startedAt: number, fields: Partial<FocusSession> = {}): FocusSession {
  return {
    mode: "timer",
    targetSeconds: 1500,
    actualSeconds: 1500,
    completed: true,
    startedAt,
    endedAt: startedAt + 1_500_000,
    activeSounds: [],
    id,
    ...fields,
  };
}

async function renderHistory(stored: unknown[]) {
  const store = new FocusSessionStore(
    {
      main: { read: async () => stored, write: async () => undefined },
      pending: { read: async () => null, write: async () => undefined },
    },
    { now },
  );
  await store.start();
  const listening = new ListeningSessionStore(memoryListeningStorage(), { now });
  await listening.start();
  render(<FocusHistoryView store={store} now={now} listening={listening} />);
  return store;
}

const cell = (day: string, hour: number) =>
  within(screen.getByRole("row", { name: new RegExp(`^${day}\\b`) })).getAllByRole("cell")[hour];

beforeEach(async () => {
  await i18n.changeLanguage("en");
});

describe("focus history view", () => {
  it("shows zero tiles, an empty chart and the empty text without sessions", async () => {
    await renderHistory([]);
    const view = screen.getByRole("region", { name: "Focus History" });
    expect(within(view).getByRole("group", { name: "Today" })).toHaveTextContent("0s");
    expect(within(view).getByRole("group", { name: "Total Focus Sessions" })).toHaveTextContent(
      "0s",
    );
    const chart = screen.getByRole("region", { name: "Active Hours (This Week)" });
    expect(chart.querySelectorAll('td[data-level="0"]')).toHaveLength(7 * 24);
    for (const day of ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"]) {
      const row = screen.getByRole("row", { name: new RegExp(`^${day}\\b`) });
      expect(within(row).getAllByRole("cell").at(-1)).toHaveTextContent("-");
    }
    expect(screen.getByText("No focus sessions yet")).toBeInTheDocument();
    for (const name of ["Previous week", "Next week", "This Week"]) {
      expect(screen.getByRole("button", { name })).toBeDisabled();
    }
    expect(within(view).getByRole("group", { name: "Streak" })).toHaveTextContent(
      "0 daysLongest: 0 days",
    );
  });

  it("draws the tiles, the week chart and the day groups of the stored sessions", async () => {
    await renderHistory([
      session("today", at(10, 9, 5), {
        activeSounds: ["rain", "no-such-sound", "fire"],
        taskDescription: "Write the report",
      }),
      session("watch", at(10, 8, 0), {
        mode: "stopwatch",
        targetSeconds: 0,
        actualSeconds: 7200,
        completed: false,
      }),
      session("late", at(8, 23, 50), { actualSeconds: 1800 }), // Monday, ends after midnight
      session("mon-a", at(8, 9, 0), { actualSeconds: 1440 }),
      session("mon-b", at(8, 9, 30), { actualSeconds: 1440 }),
      session("old", at(6, 23, 59), { actualSeconds: 300 }), // Saturday of last week
    ]);

    expect(screen.getByRole("group", { name: "Today" })).toHaveTextContent("2h 25m 0s");
    expect(screen.getByRole("group", { name: "This Week" })).toHaveTextContent("3h 43m 0s");
    expect(screen.getByRole("group", { name: "Total Focus Sessions" })).toHaveTextContent(
      "3h 48m 0s",
    );
    // Today, Monday and last Saturday, with Tuesday between.
    expect(screen.getByRole("group", { name: "Streak" })).toHaveTextContent("1 dayLongest: 1 day");

    expect(cell("Mon", 9)).toHaveTextContent("0.8");
    expect(cell("Mon", 9)).toHaveAttribute("title", "Mon 9:00 - 2 sessions (0.8h)");
    expect(cell("Mon", 9)).toHaveAttribute("data-level", "2");
    expect(cell("Mon", 23)).toHaveAttribute("title", "Mon 23:00 - 1 sessions (0.5h)");
    expect(cell("Tue", 0)).toHaveAttribute("title", "Tue 0:00 - 0 sessions");
    expect(cell("Sat", 23)).toHaveAttribute("data-level", "0");
    const all = screen.getByRole("row", { name: /^All\b/ });
    expect(within(all).getAllByRole("cell")[9]).toHaveAttribute(
      "title",
      "Total 9:00 - 3 sessions (1.2h)",
    );
    expect(
      within(screen.getByRole("row", { name: /^Sat\b/ }))
        .getAllByRole("cell")
        .at(-1),
    ).toHaveTextContent("-");

    const headings = screen.getAllByRole("heading", { level: 3 });
    expect(headings.map((heading) => heading.textContent)).toEqual(["Today(2)", "Mon, Jan 8(3)"]);

    const today = within(screen.getByRole("region", { name: "Today" }));
    const [timerCard, watchCard] = today.getAllByRole("listitem");
    expect(timerCard).toHaveTextContent("Focus (25:00)");
    expect(timerCard).toHaveTextContent("Write the report");
    expect(
      within(timerCard!)
        .getAllByRole("img")
        .map((icon) => icon.getAttribute("aria-label")),
    ).toEqual(["Rain", "Fire"]);
    expect(timerCard!.querySelector('[data-completed="true"]')).not.toBeNull();
    expect(watchCard).toHaveTextContent("Stopwatch");
    expect(watchCard).toHaveTextContent("120:00");
    expect(watchCard!.querySelector('[data-completed="false"]')).not.toBeNull();
  });

  it("says the history is empty only once the stored list has been read", async () => {
    let finishRead: (value: unknown) => void = () => undefined;
    const store = new FocusSessionStore(
      {
        main: {
          read: () => new Promise((resolve) => (finishRead = resolve)),
          write: async () => undefined,
        },
        pending: { read: async () => null, write: async () => undefined },
      },
      { now },
    );
    const loading = store.start();
    render(<FocusHistoryView store={store} now={now} />);
    expect(screen.queryByText("No focus sessions yet")).not.toBeInTheDocument();
    await act(async () => {
      finishRead(null);
      await loading;
    });
    expect(screen.getByText("No focus sessions yet")).toBeInTheDocument();
  });

  it("shows what it can of a list with broken elements", async () => {
    await renderHistory([{ id: "bad", mode: "timer" }, session("fine", at(9, 10)), 42]);
    expect(screen.getByRole("region", { name: "Yesterday" })).toBeInTheDocument();
    expect(screen.getAllByRole("listitem")).toHaveLength(1);
  });

  it("follows new sessions and opens on the Timer tab with the Listening tab beside it", async () => {
    const user = userEvent.setup();
    const store = await renderHistory([]);
    expect(screen.getByRole("tab", { name: "Timer" })).toHaveAttribute("aria-selected", "true");
    act(() => {
      store.addSession(session("x", at(10, 14)));
    });
    expect(screen.getByRole("region", { name: "Today" })).toHaveTextContent("Focus (25:00)");

    await user.click(screen.getByRole("tab", { name: "Listening" }));
    expect(screen.getByRole("tab", { name: "Listening" })).toHaveAttribute("aria-selected", "true");
    expect(screen.getByRole("tabpanel")).toHaveTextContent("No listening history yet");
  });

  it("writes its texts in Korean", async () => {
    await i18n.changeLanguage("ko");
    await renderHistory([
      session("k", at(9, 9), { actualSeconds: 3725 }),
      session("older", new Date(2023, 11, 27, 9).getTime(), { actualSeconds: 60 }),
    ]);
    expect(screen.getByRole("group", { name: "총 세션" })).toHaveTextContent("1시간 3분 5초");
    expect(screen.getByRole("region", { name: "어제" })).toHaveTextContent("집중 (25:00)");
    expect(screen.getByRole("region", { name: "활동 시간 (이번 주)" })).toBeInTheDocument();
    expect(screen.getByRole("group", { name: "이번 주" })).toHaveTextContent("1시간 2분 5초");
    expect(screen.getByRole("group", { name: "연속 집중" })).toHaveTextContent("1일최장 1일");
    await userEvent.setup().click(screen.getByRole("button", { name: "이전 주" }));
    const lastWeek = "2023년 12월 31일~2024년 1월 6일";
    expect(screen.getByRole("group", { name: lastWeek })).toHaveTextContent("0초");
    expect(screen.getByText("이 주에는 기록이 없습니다")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "이번 주" })).toBeEnabled();
    expect(screen.getByRole("button", { name: "다음 주" })).toBeEnabled();
  });
});

describe("week paging", () => {
  const button = (name: string) => screen.getByRole("button", { name });
  const days = () => screen.queryAllByRole("heading", { level: 3 }).map((h) => h.textContent);
  const tile = (name: string) => screen.getByRole("group", { name });
  // The dates as the interface writes a range, with thin spaces around the dash.
  const range = (first: string, last: string) => `${first}\u2009–\u2009${last}`;

  it("pages back to the oldest session's week and forward to this one, tiles and days following", async () => {
    const user = userEvent.setup();
    await renderHistory([
      session("today", at(10, 9), { actualSeconds: 1500 }),
      session("saturday", at(6, 22), { actualSeconds: 600 }),
      session("december", new Date(2023, 11, 20, 8, 0).getTime(), { actualSeconds: 3600 }),
    ]);
    expect(button("Next week")).toBeDisabled();
    expect(button("This Week")).toBeDisabled();
    expect(tile("This Week")).toHaveTextContent("25m 0s");
    expect(days()).toEqual(["Today(1)"]);

    await user.click(button("Previous week"));
    const lastWeek = range("Dec 31, 2023", "Jan 6, 2024");
    expect(screen.getByRole("region", { name: `Active Hours (${lastWeek})` })).toHaveTextContent(
      // As the text reads, every space a plain one.
      "Dec 31, 2023 – Jan 6, 2024",
    );
    expect(tile(lastWeek)).toHaveTextContent("10m 0s");
    // Today and all time stay what they are.
    expect(tile("Today")).toHaveTextContent("25m 0s");
    expect(tile("Total Focus Sessions")).toHaveTextContent("1h 35m 0s");
    expect(cell("Sat", 22)).toHaveAttribute("title", "Sat 22:00 - 1 sessions (0.2h)");
    expect(cell("Wed", 9)).toHaveAttribute("data-level", "0");
    expect(days()).toEqual(["Sat, Jan 6(1)"]);
    expect(button("Next week")).toBeEnabled();
    expect(button("This Week")).toBeEnabled();

    // A week without sessions in a history that has some.
    await user.click(button("Previous week"));
    expect(tile(range("Dec 24", "30, 2023"))).toHaveTextContent("0s");
    expect(days()).toEqual([]);
    expect(screen.getByText("No sessions in this week")).toBeInTheDocument();
    expect(screen.queryByText("No focus sessions yet")).not.toBeInTheDocument();

    await user.click(button("Previous week"));
    expect(days()).toEqual(["Wed, Dec 20(1)"]);
    expect(tile(range("Dec 17", "23, 2023"))).toHaveTextContent("1h 0m 0s");
    expect(button("Previous week")).toBeDisabled();

    await user.click(button("Next week"));
    expect(days()).toEqual([]);
    await user.click(button("This Week"));
    expect(days()).toEqual(["Today(1)"]);
    expect(tile("This Week")).toHaveTextContent("25m 0s");
    expect(button("Next week")).toBeDisabled();
    expect(button("Previous week")).toBeEnabled();
  });

  it("counts the streak of days up to yesterday until today has a session", async () => {
    const store = await renderHistory([
      session("yesterday", at(9, 9)),
      session("monday", at(8, 9)),
      session("abandoned", at(5, 9), { completed: false, actualSeconds: 300 }),
      session("earlier", at(4, 9)),
      session("watch", at(3, 9), { mode: "stopwatch", targetSeconds: 0, completed: false }),
      session("and", at(2, 9)),
    ]);
    expect(tile("Streak")).toHaveTextContent("2 daysLongest: 3 days");
    act(() => {
      store.addSession(session("today", at(10, 14)));
    });
    expect(tile("Streak")).toHaveTextContent("3 daysLongest: 3 days");
  });
});

describe("focus history view with a long list", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("draws the newest day groups first and more as the end of the list comes near", async () => {
    const observers: { callback: IntersectionObserverCallback; root: unknown }[] = [];
    vi.stubGlobal(
      "IntersectionObserver",
      class {
        constructor(callback: IntersectionObserverCallback, options?: IntersectionObserverInit) {
          observers.push({ callback, root: options?.root });
        }
        observe() {}
        disconnect() {}
      },
    );
    const day = 86_400_000;
    // Ten sessions a day from Sunday to today; a page of cards never cuts a day group.
    const stored = Array.from({ length: 40 }, (_, i) =>
      session(`s${i}`, NOW - Math.floor(i / 10) * day - (i % 10) * 60_000),
    );
    await renderHistory(stored);
    expect(screen.getAllByRole("listitem")).toHaveLength(20);
    expect(screen.getByRole("group", { name: "Total Focus Sessions" })).toHaveTextContent(
      "16h 40m 0s",
    );
    expect(observers.at(-1)?.root).toBe(screen.getByRole("tabpanel"));

    const near = [{ isIntersecting: true }] as IntersectionObserverEntry[];
    act(() => observers.at(-1)?.callback(near, {} as IntersectionObserver));
    expect(screen.getAllByRole("listitem")).toHaveLength(30);
    act(() => observers.at(-1)?.callback(near, {} as IntersectionObserver));
    expect(screen.getAllByRole("listitem")).toHaveLength(40);
  });
});

describe("focus history view in the Preferences view", () => {
  afterEach(() => vi.restoreAllMocks());

  it("shows the error notice in the section when drawing fails", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const store = await new FocusSessionStore({
      main: { read: async () => null, write: async () => undefined },
      pending: { read: async () => null, write: async () => undefined },
    });
    vi.spyOn(store, "getState").mockImplementation((): FocusSessionState => {
      throw new Error("broken");
    });
    render(
      <PreferencesView
        section="history"
        content={{ history: <FocusHistoryView store={store} /> }}
        onSelect={() => undefined}
        onClose={() => undefined}
      />,
    );
    expect(screen.getByText("Something went wrong")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Retry" })).toBeInTheDocument();
  });
});
