import { expect, test, type Page } from "@playwright/test";

const bar = (page: Page) => page.getByTestId("floating-bar");
const tile = (page: Page, name: string) => bar(page).getByRole("button", { name, exact: true });

interface StoredSession {
  endReason: string;
  activeSounds: string[];
  events: { type: string }[];
}

// The listening sessions in the page's local storage history, day by day.
const storedSessions = (page: Page) =>
  page.evaluate(() => {
    const text = localStorage.getItem("murmel_playtime_history");
    const records = text === null ? [] : (JSON.parse(text) as { sessions: StoredSession[] }[]);
    return records.flatMap((record) => record.sessions);
  });

const summary = (sessions: StoredSession[]) =>
  sessions.map(
    (s) => `${s.activeSounds.join(",")} ${s.endReason}: ${s.events.map((e) => e.type).join(" ")}`,
  );

test.describe("listening time in a plain browser", () => {
  test("a paused mix and the one playing at a reload are kept and shown", async ({ page }) => {
    await page.goto("/");
    await tile(page, "Rain").click();
    // The session opens once the loop sounds; a copy of it is kept while it is open.
    await expect
      .poll(() => page.evaluate(() => localStorage.getItem("murmel_playtime_open_session")))
      .not.toBeNull();
    const mute = bar(page).getByRole("button", { name: "Mute All" });
    await mute.click();
    await mute.click();
    await expect
      .poll(async () => summary(await storedSessions(page)))
      .toEqual(["rain stop: start pause stop"]);

    await page.reload();
    await expect
      .poll(async () => summary(await storedSessions(page)))
      .toEqual(["rain stop: start pause stop", "rain page_close: start stop"]);

    await expect(tile(page, "Rain")).toBeVisible();
    await page.keyboard.press("Control+Comma");
    await page.getByRole("button", { name: "Focus history" }).click();
    await page.getByRole("tab", { name: "Listening" }).click();
    const today = page.getByRole("region", { name: "Today" });
    await expect(today.getByRole("heading")).toContainText("2 sessions");
    await expect(today.locator(":scope > ul > li")).toHaveCount(2);
  });
});
