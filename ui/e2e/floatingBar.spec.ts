import { expect, test, type Page } from "@playwright/test";

const bar = (page: Page) => page.getByTestId("floating-bar");
const tile = (page: Page, name: string) => bar(page).getByRole("button", { name, exact: true });
// The tiles of the page shown (between the pager's buttons), by their tooltips.
const pageSounds = (page: Page) =>
  bar(page)
    .locator('button[aria-label="Previous sounds"] + div button[aria-pressed]')
    .evaluateAll((buttons) => buttons.map((button) => button.getAttribute("title")));

test.describe("floating bar in a plain browser", () => {
  test("shows the expanded bar, toggles tiles and wraps the pages both ways", async ({ page }) => {
    await page.goto("/");
    await expect(bar(page)).toBeVisible();
    await expect(bar(page).getByRole("button", { name: "Switch to Lofi" })).toHaveText("Nature");
    expect(await pageSounds(page)).toEqual(["Stream", "Fire", "Rain"]);

    await tile(page, "Rain").click();
    await expect(tile(page, "Rain")).toHaveAttribute("aria-pressed", "true");
    await tile(page, "Rain").click();
    await expect(tile(page, "Rain")).toHaveAttribute("aria-pressed", "false");

    await bar(page).getByRole("button", { name: "Previous sounds" }).click();
    expect(await pageSounds(page)).toEqual(["Brown Noise", "Leaves", "Dripping"]);
    await bar(page).getByRole("button", { name: "Next sounds" }).click();
    expect(await pageSounds(page)).toEqual(["Stream", "Fire", "Rain"]);
  });

  test("switches layout once for a double press within 150 ms", async ({ page }) => {
    await page.goto("/");
    const compact = bar(page).getByRole("button", { name: "Compact Mode" });
    await compact.evaluate((button: HTMLElement) => {
      button.click();
      setTimeout(() => button.click(), 60);
    });
    await expect(bar(page).getByRole("button", { name: "Expand" })).toBeVisible();
    await page.waitForTimeout(400);
    await expect(bar(page).getByRole("button", { name: "Expand" })).toBeVisible();
    await expect(bar(page)).toHaveCSS("opacity", "1");

    await bar(page).getByRole("button", { name: "Expand" }).click();
    await expect(compact).toBeVisible();
  });

  test("keeps the mix, its volumes and the mute switch across a reload", async ({ page }) => {
    await page.goto("/");
    await tile(page, "Fire").click();
    await tile(page, "Stream").click();
    await tile(page, "Fire").hover();
    await bar(page).getByRole("slider", { name: "Fire volume" }).fill("0.3");
    await bar(page).getByRole("button", { name: "Mute All" }).click();

    await page.reload();
    await expect(tile(page, "Fire")).toHaveAttribute("aria-pressed", "true");
    await expect(tile(page, "Stream")).toHaveAttribute("aria-pressed", "true");
    await expect(tile(page, "Rain")).toHaveAttribute("aria-pressed", "false");
    await expect(bar(page).getByRole("slider", { name: "Fire volume" })).toHaveValue("0.3");
    await expect(bar(page).getByRole("button", { name: "Mute All" })).toHaveAttribute(
      "aria-pressed",
      "true",
    );
    const stored = await page.evaluate(() =>
      JSON.parse(localStorage.getItem("murmel_app_settings")!),
    );
    expect(stored).toMatchObject({
      activeSounds: ["fire", "stream"],
      isMuted: true,
      language: "en",
    });
  });

  test("saves the mix again after a reload found a corrupt record", async ({ page }) => {
    await page.goto("/");
    await page.evaluate(() => localStorage.setItem("murmel_app_settings", "{broken"));
    await page.reload();
    await tile(page, "Fire").click();
    await expect
      .poll(() => page.evaluate(() => localStorage.getItem("murmel_app_settings")))
      .toContain('"fire"');

    await page.reload();
    await expect(tile(page, "Fire")).toHaveAttribute("aria-pressed", "true");
  });

  test("opens the mixer from the Preferences view and keeps a saved preset", async ({ page }) => {
    await page.goto("/");
    await expect(tile(page, "Rain")).toBeVisible();
    await page.keyboard.press("Control+Comma");
    await page.getByRole("button", { name: "Sounds", exact: true }).click();
    const mixer = page.getByRole("region", { name: "Sound Mixer" });
    await mixer.getByRole("button", { name: "Night", exact: true }).click();
    await mixer.getByRole("button", { name: "Save Preset" }).click();
    await mixer.getByRole("textbox").press("Enter");
    await expect(mixer.getByText("Saved")).toBeVisible();

    await page.reload();
    await expect(tile(page, "Rain")).toBeVisible();
    await page.keyboard.press("Control+Comma");
    await page.getByRole("button", { name: "Sounds", exact: true }).click();
    await expect(mixer.getByRole("button", { name: "preset-1" })).toBeVisible();
    await expect(mixer.getByRole("button", { name: "Night", exact: true })).toHaveAttribute(
      "aria-pressed",
      "true",
    );
  });
});
