import { expect, test, type Page } from "@playwright/test";
import { openHarness } from "./harness/serveHarness";

// The fixture loop is a 440 Hz sine with an RMS of 0.25 at full gain, 0.125 at 0.5.
const SILENT = 0.002;

const state = (page: Page) => page.evaluate(() => window.harness.engine!.getState());
const playing = (page: Page) => page.evaluate(() => window.harness.engine!.playingSounds());
const level = (page: Page) => page.evaluate(() => window.harness.level());
const sourcesCreated = (page: Page) => page.evaluate(() => window.harness.sourcesCreated);
const log = (page: Page) => page.evaluate(() => window.harness.log);

async function toggle(page: Page, ...ids: string[]) {
  await page.evaluate((ids) => ids.forEach((id) => window.harness.engine!.toggleSound(id)), ids);
}

/** Runs `action` in the page, then reads the level once the output has rendered `seconds` more. */
function levelAfter(page: Page, seconds: number, action: "toggleMute" | "toggleRain") {
  return page.evaluate(
    async ({ seconds, action }) => {
      const { engine, context } = window.harness;
      if (action === "toggleMute") engine!.toggleMute();
      else engine!.toggleSound("rain");
      const start = context!.currentTime;
      while (context!.currentTime < start + seconds) {
        await new Promise((resolve) => setTimeout(resolve, 5));
      }
      return window.harness.level();
    },
    { seconds, action },
  );
}

async function expectPlaying(page: Page, ids: string[]) {
  await expect.poll(() => playing(page)).toEqual(ids);
}

test.describe("sound engine in the browser", () => {
  test("a silent output is suspended, and the next sound wakes it and is heard", async ({
    page,
  }) => {
    await openHarness(page);
    const outputState = () => page.evaluate(() => window.harness.context!.state);
    await toggle(page, "rain");
    await expect.poll(() => level(page)).toBeGreaterThan(0.05);

    for (const change of ["toggleRain", "toggleMute"] as const) {
      // Silent by switching the sound off, then by muting it: the output goes to sleep.
      await page.evaluate((change) => {
        const engine = window.harness.engine!;
        if (change === "toggleMute") engine.toggleMute();
        else engine.toggleSound("rain");
      }, change);
      await expect.poll(outputState, { timeout: 20_000 }).toBe("suspended");
      expect((await state(page)).isPlaying).toBe(false);

      // The same change again wakes it, and the loop is heard from the real output.
      expect(await levelAfter(page, 0.3, change)).toBeGreaterThan(0.05);
      expect(await outputState()).toBe("running");
      expect((await state(page)).isPlaying).toBe(true);
    }
  });

  test("plays the selected loops in catalogue order and stops the deselected ones", async ({
    page,
  }) => {
    await openHarness(page);
    // Unequal volumes, so that the two copies of the same sine never cancel out.
    await page.evaluate(() => window.harness.engine!.handleVolumeChange("stream", 0.1));
    await toggle(page, "rain", "stream");
    await expectPlaying(page, ["stream", "rain"]);
    await expect.poll(() => level(page)).toBeGreaterThan(0.05);
    expect(await state(page)).toMatchObject({ activeSounds: ["rain", "stream"], isPlaying: true });

    await toggle(page, "rain", "stream");
    await expectPlaying(page, []);
    await expect.poll(() => level(page)).toBeLessThan(SILENT);
    expect((await state(page)).isPlaying).toBe(false);
  });

  test("a sound switched off before its file arrived never starts", async ({ page }) => {
    const harness = await openHarness(page);
    harness.answers.set("rain", "hold");
    await toggle(page, "rain");
    await expect.poll(() => page.evaluate(() => window.harness.context?.state)).toBe("running");
    await toggle(page, "rain");
    await harness.release();
    await page.waitForTimeout(300);

    expect(await sourcesCreated(page)).toBe(0);
    expect(await playing(page)).toEqual([]);
    expect(await level(page)).toBeLessThan(SILENT);
  });

  for (const [failure, how, cause] of [
    ["missing", "missing", "Failed to fetch sound rain"],
    ["corrupt", "corrupt", ""],
  ] as const) {
    test(`a ${failure} loop stays selected and silent, the mix plays on, the next change retries it`, async ({
      page,
    }) => {
      const harness = await openHarness(page);
      harness.answers.set("rain", how);
      await toggle(page, "stream", "rain");
      await expect.poll(() => log(page)).toHaveLength(1);
      const [message] = await log(page);
      expect(message).toMatch(/^Failed to load sound rain: /);
      expect(message).toContain(cause);
      // Rain's failure can be reported before stream's own decode has ended.
      await expectPlaying(page, ["stream"]);
      expect(await state(page)).toMatchObject({
        activeSounds: ["stream", "rain"],
        isPlaying: true,
      });
      await expect.poll(() => level(page)).toBeGreaterThan(0.1);

      harness.answers.delete("rain");
      await toggle(page, "fire");
      await expectPlaying(page, ["stream", "fire", "rain"]);
    });
  }

  test("an unknown id throws nothing and leaves the mix playing", async ({ page }) => {
    await openHarness(page);
    await toggle(page, "rain");
    await expectPlaying(page, ["rain"]);
    await page.evaluate(() => {
      window.harness.engine!.toggleSound("no-such-sound");
      window.harness.engine!.applyPreset(["rain", "ghost"], { ghost: 1 });
    });
    expect(await playing(page)).toEqual(["rain"]);
    await expect.poll(() => level(page)).toBeGreaterThan(0.1);
    expect(await log(page)).toContain("Unknown sound ghost: it is kept selected but never plays");
  });

  test("mute glides the running loops to silence and back without restarting them", async ({
    page,
  }) => {
    await openHarness(page);
    await toggle(page, "rain");
    await expectPlaying(page, ["rain"]);
    await toggle(page, "rain");
    // Its buffer is cached now: switched on again, the loop starts at its full level at once.
    expect(await levelAfter(page, 0.1, "toggleRain")).toBeGreaterThan(0.11);
    const loops = await sourcesCreated(page);

    // Well inside a 0.1 s time constant the level has fallen, but not to nothing.
    const gliding = await levelAfter(page, 0.1, "toggleMute");
    expect(gliding).toBeGreaterThan(0.02);
    expect(gliding).toBeLessThan(0.1);
    await expect.poll(() => level(page)).toBeLessThan(SILENT);
    expect(await playing(page)).toEqual(["rain"]);
    expect(await state(page)).toMatchObject({ isMuted: true, isPlaying: false });

    await page.evaluate(() => window.harness.engine!.togglePlayPause());
    await expect.poll(() => level(page)).toBeGreaterThan(0.1);
    expect(await sourcesCreated(page)).toBe(loops);
    expect((await state(page)).isPlaying).toBe(true);
  });

  test("a running loop at volume 0 is silent and not playing", async ({ page }) => {
    await openHarness(page);
    await toggle(page, "rain");
    await expectPlaying(page, ["rain"]);
    await page.evaluate(() => window.harness.engine!.handleVolumeChange("rain", 0));
    expect((await state(page)).isPlaying).toBe(false);
    await expect.poll(() => level(page)).toBeLessThan(SILENT);
    expect(await playing(page)).toEqual(["rain"]);
  });

  test("applyPreset plays exactly its sounds at its volumes, other volumes unchanged", async ({
    page,
  }) => {
    await openHarness(page);
    await page.evaluate(() => {
      const engine = window.harness.engine!;
      engine.toggleSound("fire");
      engine.handleVolumeChange("brown-noise", 0.3);
      engine.applyPreset(["rain", "wind"], { rain: 0.2, wind: 0.9 });
    });
    await expectPlaying(page, ["rain", "wind"]);
    const { volumes, lastTriggerSource } = await state(page);
    expect(lastTriggerSource).toBe("preset");
    expect(volumes).toMatchObject({ rain: 0.2, wind: 0.9, fire: 0.5, "brown-noise": 0.3 });
    expect(volumes["white-noise"]).toBe(0.1);
  });

  test("teardown stops everything, cancels loads and closes the output", async ({ page }) => {
    const harness = await openHarness(page);
    await toggle(page, "rain");
    await expectPlaying(page, ["rain"]);
    harness.answers.set("fire", "hold");
    await toggle(page, "fire");
    await page.waitForTimeout(100);

    await page.evaluate(() => window.harness.engine!.close());
    await expect.poll(() => page.evaluate(() => window.harness.context?.state)).toBe("closed");
    await harness.release();
    await page.waitForTimeout(200);
    expect(await playing(page)).toEqual([]);
    expect(await sourcesCreated(page)).toBe(1);
    expect((await state(page)).isPlaying).toBe(false);
    expect(await log(page)).toEqual([]);
  });
});

test.describe("chimes rendered offline", () => {
  const SAMPLE_RATE = 44100;

  function peak(samples: number[], from: number, to: number) {
    const slice = samples.slice(Math.round(from * SAMPLE_RATE), Math.round(to * SAMPLE_RATE));
    return Math.max(...slice.map(Math.abs));
  }

  function frequency(samples: number[], from: number, to: number) {
    const slice = samples.slice(Math.round(from * SAMPLE_RATE), Math.round(to * SAMPLE_RATE));
    const rises = slice.filter((sample, i) => i > 0 && slice[i - 1]! < 0 && sample >= 0).length;
    return rises / (to - from);
  }

  // Each tone peaks at its start, then decays; windows start where a tone begins and the
  // earlier tones have decayed far, so the overlap adds at most a few hundredths.
  test("the completion chime at 0.7 peaks at 0.35, 0.35 and 0.42, rising in pitch", async ({
    page,
  }) => {
    await openHarness(page);
    const samples = await page.evaluate(() => window.harness.renderChime("completion", 0.7));
    expect(Math.abs(peak(samples, 0, 0.005) - 0.35)).toBeLessThan(0.015);
    expect(Math.abs(peak(samples, 0.15, 0.155) - 0.35)).toBeLessThan(0.025);
    expect(Math.abs(peak(samples, 0.3, 0.305) - 0.42)).toBeLessThan(0.035);
    expect(peak(samples, 0, 1)).toBeLessThan(0.45);
    expect(Math.abs(frequency(samples, 0.01, 0.14) - 523.25)).toBeLessThan(10);
    expect(Math.abs(frequency(samples, 0.51, 0.79) - 1046.5)).toBeLessThan(10);
    expect(peak(samples, 0.8, 1)).toBe(0);
  });

  test("the warning beeps at 0.5 are two 440 Hz tones peaking at 0.2", async ({ page }) => {
    await openHarness(page);
    const samples = await page.evaluate(() => window.harness.renderChime("warning", 0.5));
    expect(Math.abs(peak(samples, 0, 0.005) - 0.2)).toBeLessThan(0.01);
    expect(Math.abs(peak(samples, 0.2, 0.205) - 0.2)).toBeLessThan(0.025);
    expect(Math.abs(frequency(samples, 0.01, 0.19) - 440)).toBeLessThan(10);
    expect(peak(samples, 0.5, 1)).toBe(0);
  });
});
