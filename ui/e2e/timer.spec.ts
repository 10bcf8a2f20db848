import { expect, test, type Locator, type Page } from "@playwright/test";

// The window size the Preferences view gets in the shell.
test.use({ viewport: { width: 860, height: 640 }, locale: "en-US", timezoneId: "Asia/Seoul" });

const bar = (page: Page) => page.getByTestId("floating-bar");
// The bar is inert while the Preferences view is open, so it is found by CSS, not by role.
const barTime = (page: Page) => bar(page).locator("[role=timer]");
const barCaption = (page: Page) => barTime(page).locator("xpath=preceding-sibling::*[1]");
const timerView = (page: Page) => page.getByRole("region", { name: "Timer Settings" });
const viewButton = (page: Page, name: string | RegExp) =>
  timerView(page).getByRole("button", { name, exact: typeof name === "string" });

async function openTimerSettings(page: Page) {
  await page.goto("/");
  await bar(page).getByRole("button", { name: "Timer Settings" }).click();
  await expect(timerView(page)).toBeVisible();
  await viewButton(page, "Timer").click();
}

/** Types into a minutes field the way a user does, then leaves it. */
async function typeMinutes(field: Locator, typed: string, keys: readonly string[]) {
  await field.click();
  await field.press("Control+a");
  if (typed === "") await field.press("Backspace");
  else await field.pressSequentially(typed);
  for (const key of keys) await field.press(key);
  await field.press("Tab");
}

/** Boxes that stick out of `container` to the right, by their text. */
const overflowing = (container: Locator, selector: string) =>
  container.evaluate((root, css) => {
    const right = root.getBoundingClientRect().right;
    return [...root.querySelectorAll(css)]
      .filter((element) => element.getBoundingClientRect().right > right + 0.5)
      .map((element) => element.textContent);
  }, selector);

test.describe("Timer settings in a plain browser", () => {
  test("focus and break lengths keep to their ranges as typed and stepped", async ({ page }) => {
    await openTimerSettings(page);
    const summary = timerView(page).getByTestId("auto-repeat-summary");
    await expect(summary).toHaveText("25m → 5m");

    const cases: { name: "Focus" | "Break"; typed: string; keys?: string[]; kept: string }[] = [
      { name: "Focus", typed: "200", kept: "90" },
      { name: "Focus", typed: "3", kept: "5" },
      { name: "Focus", typed: "", kept: "5" },
      // The field's own arrow keys stop at its bounds too.
      { name: "Focus", typed: "89", keys: ["ArrowUp", "ArrowUp"], kept: "90" },
      { name: "Focus", typed: "6", keys: ["ArrowDown", "ArrowDown"], kept: "5" },
      { name: "Break", typed: "45", kept: "30" },
      { name: "Break", typed: "0", kept: "1" },
      { name: "Break", typed: "12", kept: "12" },
    ];
    for (const { name, typed, keys = [], kept } of cases) {
      const field = timerView(page).getByRole("spinbutton", { name, exact: true });
      await typeMinutes(field, typed, keys);
      await expect(field, `${name} after "${typed}" ${keys.join(" ")}`).toHaveValue(kept);
    }
    await expect(summary).toHaveText("5m → 12m");
    await expect(barTime(page)).toHaveText("05:00");
  });

  test("a focus preset sets the length, and Start closes the view and counts", async ({ page }) => {
    await openTimerSettings(page);
    const focus = timerView(page).getByRole("spinbutton", { name: "Focus", exact: true });
    await viewButton(page, /Focus Session/).click();
    await expect(focus).toHaveValue("45");
    await expect(viewButton(page, /Focus Session/)).toHaveAttribute("aria-pressed", "true");
    // The presets and the fields fit the window's width.
    expect(await overflowing(timerView(page), "button, input")).toEqual([]);

    await timerView(page).getByRole("textbox", { name: "Task" }).fill("Chapter 3");
    await viewButton(page, "Start").click();
    await expect(timerView(page)).toBeHidden();
    await expect(barCaption(page)).toHaveText("Focus");
    // Counting down in real time: somewhere in the first minute.
    await expect(barTime(page)).toHaveText(/^44:[0-5]\d$/);
    await expect(bar(page).getByRole("button", { name: "Pause", exact: true })).toBeVisible();
  });

  test("without auto-repeat the presets sit in one row and Apply starts a custom length", async ({
    page,
  }) => {
    await openTimerSettings(page);
    await timerView(page).getByRole("switch", { name: "Auto Repeat" }).click();
    const presets = timerView(page).getByRole("button", { name: / min$/ });
    await expect(presets).toHaveCount(5);
    const tops = await presets.evaluateAll((buttons) =>
      buttons.map((button) => Math.round(button.getBoundingClientRect().top)),
    );
    expect(new Set(tops).size, `preset tops ${tops.join(", ")}`).toBe(1);
    expect(await overflowing(timerView(page), "button, input")).toEqual([]);

    const custom = timerView(page).getByRole("spinbutton", { name: "Custom" });
    await expect(custom).toHaveValue("25");
    await typeMinutes(custom, "200", []);
    await expect(custom).toHaveValue("180");
    await typeMinutes(custom, "2", []);
    await expect(custom).toHaveValue("2");
    await viewButton(page, "Apply").click();

    await expect(timerView(page)).toBeHidden();
    await expect(barCaption(page)).toHaveText("Timer");
    await expect(barTime(page)).toHaveText(/^01:[0-5]\d$/);
  });
});

// Wednesday 10 January 2024, 15:00 in Seoul (UTC+9, no daylight saving time).
const SEOUL_HOURS = 9;
const seoul = (day: number, hour: number, minute = 0) =>
  Date.UTC(2024, 0, day, hour - SEOUL_HOURS, minute);
const NOW = seoul(10, 15);

interface SeededSession {
  mode: "timer" | "stopwatch";
  targetSeconds: number;
  actualSeconds: number;
  completed: boolean;
  startedAt: number;
  endedAt: number;
  activeSounds: string[];
  taskDescription?: string;
  id: string;
}

function seeded(id: string, startedAt: number, fields: Partial<SeededSession> = {}): SeededSession {
  const actualSeconds = fields.actualSeconds ?? 1500;
  return {
    mode: "timer",
    targetSeconds: 1500,
    actualSeconds,
    completed: true,
    startedAt,
    endedAt: startedAt + actualSeconds * 1000,
    activeSounds: [],
    id,
    ...fields,
  };
}

const LONG_TASK =
  "Plan the week and answer the backlog of mail that piled up since Monday, then sort the notes " +
  "from every meeting into the project folders before the review on Friday afternoon, and " +
  "after that write the summary for the team, book the rooms for the workshop next month and " +
  "go through the open questions from the last release one by one";

// Newest first, as the app keeps them. Two of today's start before 09:00 in Seoul, which is
// still yesterday in UTC; the Saturday is last week.
const WEEK: SeededSession[] = [
  seeded("a1", seoul(10, 9, 5), { activeSounds: ["rain", "fire"], taskDescription: "Report" }),
  seeded("a2", seoul(10, 0, 30), {
    mode: "stopwatch",
    targetSeconds: 0,
    actualSeconds: 1800,
    completed: false,
    taskDescription: LONG_TASK,
  }),
  seeded("b1", seoul(9, 23, 50), { targetSeconds: 1800, actualSeconds: 1800 }),
  seeded("c1", seoul(8, 9, 0), { actualSeconds: 1440, completed: false }),
  seeded("c2", seoul(8, 9, 30), { actualSeconds: 1440, completed: false }),
  seeded("d1", seoul(7, 14, 0), { targetSeconds: 3600, actualSeconds: 3600 }),
  seeded("e1", seoul(6, 22, 0), { activeSounds: ["waves"] }),
];

async function seedAndOpenHistory(page: Page, sessions: readonly SeededSession[]) {
  await page.clock.install({ time: NOW });
  await page.goto("/");
  await page.evaluate(
    (list) => localStorage.setItem("murmel_timer_sessions", JSON.stringify(list)),
    sessions,
  );
  await page.reload();
  await openHistory(page);
}

const historyView = (page: Page) => page.getByRole("region", { name: "Focus History" });

async function openHistory(page: Page) {
  await expect(bar(page)).toBeVisible();
  await page.keyboard.press("Control+Comma");
  await page.getByRole("button", { name: "Focus history" }).click();
  await expect(historyView(page).getByRole("tab", { name: "Timer" })).toHaveAttribute(
    "aria-selected",
    "true",
  );
}

const cellTitle = (page: Page, day: string, hour: number) =>
  historyView(page)
    .getByRole("row", { name: new RegExp(`^${day}\\b`) })
    .getByRole("cell")
    .nth(hour)
    .getAttribute("title");

/** Each day group's heading and its cards' title, length and start, as they read. */
const dayGroups = (page: Page) =>
  historyView(page)
    .locator("section:has(> h3)")
    .evaluateAll((sections) =>
      sections.map((section) => ({
        heading: section.querySelector("h3")!.textContent,
        cards: [...section.querySelectorAll("li")].map((card) =>
          [...card.querySelectorAll("span")]
            .map((span) => span.textContent)
            .filter((text) => text !== ""),
        ),
      })),
    );

test.describe("Focus history's Timer tab in a plain browser", () => {
  test("shows a stored week by the local days and hours", async ({ page }) => {
    await seedAndOpenHistory(page, WEEK);
    const view = historyView(page);
    await expect(view.getByRole("group", { name: "Today" })).toHaveText("Today55m 0s");
    await expect(view.getByRole("group", { name: "Total Focus Sessions" })).toHaveText(
      "Total Focus Sessions3h 38m 0s",
    );

    const cells: [string, number, string][] = [
      ["Wed", 0, "Wed 0:00 - 1 sessions (0.5h)"],
      ["Wed", 9, "Wed 9:00 - 1 sessions (0.4h)"],
      ["Tue", 23, "Tue 23:00 - 1 sessions (0.5h)"],
      ["Mon", 9, "Mon 9:00 - 2 sessions (0.8h)"],
      ["Sun", 14, "Sun 14:00 - 1 sessions (1.0h)"],
      // Last Saturday's session is not this week's.
      ["Sat", 22, "Sat 22:00 - 0 sessions"],
      ["All", 9, "Total 9:00 - 3 sessions (1.2h)"],
    ];
    for (const [day, hour, title] of cells) {
      expect(await cellTitle(page, day, hour), `${day} ${hour}:00`).toBe(title);
    }
    // Every hour column keeps a width of its own within the chart.
    const chart = view.getByRole("region", { name: "Active Hours (This Week)" });
    const widths = await chart
      .getByRole("row", { name: /^Mon\b/ })
      .getByRole("cell")
      .evaluateAll((tds) => tds.slice(0, 24).map((td) => td.getBoundingClientRect().width));
    expect(Math.min(...widths)).toBeGreaterThan(8);
    expect(await overflowing(chart, "td, th")).toEqual([]);

    expect(await dayGroups(page)).toEqual([
      {
        heading: "Today(2)",
        cards: [
          ["Focus (25:00)", "25:00", "09:05 AM"],
          ["Stopwatch", "30:00", "12:30 AM"],
        ],
      },
      { heading: "Yesterday(1)", cards: [["Focus (30:00)", "30:00", "11:50 PM"]] },
      {
        heading: "Mon, Jan 8(2)",
        cards: [
          ["Focus (25:00)", "24:00", "09:00 AM"],
          ["Focus (25:00)", "24:00", "09:30 AM"],
        ],
      },
      { heading: "Sun, Jan 7(1)", cards: [["Focus (60:00)", "60:00", "02:00 PM"]] },
    ]);
    const today = view.getByRole("region", { name: "Today" });
    // A long task stays inside its card, cut after two lines.
    const longTask = today.getByText(LONG_TASK);
    const [task, card] = await Promise.all([
      longTask.boundingBox(),
      today.getByRole("listitem").nth(1).boundingBox(),
    ]);
    expect(task!.x + task!.width).toBeLessThanOrEqual(card!.x + card!.width);
    expect(
      await longTask.evaluate((p) => p.scrollHeight > p.clientHeight + 1),
      "the task is cut",
    ).toBe(true);
  });

  test("pages to last week and back, the tiles, chart and days following", async ({ page }) => {
    await seedAndOpenHistory(page, WEEK);
    const view = historyView(page);
    const previous = view.getByRole("button", { name: "Previous week" });
    const next = view.getByRole("button", { name: "Next week" });
    const thisWeek = view.getByRole("button", { name: "This Week" });
    await expect(view.getByRole("group", { name: "This Week" })).toHaveText("This Week3h 13m 0s");
    await expect(next).toBeDisabled();
    await expect(thisWeek).toBeDisabled();

    await previous.click();
    const lastWeek = "Dec 31, 2023\u2009–\u2009Jan 6, 2024";
    await expect(view.getByRole("region", { name: `Active Hours (${lastWeek})` })).toBeVisible();
    await expect(view.getByRole("group", { name: lastWeek })).toHaveText(`${lastWeek}25m 0s`);
    await expect(view.getByRole("group", { name: "Today" })).toHaveText("Today55m 0s");
    expect(await cellTitle(page, "Sat", 22)).toBe("Sat 22:00 - 1 sessions (0.4h)");
    expect(await cellTitle(page, "Mon", 9)).toBe("Mon 9:00 - 0 sessions");
    expect(await dayGroups(page)).toEqual([
      { heading: "Sat, Jan 6(1)", cards: [["Focus (25:00)", "25:00", "10:00 PM"]] },
    ]);
    // The oldest session's week is as far back as it goes.
    await expect(previous).toBeDisabled();
    await expect(next).toBeEnabled();
    expect(await overflowing(view.getByRole("region", { name: /^Active Hours/ }), "*")).toEqual([]);

    await thisWeek.click();
    await expect(view.getByRole("group", { name: "This Week" })).toBeVisible();
    expect((await dayGroups(page)).map((group) => group.heading)).toEqual([
      "Today(2)",
      "Yesterday(1)",
      "Mon, Jan 8(2)",
      "Sun, Jan 7(1)",
    ]);
    await expect(next).toBeDisabled();
  });

  test("draws the cards of a long history as the list scrolls", async ({ page }) => {
    // Ten sessions an hour apart on each day of this week so far.
    const sessions = Array.from({ length: 40 }, (_, index) =>
      seeded(`s${index}`, seoul(10 - Math.floor(index / 10), 14 - (index % 10))),
    );
    await seedAndOpenHistory(page, sessions);
    const panel = historyView(page).getByRole("tabpanel");
    const cards = panel.getByRole("listitem");
    await expect(cards.first()).toBeVisible();
    expect(await cards.count()).toBeLessThan(sessions.length);
    await expect
      .poll(async () => {
        await panel.evaluate((element) => (element.scrollTop = element.scrollHeight));
        return cards.count();
      })
      .toBe(sessions.length);
    await expect(historyView(page).getByRole("heading", { level: 3 }).last()).toHaveText(
      "Sun, Jan 7(10)",
    );
  });

  test("a countdown the page completes is kept and shown after a reload", async ({ page }) => {
    await seedAndOpenHistory(page, WEEK.slice(0, 1));
    await page.getByRole("button", { name: "Close settings" }).click();
    await expect(historyView(page)).toBeHidden();
    await bar(page).getByRole("button", { name: "Timer Settings" }).click();
    await viewButton(page, "Timer").click();
    await timerView(page).getByRole("switch", { name: "Auto Repeat" }).click();
    await typeMinutes(timerView(page).getByRole("spinbutton", { name: "Custom" }), "1", []);
    await viewButton(page, "Apply").click();
    await expect(barTime(page)).toHaveText("01:00");

    await page.clock.runFor(61_000);
    await expect(barTime(page)).toHaveText("00:00");
    const stored = () =>
      page.evaluate(() => JSON.parse(localStorage.getItem("murmel_timer_sessions") ?? "[]"));
    await expect.poll(async () => (await stored()).length).toBe(2);
    const [recorded] = (await stored()) as SeededSession[];
    expect(recorded).toMatchObject({
      mode: "timer",
      targetSeconds: 60,
      actualSeconds: 60,
      completed: true,
    });
    expect(recorded!.startedAt).toBeGreaterThanOrEqual(NOW);

    await page.reload();
    await openHistory(page);
    await expect(historyView(page).getByRole("group", { name: "Today" })).toHaveText("Today26m 0s");
    const [today] = await dayGroups(page);
    expect(today!.heading).toBe("Today(2)");
    expect(today!.cards.map((card) => card.slice(0, 2))).toEqual([
      ["Focus (01:00)", "01:00"],
      ["Focus (25:00)", "25:00"],
    ]);
  });
});
