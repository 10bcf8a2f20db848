import { expect, test, type Page } from "@playwright/test";
import { installFakeShell, shellCalls } from "./fakeShell";

function collectErrors(page: Page): string[] {
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("console", (message) => {
    if (message.type() === "error") errors.push(message.text());
  });
  return errors;
}

test.describe("served pages", () => {
  for (const path of ["/", "/settings.html", "/dialog.html"]) {
    test(`${path} carries the app's document and a transparent background`, async ({ page }) => {
      await page.goto(path);
      await expect(page).toHaveTitle("Murmel - Focus. Relax. Sleep.");
      await expect(page.locator("html")).toHaveAttribute("lang", "en");
      await expect(page.locator('link[rel="manifest"]')).toHaveAttribute(
        "href",
        "/manifest.webmanifest",
      );
      for (const element of ["html", "body"]) {
        await expect(page.locator(element)).toHaveCSS("background-color", "rgba(0, 0, 0, 0)");
      }
    });
  }

  test("the manifest and icon are served", async ({ request }) => {
    const manifest = await (await request.get("/manifest.webmanifest")).json();
    expect(manifest).toMatchObject({
      short_name: "Murmel",
      display: "standalone",
      background_color: "#1C1C1E",
    });
    expect((await request.get("/icon.svg")).ok()).toBe(true);
  });
});

test.describe("main page in a plain browser", () => {
  test("shows the floating pill and makes no shell call", async ({ page }) => {
    const errors = collectErrors(page);
    // A bridge that appears after start-up catches any call the page should not make.
    await installFakeShell(page, { late: true });
    // The bar asks for the lo-fi playlist at start; the preview server has none to give.
    await page.route("**/lofi/playlist.json", (route) => route.fulfill({ json: [] }));
    await page.goto("/");
    const bar = page.getByTestId("floating-bar");
    await expect(bar).toBeVisible();
    await expect(page.locator("main")).toHaveCount(1);
    await bar.click();
    await page.waitForTimeout(300);
    expect(await shellCalls(page)).toEqual([]);
    expect(errors).toEqual([]);
  });
});

test.describe("settings page", () => {
  test("shows the dark screen", async ({ page }) => {
    await page.goto("/settings.html");
    await expect(page.locator(".settings-screen")).toHaveCSS("background-color", "rgb(28, 28, 30)");
  });

  test("opens the support mail itself outside the shell", async ({ page }) => {
    const errors = collectErrors(page);
    await page.addInitScript(() => {
      const opened: string[] = [];
      Object.assign(window, { __opened: opened });
      window.open = (url?: string | URL) => {
        opened.push(String(url));
        return null;
      };
    });
    await page.goto("/settings.html");
    await expect(page.getByRole("heading", { name: "Settings" })).toBeVisible();
    await page.getByRole("button", { name: /Send Feedback/ }).click();
    const opened = await page.evaluate(
      () => (window as unknown as { __opened: string[] }).__opened,
    );
    expect(opened).toHaveLength(1);
    expect(opened[0]).toMatch(/^mailto:[^?]*\?subject=Murmel%20Feedback$/);
    expect(errors).toEqual([]);
  });
});
