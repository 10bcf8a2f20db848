import { expect, test, type Page } from "@playwright/test";

interface StandInShell {
  calls: Array<{ cmd: string; args?: unknown }>;
  dispatch(event: string, payload: unknown): number;
  size: { width: number; height: number };
}

declare global {
  interface Window {
    __standInShell?: StandInShell;
  }
}

/**
 * A stand-in for the shell's bridge on the main window: window operations act on a size it
 * keeps, events can be dispatched to the page's listeners, and every call is recorded.
 * `late` installs it only after the page has loaded, as if a script had added it.
 */
async function installShell(page: Page, { late = false } = {}) {
  await page.addInitScript((late) => {
    const listeners = new Map<string, Set<(event: { event: string; payload: unknown }) => void>>();
    const shell: StandInShell = {
      calls: [],
      size: { width: 744, height: 100 },
      dispatch(event, payload) {
        const handlers = [...(listeners.get(event) ?? [])];
        handlers.forEach((handler) => handler({ event, payload }));
        return handlers.length;
      },
    };
    const install = () => {
      window.__standInShell = shell;
      window.__DESKVIEW__ = {
        label: "main",
        invoke: async (cmd, args) => {
          shell.calls.push({ cmd, args });
          if (cmd === "window|inner_size" || cmd === "window|outer_size") return { ...shell.size };
          if (cmd === "window|scale_factor") return 1;
          if (cmd === "window|set_size") {
            shell.size = { width: Number(args?.width), height: Number(args?.height) };
          }
          return null;
        },
        listen: async (event, handler) => {
          shell.calls.push({ cmd: `listen ${event}` });
          const set = listeners.get(event) ?? new Set();
          set.add(handler);
          listeners.set(event, set);
          return async () => void set.delete(handler);
        },
        emit: async (event, payload) => {
          shell.calls.push({ cmd: `emit ${event}`, args: payload });
        },
      };
    };
    if (late) window.addEventListener("load", install);
    else install();
  }, late);
}

const shell = (page: Page) => page.evaluate(() => window.__standInShell!);
const offer = (page: Page, version: string) =>
  page.evaluate((v) => window.__standInShell!.dispatch("update-available", v), version);
const notice = (page: Page) => page.getByTestId("update-notice");

test.describe("update notice", () => {
  test("never appears in a plain browser, even when a bridge shows up later", async ({ page }) => {
    await installShell(page, { late: true });
    await page.goto("/");
    await expect(page.getByTestId("floating-bar")).toBeVisible();
    expect(await offer(page, "2.0.0")).toBe(0);
    await page.waitForTimeout(300);
    await expect(notice(page)).toHaveCount(0);
    expect((await shell(page)).calls).toEqual([]);
  });

  test("shows the pill above the bar inside the shell and starts the install", async ({ page }) => {
    await installShell(page);
    await page.setViewportSize({ width: 744, height: 100 });
    await page.goto("/");
    await expect(page.getByTestId("floating-bar")).toBeVisible();
    await expect.poll(async () => offer(page, "2.0.0")).toBe(1);

    await expect(notice(page)).toHaveCSS("opacity", "1");
    await expect(notice(page)).toHaveText("v2.0.0Update");
    await expect.poll(async () => (await shell(page)).size).toEqual({ width: 744, height: 128 });
    await page.setViewportSize({ width: 744, height: 128 });

    const pill = notice(page);
    await expect(pill).toHaveCSS("background-color", "rgb(26, 26, 26)");
    await expect(pill).toHaveCSS("border-top-color", "rgba(255, 255, 255, 0.15)");
    await expect(pill).toHaveCSS("border-top-width", "1px");
    await expect(pill).toHaveCSS("font-size", "11px");
    await expect(pill).toHaveCSS("padding", "4px 10px");
    await expect(pill).toHaveCSS("column-gap", "6px");
    const box = (await pill.boundingBox())!;
    expect(box.y).toBe(4);
    expect(Math.abs(box.x + box.width / 2 - 372)).toBeLessThanOrEqual(1);
    const radius = parseFloat(await pill.evaluate((e) => getComputedStyle(e).borderTopLeftRadius));
    expect(radius).toBeGreaterThanOrEqual(box.height / 2);
    // The bar below keeps clear of the pill.
    const bar = (await page.getByTestId("floating-bar").boundingBox())!;
    expect(bar.y).toBeGreaterThan(box.y + box.height);

    await expect(pill.getByText("v2.0.0")).toHaveCSS("color", "rgba(255, 255, 255, 0.6)");
    const dot = pill.locator("span").first();
    await expect(dot).toHaveCSS("background-color", "rgb(5, 223, 114)");
    await expect(dot).toHaveCSS("width", "6px");
    const close = pill.getByRole("button", { name: "Close" });
    await expect(close).toHaveCSS("color", "rgba(255, 255, 255, 0.25)");
    await expect(close.locator("svg")).toHaveAttribute("width", "10");

    const update = pill.getByRole("button", { name: "Update" });
    await expect(update).toHaveCSS("color", "rgba(255, 255, 255, 0.7)");
    await expect(update).toHaveCSS("padding", "2px 6px");
    await update.hover();
    await expect(update).toHaveCSS("background-color", "rgba(255, 255, 255, 0.2)");
    await expect(update).toHaveCSS("color", "rgba(255, 255, 255, 0.9)");
    await update.click();
    await expect(notice(page)).toHaveCount(0);

    const { calls, size } = await shell(page);
    // The shortcut registrar of the main page reports its passes; that is not the notice's.
    const emits = calls.filter(
      ({ cmd }) => cmd.startsWith("emit ") && cmd !== "emit shortcuts-registration-result",
    );
    expect(emits).toEqual([{ cmd: "emit trigger-update-install", args: null }]);
    expect(size).toEqual({ width: 744, height: 100 });
    expect(await page.evaluate(() => localStorage.getItem("update-toast-dismissed"))).toBeNull();
  });

  test("the close button keeps the same version away for the rest of the UTC day", async ({
    page,
  }) => {
    await installShell(page);
    await page.clock.install({ time: new Date("2025-03-14T22:00:00Z") });
    await page.goto("/");
    await expect.poll(async () => offer(page, "2.0.0")).toBe(1);
    await page.clock.runFor(100);
    await notice(page).getByRole("button", { name: "Close" }).click();
    await page.clock.runFor(300);
    await expect(notice(page)).toHaveCount(0);
    expect(
      JSON.parse((await page.evaluate(() => localStorage.getItem("update-toast-dismissed")))!),
    ).toEqual({ date: "2025-03-14", ver: "2.0.0" });

    await page.reload();
    await expect.poll(async () => offer(page, "2.0.0")).toBe(1);
    await page.clock.runFor(500);
    await expect(notice(page)).toHaveCount(0);
    expect(await offer(page, "2.0.1")).toBe(1);
    await page.clock.runFor(100);
    await expect(notice(page)).toHaveText("v2.0.1Update");
  });
});
