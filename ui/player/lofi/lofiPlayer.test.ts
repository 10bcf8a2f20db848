import { describe, expect, it, vi } from "vitest";
import { FakeClock, settle } from "../../test/fakeAudio";
import { fakeMediaFactory } from "../../test/fakeMedia";
import { FakePlaylistHost } from "../../test/fakePlaylistHost";
import type { LofiTrack } from "./lofiPlayback";
import { ADVANCE_HOLD_MS, LofiPlayer } from "./lofiPlayer";
import { PLAYLIST_CACHE_KEY } from "./playlistCache";

const FALLBACK = "https://demo.test/fallback.mp3";
const PLAYLIST_URL = "https://bucket.test/lofi/playlist.json";

const song = (name: string) => `https://cdn.test/${name}.mp3`;
const THREE: LofiTrack = {
  id: "three",
  title: "Three Songs",
  artist: "X",
  sources: [song("t1"), song("t2"), song("t3")],
};
const ONE: LofiTrack = {
  id: "one",
  title: "One Song",
  artist: "X",
  sources: [song("o1")],
  duration: "3:20",
};
const TWO: LofiTrack = {
  id: "two",
  title: "Two Songs",
  artist: "X",
  sources: [song("w1"), song("w2")],
};

function setup({
  cached,
  fallbackUrl = FALLBACK,
}: { cached?: unknown; fallbackUrl?: string } = {}) {
  const clock = new FakeClock();
  const media = fakeMediaFactory();
  const host = new FakePlaylistHost();
  const stored = new Map<string, string>();
  if (cached !== undefined) stored.set(PLAYLIST_CACHE_KEY, JSON.stringify(cached));
  const storage = () => ({
    getItem: (key: string) => stored.get(key) ?? null,
    setItem: (key: string, value: string) => void stored.set(key, value),
  });
  const network = new EventTarget();
  const page = Object.assign(new EventTarget(), { hidden: false });
  const log = { error: vi.fn(), warn: vi.fn() };
  const player = new LofiPlayer({
    createMedia: media.createMedia,
    setTimer: clock.setTimer,
    storage,
    fetch: host.fetch,
    network,
    page,
    playlistUrl: PLAYLIST_URL,
    fallbackUrl,
    log,
  });
  player.start();
  const goOnline = () => network.dispatchEvent(new Event("online"));
  const setHidden = (hidden: boolean) => {
    page.hidden = hidden;
    page.dispatchEvent(new Event("visibilitychange"));
  };
  return { player, clock, media, host, stored, goOnline, setHidden, log };
}

/** A player on [THREE, ONE] from its cache, its fetch answered with the same list. */
async function loaded() {
  const env = setup({ cached: [THREE, ONE] });
  env.host.answer([THREE, ONE]);
  await settle();
  return env;
}

describe("playlist at start", () => {
  it("plays nothing and loads the fallback song until a playlist arrives", () => {
    const { player, media, host } = setup();
    expect(player.getState()).toMatchObject({
      isPlaybackRequested: false,
      isPlaying: false,
      currentTrack: { id: "fallback-set", title: "Offline / Fallback", artist: "Murmel" },
      currentSourceIndex: 0,
      totalSources: 1,
      volume: 0.5,
      lastTriggerSource: "restore",
    });
    expect(media.elements).toHaveLength(1);
    expect(media.current()).toMatchObject({ src: FALLBACK, loop: false, preload: "auto" });
    expect(media.current().volume).toBe(0.5);
    expect(media.current().plays).toBe(0);
    expect(host.requests.map((r) => [r.url, r.cache])).toEqual([[PLAYLIST_URL, "no-store"]]);
  });

  it("starts from a valid cached playlist and still fetches", () => {
    const { player, media, host } = setup({ cached: [TWO, ONE] });
    expect(player.getState().currentTrack).toEqual(TWO);
    expect(media.elements.map((e) => e.src)).toEqual([song("w1")]);
    expect(host.open).toHaveLength(1);
  });

  it("ignores a cached playlist whose second set has an http source", async () => {
    const bad = { ...ONE, sources: ["http://cdn.test/o1.mp3"] };
    const { player, host, stored, media } = setup({ cached: [TWO, bad] });
    expect(player.getState().currentTrack.id).toBe("fallback-set");

    host.answer([THREE]);
    await settle();
    expect(player.getState().currentTrack).toEqual(THREE);
    expect(media.current().src).toBe(song("t1"));
    expect(JSON.parse(stored.get(PLAYLIST_CACHE_KEY)!)).toEqual([THREE]);
  });

  it("keeps the element and the song playing when the manifest equals the cached list", async () => {
    const { player, host, media } = setup({ cached: [THREE, ONE] });
    player.nextSource();
    media.current().emit("playing");
    host.answer([THREE, ONE]);
    await settle();
    expect(media.elements).toHaveLength(1);
    expect(media.current().src).toBe(song("t2"));
    expect(player.getState()).toMatchObject({ currentSourceIndex: 1, isPlaying: true });
  });

  it("replaces the element for a new list, keeping the indices where they still fit", async () => {
    const { player, host, media } = setup({ cached: [ONE, THREE] });
    player.nextSet();
    player.nextSource();
    player.nextSource();
    const old = media.current();
    expect(old.src).toBe(song("t3"));

    // The set index still points at the second set; its third song is past the end.
    host.answer([ONE, TWO]);
    await settle();
    expect(old.released).toBe(true);
    expect(media.elements).toHaveLength(2);
    expect(media.current().src).toBe(song("w1"));
    expect(media.current().plays).toBe(1);
    expect(player.getState()).toMatchObject({ currentTrack: TWO, currentSourceIndex: 0 });

    // Events of the element it released are no longer heard.
    old.emit("playing");
    expect(player.getState().isPlaying).toBe(false);
  });

  it("without a fallback song, keeps a request to play until a playlist arrives", async () => {
    const { player, media, host, log } = setup({ fallbackUrl: "" });
    player.togglePlayPause();
    expect(media.current()).toMatchObject({ src: "", plays: 0 });
    expect(player.getState().isPlaybackRequested).toBe(true);

    host.answer([ONE]);
    await settle();
    expect(media.current()).toMatchObject({ src: song("o1"), plays: 1 });
    expect(log.error).not.toHaveBeenCalled();
  });

  it("leaves the cache alone when the manifest is malformed", async () => {
    const { host, stored, player } = setup({ cached: [ONE] });
    host.answer([{ ...THREE, sources: [] }]);
    await settle();
    expect(JSON.parse(stored.get(PLAYLIST_CACHE_KEY)!)).toEqual([ONE]);
    expect(player.getState().currentTrack).toEqual(ONE);
  });
});

describe("fetch retries", () => {
  it("waits 2, 4, 8, 16 s and then 30 s for ever between failed attempts", async () => {
    const { host, clock } = setup();
    const waits: number[] = [];
    for (let failure = 0; failure < 7; failure += 1) {
      if (failure % 2 === 0) host.fail();
      else host.answer("nope", 500);
      await settle();
      let waited = 0;
      while (host.open.length === 0) {
        clock.advance(1000);
        waited += 1000;
      }
      waits.push(waited);
    }
    expect(waits).toEqual([2000, 4000, 8000, 16000, 30000, 30000, 30000]);
  });

  it("gives up on an attempt after 10 s and retries", async () => {
    const { host, clock } = setup();
    clock.advance(9999);
    expect(host.requests[0]!.signal.aborted).toBe(false);
    clock.advance(1);
    expect(host.requests[0]!.signal.aborted).toBe(true);
    await settle();
    clock.advance(2000);
    expect(host.requests).toHaveLength(2);
  });

  it("fetches at once when the network returns, in place of the scheduled retry", async () => {
    const { host, clock, goOnline } = setup();
    host.fail();
    await settle();
    goOnline();
    expect(host.requests).toHaveLength(2);
    goOnline();
    expect(host.requests).toHaveLength(2);

    host.fail();
    await settle();
    // This failure is the second: its wait is 4 s; the replaced 2 s retry never fires.
    clock.advance(3999);
    expect(host.requests).toHaveLength(2);
    clock.advance(1);
    expect(host.requests).toHaveLength(3);
  });

  it("holds a retry that falls due while the page is hidden until it is shown or online", async () => {
    for (const comeBack of ["shown", "online"] as const) {
      const { host, clock, goOnline, setHidden } = setup();
      host.fail();
      await settle();
      setHidden(true);
      clock.advance(60_000);
      expect(host.requests, comeBack).toHaveLength(1);
      if (comeBack === "shown") setHidden(false);
      else goOnline();
      expect(host.requests, comeBack).toHaveLength(2);
      setHidden(false);
      expect(host.requests, comeBack).toHaveLength(2);
    }
  });

  it("does not fetch early when the page is shown before a retry falls due", async () => {
    const { host, clock, setHidden } = setup();
    host.fail();
    await settle();
    setHidden(true);
    setHidden(false);
    expect(host.requests).toHaveLength(1);
    clock.advance(2000);
    expect(host.requests).toHaveLength(2);
  });

  it("logs why an attempt failed the first time it fails that way", async () => {
    const { host, clock, log } = setup();
    const numericDuration = [{ ...ONE, duration: 200 }];
    const failures = [
      () => host.answer("nope", 500),
      () => host.answer("nope", 500),
      () => host.fail(),
      () => host.answer(numericDuration),
      () => host.fail(),
      () => host.answer(numericDuration),
      () => host.answer("nope", 503),
    ];
    for (const fail of failures) {
      fail();
      await settle();
      while (host.open.length === 0) clock.advance(1000);
    }
    host.answer([THREE]);
    await settle();
    expect(log.warn.mock.calls).toEqual([
      [`Lo-fi playlist ${PLAYLIST_URL} not used: the host answered HTTP 500`],
      [expect.stringMatching(/not used: the request failed \(Failed to fetch\)/)],
      [expect.stringMatching(/not used: not a valid playlist: set 1 \("one"\): "duration"/)],
      [`Lo-fi playlist ${PLAYLIST_URL} not used: the host answered HTTP 503`],
    ]);
    expect(log.error).not.toHaveBeenCalled();
  });

  it("fetches nothing more after a success", async () => {
    const { host, clock, goOnline } = await loaded();
    goOnline();
    clock.advance(60_000);
    expect(host.requests).toHaveLength(1);
    expect(clock.pending).toBe(0);
  });
});

describe("teardown", () => {
  it("releases the element, aborts the fetch, clears the retry and stops listening", async () => {
    const { player, host, clock, media, goOnline } = setup();
    host.fail();
    await settle();
    goOnline();
    const element = media.current();
    player.togglePlayPause();

    player.dispose();
    expect(element).toMatchObject({ paused: true, released: true, src: "" });
    expect(element.loads.at(-1)).toBe("");
    expect(host.requests[1]!.signal.aborted).toBe(true);
    await settle();
    expect(clock.pending).toBe(0);
    goOnline();
    clock.advance(60_000);
    expect(host.requests).toHaveLength(2);

    element.emit("playing");
    expect(player.getState().isPlaying).toBe(false);
  });
});

describe("moving through the playlist", () => {
  it.each([
    {
      name: "prevSource on the first of three songs goes to the third",
      act: (p: LofiPlayer) => p.prevSource(),
      track: THREE,
      songIndex: 2,
      src: song("t3"),
    },
    {
      name: "nextSource past the last song goes back to the first",
      act: (p: LofiPlayer) => [0, 1, 2].forEach(() => p.nextSource()),
      track: THREE,
      songIndex: 0,
      src: song("t1"),
    },
    {
      name: "nextSet on the last set goes to the first set, song 1",
      act: (p: LofiPlayer) => {
        p.nextSet();
        p.nextSet();
      },
      track: THREE,
      songIndex: 0,
      src: song("t1"),
    },
    {
      name: "prevSet on the first set goes to the last",
      act: (p: LofiPlayer) => p.prevSet(),
      track: ONE,
      songIndex: 0,
      src: song("o1"),
    },
  ])("$name and plays", async ({ act, track, songIndex, src }) => {
    const { player, media } = await loaded();
    act(player);
    expect(player.getState()).toMatchObject({
      currentTrack: track,
      currentSourceIndex: songIndex,
      isPlaybackRequested: true,
      lastTriggerSource: "ui",
    });
    expect(media.current().src).toBe(src);
    expect(media.current().paused).toBe(false);
  });

  it("moves to the next song of the set when one ends, and past the last to the first", async () => {
    const { player, media } = await loaded();
    player.nextSource("shortcut");
    player.nextSource();
    const element = media.current();
    element.emit("playing");
    element.finish();
    expect(player.getState()).toMatchObject({
      currentTrack: THREE,
      currentSourceIndex: 0,
      isPlaybackRequested: true,
      lastTriggerSource: "auto_next",
    });
    expect(element.src).toBe(song("t1"));
  });

  it("starts the only song of a set again when it ends", async () => {
    const { player, media } = await loaded();
    player.nextSet();
    const element = media.current();
    const plays = element.plays;
    element.emit("playing");
    element.finish();
    expect(element.loads.at(-1)).toBe(song("o1"));
    expect(element.plays).toBe(plays + 1);
    expect(player.getState()).toMatchObject({ currentTrack: ONE, currentSourceIndex: 0 });
  });

  it("tries a failed song again on a move that lands on it, and leaves a sounding one be", async () => {
    const { player, media } = await loaded();
    player.prevSet();
    const element = media.current();
    element.emit("error");
    const loads = element.loads.length;
    player.nextSource();
    expect(element.loads).toHaveLength(loads + 1);
    expect(element.loads.at(-1)).toBe(song("o1"));

    element.emit("playing");
    player.nextSource();
    expect(element.loads).toHaveLength(loads + 1);
  });

  it("starts playing on a move even when the song stays the same", async () => {
    const { player, media } = await loaded();
    player.prevSet();
    player.togglePlayPause();
    expect(media.current().paused).toBe(true);
    player.nextSource();
    expect(player.getState().isPlaybackRequested).toBe(true);
    expect(media.current().paused).toBe(false);
  });
});

/** A player whose first song of THREE sounded and has just ended; `heard` follows isPlaying. */
async function ended() {
  const env = await loaded();
  env.player.togglePlayPause();
  env.media.current().emit("playing");
  const heard: boolean[] = [];
  env.player.subscribe(() => heard.push(env.player.getState().isPlaying));
  env.media.current().finish();
  return { ...env, element: env.media.current(), heard };
}

type Ended = Awaited<ReturnType<typeof ended>>;

describe("the end of a song while the stream sounds", () => {
  it("still sounds while the next song of the set starts, waiting and stalling", async () => {
    const { player, element, clock, heard } = await ended();
    expect(element.src).toBe(song("t2"));
    element.emit("waiting");
    element.emit("stalled");
    clock.advance(ADVANCE_HOLD_MS - 1);
    element.emit("playing");
    clock.advance(ADVANCE_HOLD_MS);
    expect(heard).not.toContain(false);
    expect(player.getState()).toMatchObject({
      isPlaying: true,
      currentSourceIndex: 1,
      lastTriggerSource: "auto_next",
    });
    expect(clock.pending).toBe(0);
    // Once the next song plays, a wait for data is silence again.
    element.emit("waiting");
    expect(player.getState().isPlaying).toBe(false);
  });

  it.each([
    {
      name: "the next song has not started within the hold",
      act: ({ clock }: Ended) => clock.advance(ADVANCE_HOLD_MS),
    },
    { name: "the next song fails", act: ({ element }: Ended) => element.emit("error") },
    { name: "something else pauses it", act: ({ element }: Ended) => element.emit("pause") },
    { name: "the user moves to another song", act: ({ player }: Ended) => player.nextSource() },
    { name: "the user pauses", act: ({ player }: Ended) => player.togglePlayPause() },
  ])("stops sounding when $name", async ({ act }) => {
    const env = await ended();
    env.clock.advance(ADVANCE_HOLD_MS - 1);
    expect(env.player.getState().isPlaying).toBe(true);
    act(env);
    expect(env.player.getState().isPlaying).toBe(false);
    expect(env.clock.pending).toBe(0);
  });
});

describe("playing and sounding", () => {
  it("follows the element's events while the request stays set", async () => {
    const { player, media } = await loaded();
    player.togglePlayPause();
    const element = media.current();
    for (const stop of ["waiting", "stalled", "error", "pause"]) {
      element.emit("playing");
      expect(player.getState().isPlaying).toBe(true);
      element.emit(stop);
      expect(player.getState()).toMatchObject({ isPlaying: false, isPlaybackRequested: true });
    }
    player.togglePlayPause("shortcut");
    expect(element.paused).toBe(true);
    expect(player.getState()).toMatchObject({
      isPlaybackRequested: false,
      lastTriggerSource: "shortcut",
    });
  });

  it("keeps the stream running at volume 0 but does not count it as playing", async () => {
    const { player, media } = await loaded();
    player.togglePlayPause();
    media.current().emit("playing");
    player.setVolume(0);
    expect(media.current()).toMatchObject({ volume: 0, paused: false });
    expect(player.getState()).toMatchObject({ isPlaying: false, isPlaybackRequested: true });
    player.setVolume(0.3);
    expect(player.getState().isPlaying).toBe(true);
  });

  it("clears the request and logs a refused play, but not a cancelled one", async () => {
    const { player, media, log } = await loaded();
    player.togglePlayPause();
    media.current().answerPlay(new DOMException("interrupted", "AbortError"));
    await settle();
    expect(player.getState().isPlaybackRequested).toBe(true);
    expect(log.error).not.toHaveBeenCalled();

    player.nextSource();
    const refusal = new DOMException("not allowed", "NotAllowedError");
    media.current().answerPlay(refusal);
    await settle();
    expect(player.getState()).toMatchObject({ isPlaybackRequested: false, isPlaying: false });
    expect(log.error).toHaveBeenCalledWith("Playback failed:", refusal);
  });

  it("ignores a refusal that arrives after its element was released", async () => {
    const { player, media, host, log } = setup();
    player.togglePlayPause();
    const first = media.current();
    host.answer([THREE]);
    await settle();
    first.answerPlay(new DOMException("not allowed", "NotAllowedError"));
    await settle();
    expect(log.error).not.toHaveBeenCalled();
    expect(player.getState().isPlaybackRequested).toBe(true);
    expect(media.current().paused).toBe(false);
  });
});
