import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it } from "vitest";
import i18n from "../../i18n";
import { listened, listeningDay as day } from "../../test/listeningSessions";
import { memoryListeningStorage } from "../../test/memoryListeningStorage";
import { FocusSessionStore } from "../focus/focusSessionStore";
import { FocusHistoryView } from "../FocusHistoryView";
import { ListeningSessionStore } from "./listeningSessionStore";

// Wednesday 10 January 2024, 15:00 local time; the week began on Sunday the 7th.
const NOW = new Date(2024, 0, 10, 15, 0).getTime();
const now = () => NOW;
const at = (day: number, hour: number, minute = 0) =>
  new Date(2024, 0, day, hour, minute).getTime();

async function openListening(records: unknown[]) {
  const timer = new FocusSessionStore({
    main: { read: async () => null, write: async () => undefined },
    pending: { read: async () => null, write: async () => undefined },
  });
  const listening = new ListeningSessionStore(memoryListeningStorage(records), { now });
  await Promise.all([timer.start(), listening.start()]);
  render(<FocusHistoryView store={timer} listening={listening} now={now} />);
  await userEvent.setup().click(screen.getByRole("tab", { name: "Listening" }));
  return screen.getByRole("tabpanel");
}

const cell = (dayName: string, hour: number) =>
  within(screen.getByRole("row", { name: new RegExp(`^${dayName}\\b`) })).getAllByRole("cell")[
    hour
  ]!;

beforeEach(async () => {
  await i18n.changeLanguage("en");
});

describe("listening tab", () => {
  it("shows zero tiles, an empty chart and the empty text without a history", async () => {
    const tab = await openListening([]);
    expect(within(tab).getByRole("group", { name: "Today" })).toHaveTextContent("0s");
    expect(within(tab).getByRole("group", { name: "Total Focus Sessions" })).toHaveTextContent(
      "0s",
    );
    expect(tab.querySelectorAll('td[data-level="0"]')).toHaveLength(7 * 24);
    expect(within(tab).queryByRole("row", { name: /^All\b/ })).toBeNull();
    expect(tab).toHaveTextContent("No listening history yet");
  });

  it("draws the week by listening time, with tooltips and day totals", async () => {
    await openListening([
      // Tuesday: 30 minutes in one hour fills it; 7 minutes is the lightest level.
      day("2024-01-09", listened("a", at(9, 21), 1800), listened("b", at(9, 8, 10), 420)),
      // Monday: a session from 23:55 to past midnight counts in hour 23.
      day("2024-01-08", listened("c", at(8, 23, 55), 2100)),
      // Saturday of the week before is not this week's.
      day("2024-01-06", listened("d", at(6, 23, 0), 3600)),
    ]);
    expect(cell("Tue", 21)).toHaveAttribute("data-level", "4");
    expect(cell("Tue", 21)).toHaveAttribute("title", "Tue 21:00 - 1 sessions (0.5h)");
    expect(cell("Tue", 21)).toHaveTextContent("");
    expect(cell("Tue", 8)).toHaveAttribute("data-level", "1");
    expect(cell("Tue", 9)).toHaveAttribute("title", "Tue 9:00 - 0 sessions (-)");
    expect(cell("Mon", 23)).toHaveAttribute("data-level", "4");
    expect(cell("Mon", 0)).toHaveAttribute("data-level", "0");
    const totals = ["Sun", "Mon", "Tue", "Sat"].map(
      (name) => screen.getByRole("row", { name: new RegExp(`^${name}\\b`) }).lastChild?.textContent,
    );
    expect(totals).toEqual(["-", "0.6h", "0.6h", "-"]);
  });

  it("lists days newest first with their sessions newest first", async () => {
    const tab = await openListening([
      day(
        "2024-01-10",
        listened("early", at(10, 9), 3000, { activeSounds: ["rain", "gone", "fire"] }),
        listened("late", at(10, 13), 600, {
          audioMode: "lofi",
          activeSounds: [],
          lofiTrack: "Night Drive",
          endReason: "page_close",
          events: [
            { type: "start", timestamp: at(10, 13) },
            { type: "pause", timestamp: at(10, 13, 5) },
            { type: "resume", timestamp: at(10, 13, 6) },
            { type: "pause", timestamp: at(10, 13, 9) },
          ],
        }),
      ),
      day("2024-01-03", listened("old", at(3, 20), 5, { audioMode: "lofi", activeSounds: [] })),
      day("2024-01-09", listened("paused", at(9, 7), 65, { endReason: "pause" })),
    ]);
    expect(within(tab).getByRole("group", { name: "Today" })).toHaveTextContent("1h 0m 0s");
    expect(within(tab).getByRole("group", { name: "Total Focus Sessions" })).toHaveTextContent(
      "1h 1m 10s",
    );
    const headers = within(tab)
      .getAllByRole("heading", { level: 3 })
      .map((h) => h.textContent);
    expect(headers).toEqual(["Today2 sessions • 1h 0m 0s", "Yesterday1 sessions • 1m 5s"]);

    const today = within(tab).getByRole("region", { name: "Today" });
    const [late, early] = today.querySelectorAll<HTMLElement>(":scope > ul > li");
    expect(late).toHaveTextContent("Night Drive");
    expect(late).toHaveTextContent("10:00");
    expect(late).toHaveTextContent("01:00 PM → 01:10 PM");
    expect(late!.querySelector("[data-end-reason]")).toHaveAttribute(
      "data-end-reason",
      "page_close",
    );
    expect(late!.querySelector("[data-pauses]")).toHaveTextContent("2");
    expect(late!.querySelector("[data-mode]")).toHaveAttribute("data-mode", "lofi");

    expect(early).toHaveTextContent("Nature");
    expect(early).toHaveTextContent("50:00");
    expect(within(early!).getByRole("list", { name: "sounds" })).toHaveTextContent("RainFire");
    expect(early!.querySelector("[data-end-reason]")).toHaveAttribute("data-end-reason", "stop");
    expect(early!.querySelector("[data-pauses]")).toBeNull();

    const paused = within(tab).getByRole("region", { name: "Yesterday" });
    expect(paused.querySelector("[data-end-reason]")).toHaveAttribute("data-end-reason", "pause");
  });

  it("pages to the week before, its tile, chart and days following", async () => {
    const tab = await openListening([
      day("2024-01-10", listened("today", at(10, 9), 3000)),
      day("2024-01-03", listened("old", at(3, 20), 600, { audioMode: "lofi", activeSounds: [] })),
    ]);
    const user = userEvent.setup();
    expect(within(tab).getByRole("group", { name: "This Week" })).toHaveTextContent("50m 0s");
    expect(within(tab).getByRole("button", { name: "Next week" })).toBeDisabled();

    await user.click(within(tab).getByRole("button", { name: "Previous week" }));
    const lastWeek = "Dec 31, 2023\u2009–\u2009Jan 6, 2024";
    expect(within(tab).getByRole("group", { name: lastWeek })).toHaveTextContent("10m 0s");
    expect(within(tab).getByRole("group", { name: "Today" })).toHaveTextContent("50m 0s");
    expect(cell("Wed", 20)).toHaveAttribute("title", "Wed 20:00 - 1 sessions (0.2h)");
    expect(cell("Wed", 9)).toHaveAttribute("data-level", "0");
    const headers = within(tab).getAllByRole("heading", { level: 3 });
    expect(headers.map((h) => h.textContent)).toEqual(["Wed, Jan 31 sessions • 10m 0s"]);
    expect(within(tab).getByRole("region", { name: "Wed, Jan 3" })).toHaveTextContent("Lofi");
    // The oldest day's week is as far back as it goes.
    expect(within(tab).getByRole("button", { name: "Previous week" })).toBeDisabled();

    await user.click(within(tab).getByRole("button", { name: "This Week" }));
    expect(within(tab).getByRole("region", { name: "Today" })).toBeInTheDocument();
    expect(within(tab).queryByRole("region", { name: "Wed, Jan 3" })).toBeNull();
  });
});
