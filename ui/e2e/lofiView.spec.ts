import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { expect, test, type Page } from "@playwright/test";

// A one-second sine, for songs that should end while the test watches.
const SHORT_SONG = readFileSync(resolve(import.meta.dirname, "fixtures/tone-440.m4a"));
// Two minutes of silence, for songs that must not end during a test.
const LONG_SONG = silentWav(120);

/** A mono 8-bit 8 kHz WAV file of silence. */
function silentWav(seconds: number): Buffer {
  const rate = 8000;
  const data = rate * seconds;
  const header = Buffer.alloc(44);
  header.write("RIFF", 0);
  header.writeUInt32LE(36 + data, 4);
  header.write("WAVEfmt ", 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20); // PCM
  header.writeUInt16LE(1, 22); // one channel
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate, 28); // bytes per second
  header.writeUInt16LE(1, 32); // bytes per frame
  header.writeUInt16LE(8, 34); // bits per sample
  header.write("data", 36);
  header.writeUInt32LE(data, 40);
  return Buffer.concat([header, Buffer.alloc(data, 128)]);
}
const SHOTS = resolve(import.meta.dirname, "../test-results/lofi");

const PLAYLIST = [
  {
    id: "rain",
    title: "Rainy Window Sessions",
    artist: "Test",
    sources: ["https://songs.lofi.test/rain-1.wav", "https://songs.lofi.test/rain-2.wav"],
  },
  {
    id: "night",
    title: "Night Drive",
    artist: "Test",
    sources: ["https://songs.lofi.test/night-1.wav"],
    duration: "42:10",
  },
];

const bar = (page: Page) => page.getByTestId("floating-bar");
const button = (page: Page, name: string) => bar(page).getByRole("button", { name, exact: true });
const cachedPlaylist = (page: Page) =>
  page.evaluate(() => localStorage.getItem("murmel.lofi-playlist.v1"));

/** Opens the bar once the fetched playlist is in use (it is cached the moment it is). */
async function openWithPlaylist(page: Page) {
  await page.goto("/");
  await expect.poll(() => cachedPlaylist(page)).not.toBeNull();
}

/** Serves the manifest (or fails it with `status`) and every song; returns the songs asked for. */
async function serveLofi(page: Page, status = 200, playlist: unknown = PLAYLIST) {
  const songs: string[] = [];
  await page.route("**/lofi/playlist.json", (route) =>
    route.fulfill({
      status,
      contentType: "application/json",
      body: status === 200 ? JSON.stringify(playlist) : "down",
    }),
  );
  await page.route("https://songs.lofi.test/**", (route) => {
    const path = new URL(route.request().url()).pathname;
    songs.push(path);
    return path.startsWith("/short")
      ? route.fulfill({ contentType: "audio/mp4", body: SHORT_SONG })
      : route.fulfill({ contentType: "audio/wav", body: LONG_SONG });
  });
  return songs;
}

test.describe("lo-fi view in a plain browser", () => {
  test("plays the fetched playlist and moves through its sets and songs", async ({ page }) => {
    const songs = await serveLofi(page);
    await openWithPlaylist(page);
    await button(page, "Switch to Lofi").click();
    await expect(bar(page)).toContainText("Rainy Window Sessions");
    await expect(bar(page)).toContainText("Track 1/2");
    // The pause glyph shows once the element reports that it plays.
    await expect(button(page, "Pause")).toBeVisible();
    expect(songs).toContain("/rain-1.wav");

    await button(page, "Next Song").click();
    await expect(bar(page)).toContainText("Track 2/2");
    await expect.poll(() => songs).toContain("/rain-2.wav");
    await expect(button(page, "Pause")).toBeVisible();

    await button(page, "Next Set").click();
    await expect(bar(page)).toContainText("Night Drive");
    await expect(bar(page)).toContainText("Track 1/1•42:10");
    await expect(button(page, "Pause")).toBeVisible();

    await button(page, "Pause").click();
    await expect(button(page, "Play")).toBeVisible();

    expect(JSON.parse((await cachedPlaylist(page))!)).toEqual(PLAYLIST);
  });

  test("goes on with the next song of the set when one ends, and after the last with the first", async ({
    page,
  }) => {
    const shortSet = {
      id: "short",
      title: "Short Songs",
      artist: "Test",
      sources: ["https://songs.lofi.test/short-1.m4a", "https://songs.lofi.test/short-2.m4a"],
    };
    const songs = await serveLofi(page, 200, [shortSet, PLAYLIST[1]]);
    await openWithPlaylist(page);
    await button(page, "Switch to Lofi").click();
    // The first three songs asked for; a media element may ask for one song more than once.
    const firstThree = () => songs.filter((song, i) => song !== songs[i - 1]).slice(0, 3);
    await expect.poll(firstThree).toEqual(["/short-1.m4a", "/short-2.m4a", "/short-1.m4a"]);
    await expect(bar(page)).toContainText("Short Songs");
  });

  test("starts from the cached playlist when the manifest cannot be fetched", async ({ page }) => {
    await page.addInitScript(
      (playlist) => localStorage.setItem("murmel.lofi-playlist.v1", JSON.stringify(playlist)),
      [PLAYLIST[1]],
    );
    await serveLofi(page, 503);
    await page.goto("/");
    await button(page, "Switch to Lofi").click();
    await expect(bar(page)).toContainText("Night Drive");
    await expect(button(page, "Pause")).toBeVisible();
  });
});

test.describe("lo-fi view screenshots", () => {
  // Twice the pixels, so that a look at the pictures shows the small glyphs and texts.
  test.use({ deviceScaleFactor: 2 });

  test("looks right in the expanded and compact layouts", async ({ page }) => {
    await page.setViewportSize({ width: 744, height: 100 });
    await serveLofi(page);
    await openWithPlaylist(page);
    await button(page, "Switch to Lofi").click();
    await expect(button(page, "Pause")).toBeVisible();
    await bar(page).screenshot({ path: `${SHOTS}/expanded.png` });
    await bar(page).getByRole("slider", { name: "Lofi Volume" }).hover();
    await bar(page).screenshot({ path: `${SHOTS}/expanded-volume-hover.png` });

    await button(page, "Compact Mode").click();
    await expect(button(page, "Expand")).toBeVisible();
    await expect(bar(page)).toHaveCSS("opacity", "1");
    await expect(bar(page)).toContainText("Rainy Window Sessions");
    await bar(page).screenshot({ path: `${SHOTS}/compact.png` });
  });
});
