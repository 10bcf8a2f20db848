import { expect, test, type Page } from "@playwright/test";

const LONG_NAME = "Garden birds at dawn, recorded by the pond in May";

/**
 * The main window inside a stand-in shell that has two own sounds; an import it is asked for
 * reports its progress when the page sends `window.__progress()` and answers when it sends
 * `window.__finish()`.
 */
async function openWithOwnSounds(page: Page) {
  await page.addInitScript((longName) => {
    const sounds = [
      {
        id: "custom-0123456789ab",
        name: "Rain on tin",
        gainDb: -3,
        durationSeconds: 612,
        addedAt: "",
      },
      { id: "custom-abcdef012345", name: longName, gainDb: 1, durationSeconds: 45, addedAt: "" },
    ];
    const listeners = new Map<string, ((event: { event: string; payload: unknown }) => void)[]>();
    const send = (event: string, payload: unknown) =>
      (listeners.get(event) ?? []).forEach((handler) => handler({ event, payload }));
    let finish: (report: unknown) => void = () => undefined;
    Object.assign(window, {
      __progress: (fraction: number) =>
        send("sounds-import-progress", {
          path: "/home/me/creek.flac",
          index: 1,
          total: 1,
          fraction,
        }),
      __finish: () =>
        finish({
          added: [],
          already: [sounds[0]],
          skipped: 2,
          failed: [{ path: "/home/me/big.wav", reason: "too_big", message: "" }],
        }),
    });
    window.__DESKVIEW__ = {
      label: "main",
      invoke: async (cmd) => {
        if (cmd === "sounds|list") return { sounds, removed: {} };
        if (cmd === "sounds|choose") return new Promise((resolve) => (finish = resolve));
        if (cmd === "mixer|close") return { state: "closed" };
        return null;
      },
      listen: async (event, handler) => {
        listeners.set(event, [...(listeners.get(event) ?? []), handler]);
        return async () => undefined;
      },
      emit: async () => undefined,
    };
  }, LONG_NAME);
  await page.goto("/");
  const sounds = page.getByRole("button", { name: "Sounds", exact: true });
  // The shortcut is heard once the window has drawn and set up its keys.
  await expect(async () => {
    await page.keyboard.press("Control+Comma");
    await expect(sounds).toBeVisible({ timeout: 1000 });
  }).toPass();
  await sounds.click();
  return page.getByRole("region", { name: "Sound Mixer" });
}

test.describe("own sounds inside the shell", () => {
  test("follow the built-in sounds in the mixer, a long name cut to one line", async ({ page }) => {
    const mixer = await openWithOwnSounds(page);
    const tiles = mixer.locator(".grid > div");
    await expect(tiles).toHaveCount(20);
    await expect(tiles.nth(18)).toHaveText("Rain on tin");
    const labels = await tiles.evaluateAll((divs) =>
      divs.map((div) => {
        const label = div.querySelector("span")!;
        return { height: label.clientHeight, cut: label.scrollWidth > label.clientWidth };
      }),
    );
    expect(labels[19]).toEqual({ height: labels[0]!.height, cut: true });
    expect(labels[18]!.cut).toBe(false);
  });

  test("show an import's progress, then its report, while the names stay editable", async ({
    page,
  }) => {
    const mixer = await openWithOwnSounds(page);
    const section = mixer.getByRole("region", { name: "Your own sounds" });
    await section.getByRole("button", { name: "Add a folder…" }).click();
    await page.evaluate(() =>
      (window as unknown as { __progress(f: number): void }).__progress(0.5),
    );
    await expect(section.getByRole("status")).toHaveText("Adding creek.flac (1 of 1)");
    await expect(section.getByRole("progressbar")).toHaveAttribute("aria-valuenow", "50");

    const name = section.getByRole("textbox", { name: "Name of Rain on tin" });
    await name.fill("Tin roof");
    await expect(name).toHaveValue("Tin roof");

    await page.evaluate(() => (window as unknown as { __progress(f: number): void }).__progress(1));
    await expect(section.getByRole("status")).toHaveCount(0);
    await page.evaluate(() => (window as unknown as { __finish(): void }).__finish());
    await expect(section.getByText("Rain on tin is already in your sounds")).toBeVisible();
    await expect(section.getByText("2 files skipped (not audio)")).toBeVisible();
    await expect(section.getByText("big.wav: too big (over 200 MB)")).toBeVisible();
  });
});
