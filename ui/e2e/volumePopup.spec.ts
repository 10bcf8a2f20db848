import { expect, test, type Locator, type Page } from "@playwright/test";

// The main window's size in the expanded layout: the pop-up has to fit in it.
const WINDOW = { width: 744, height: 100 };

const bar = (page: Page) => page.getByTestId("floating-bar");
const slider = (page: Page, sound: string) =>
  bar(page).getByRole("slider", { name: `${sound} volume` });

/** How opaque the slider is drawn, and whether it takes the pointer. */
const sliderShown = (page: Page, sound: string) =>
  slider(page, sound).evaluate((element) => {
    let opacity = 1;
    for (let node: Element | null = element; node; node = node.parentElement) {
      opacity *= Number(getComputedStyle(node).opacity);
    }
    return { opacity, pointer: getComputedStyle(element).pointerEvents !== "none" };
  });

async function box(element: Locator) {
  const found = await element.boundingBox();
  expect(found, "a laid-out element").not.toBeNull();
  return found!;
}

/** Moves the pointer in 1 px steps, the way a slow hand does. */
async function creep(page: Page, from: { x: number; y: number }, to: { x: number; y: number }) {
  const steps = Math.max(1, Math.round(Math.max(Math.abs(to.x - from.x), Math.abs(to.y - from.y))));
  await page.mouse.move(to.x, to.y, { steps });
}

const storedVolume = (page: Page, id: string) =>
  page.evaluate(
    (sound) =>
      (
        JSON.parse(localStorage.getItem("murmel_app_settings") ?? "{}") as {
          volumes?: Record<string, number>;
        }
      ).volumes?.[sound],
    id,
  );

test.describe("volume pop-up of a bar tile", () => {
  test.use({ viewport: WINDOW });

  test("is reached from the tile in 1 px steps, dragged, and wholly in the window", async ({
    page,
  }) => {
    await page.goto("/");
    const tile = bar(page).getByRole("button", { name: "Rain", exact: true });
    await tile.click();
    await expect(tile).toHaveAttribute("aria-pressed", "true");

    const tileBox = await box(tile);
    const start = { x: tileBox.x + tileBox.width / 2, y: tileBox.y + tileBox.height / 2 };
    await page.mouse.move(start.x, start.y);
    await expect.poll(() => sliderShown(page, "Rain")).toEqual({ opacity: 1, pointer: true });

    // The pill around the slider.
    const shown = await box(slider(page, "Rain").locator(".."));
    expect(shown.x).toBeGreaterThanOrEqual(0);
    expect(shown.y).toBeGreaterThanOrEqual(0);
    expect(shown.x + shown.width).toBeLessThanOrEqual(WINDOW.width);
    expect(shown.y + shown.height).toBeLessThanOrEqual(WINDOW.height);

    // Straight down onto the thumb (the volume is 0.5, so it sits in the middle).
    const track = await box(slider(page, "Rain"));
    const thumb = { x: track.x + track.width / 2, y: track.y + track.height / 2 };
    await creep(page, start, thumb);
    expect(await sliderShown(page, "Rain")).toEqual({ opacity: 1, pointer: true });

    await page.mouse.down();
    await creep(page, thumb, { x: track.x + 2, y: thumb.y });
    await page.mouse.up();

    await expect
      .poll(async () => Number(await slider(page, "Rain").inputValue()))
      .toBeLessThan(0.2);
    await expect.poll(() => storedVolume(page, "rain")).toBeLessThan(0.2);
  });
});
