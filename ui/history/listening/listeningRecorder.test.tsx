import { act, render } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import {
  AudioMode,
  LofiPlayer,
  SOUND_CATALOG,
  SoundEngine,
  useLofiPlayback,
  useSoundEngine,
  type LofiPlayback,
} from "../../player";
import { FakeAudioContext, FakeClock, FakeFiles, settle } from "../../test/fakeAudio";
import { fakeLofi } from "../../test/fakeLofi";
import { fakeMediaFactory } from "../../test/fakeMedia";
import { FakePlaylistHost } from "../../test/fakePlaylistHost";
import { memoryListeningStorage } from "../../test/memoryListeningStorage";
import type { ListeningSession, ListeningDayRecord } from "./listeningSession";
import { ListeningSessionStore } from "./listeningSessionStore";
import { OPEN_SESSION_RENEWAL_MS, useListeningRecorder } from "./useListeningRecorder";

// The bar's wiring: the mix's state and the lo-fi state, fed to the recorder after each change.
function Recorder(props: {
  engine: SoundEngine;
  lofi: LofiPlayback;
  store: ListeningSessionStore;
  now: () => number;
}) {
  const { state } = useSoundEngine(undefined, props.engine);
  const lofiState = useLofiPlayback(props.lofi);
  useListeningRecorder(state, lofiState, { store: props.store, now: props.now });
  return null;
}

interface Player {
  engine: SoundEngine;
  mode: AudioMode;
  lofi: ReturnType<typeof fakeLofi>;
}

type Step = readonly [time: number, act: (player: Player) => void];

const on = (id: string) => (p: Player) => p.mode.toggleSound(id);
const playPause = (p: Player) => p.engine.togglePlayPause();
const volume = (id: string, level: number) => (p: Player) => p.engine.handleVolumeChange(id, level);
const toLofi = (p: Player) => p.mode.setMode("lofi");
const lofiPlayPause = (p: Player) => p.lofi.lofi.togglePlayPause();
const nextSet = (p: Player) => p.lofi.lofi.nextSet();
const lofiVolume = (level: number) => (p: Player) => p.lofi.lofi.setVolume(level);
const unload = () => window.dispatchEvent(new Event("pagehide"));

const at = (day: number, h: number, m: number, s = 0, ms = 0) =>
  new Date(2024, 0, day, h, m, s, ms).getTime();
const clock = (time: number) => new Date(time).toTimeString().slice(0, 8);

// One line per session: what played, from when to when, how long, why it ended, its events.
const describeSession = (s: ListeningSession) =>
  `${s.audioMode}${s.lofiTrack === undefined ? "" : ` "${s.lofiTrack}"`}[${s.activeSounds.join(",")}] ` +
  `${clock(s.startedAt)}-${clock(s.endedAt)} ${s.durationSeconds}s ${s.endReason}: ` +
  s.events.map((e) => e.type).join(" ");

const describeHistory = (stored: unknown) =>
  ((stored ?? []) as ListeningDayRecord[]).map((record) => ({
    date: record.date,
    totalSeconds: record.totalSeconds,
    sessions: record.sessions.map(describeSession),
  }));

async function play(steps: readonly Step[]) {
  let now = 0;
  const context = new FakeAudioContext();
  const files = new FakeFiles(Object.fromEntries(SOUND_CATALOG.map((s) => [s.src, s.id])));
  const engine = new SoundEngine({
    createContext: () => context as unknown as AudioContext,
    createDecoder: () => context as unknown as AudioContext,
    fetch: files.fetch,
    log: { error: vi.fn(), warn: vi.fn() },
    setTimer: new FakeClock().setTimer,
  });
  const lofi = fakeLofi();
  const storage = memoryListeningStorage();
  const store = new ListeningSessionStore(storage, { now: () => now });
  await store.start();
  const player = { engine, mode: new AudioMode(engine, lofi.lofi), lofi };
  const view = render(<Recorder engine={engine} lofi={lofi.lofi} store={store} now={() => now} />);
  for (const [time, step] of steps) {
    now = time;
    await act(async () => {
      step(player);
      await settle();
    });
  }
  view.unmount();
  const open = storage.openSession.stored as ListeningSession | null;
  return { history: describeHistory(storage.main.stored), open: open && describeSession(open) };
}

describe("listening recorder", () => {
  it.each<{ name: string; steps: Step[]; history: ReturnType<typeof describeHistory> }>([
    {
      name: "pausing and resuming a mix closes the first session at the resume",
      steps: [
        [at(10, 10, 0), on("rain")],
        [at(10, 10, 5, 0, 900), playPause],
        [at(10, 10, 7), playPause],
        [at(10, 10, 8), unload],
      ],
      history: [
        {
          date: "2024-01-10",
          totalSeconds: 360,
          sessions: [
            "noise[rain] 10:00:00-10:07:00 300s stop: start pause stop",
            "noise[rain] 10:07:00-10:08:00 60s page_close: start stop",
          ],
        },
      ],
    },
    {
      name: "each sound switched on while playing opens a session, short ones kept",
      steps: [
        [at(10, 9, 0), on("rain")],
        [at(10, 9, 0, 0, 400), on("fire")],
        [at(10, 9, 0, 3), on("forest")],
        [at(10, 9, 10, 3), unload],
      ],
      history: [
        {
          date: "2024-01-10",
          totalSeconds: 602,
          sessions: [
            "noise[rain] 09:00:00-09:00:00 0s stop: start stop",
            "noise[rain,fire] 09:00:00-09:00:03 2s stop: start stop",
            "noise[rain,fire,forest] 09:00:03-09:10:03 600s page_close: start stop",
          ],
        },
      ],
    },
    {
      name: "switching to the lo-fi stream closes the mix's session and names the track",
      steps: [
        [at(10, 20, 0), on("waves")],
        [at(10, 20, 30), toLofi],
        [at(10, 21, 0), nextSet],
        [at(10, 21, 15), unload],
      ],
      history: [
        {
          date: "2024-01-10",
          totalSeconds: 4500,
          sessions: [
            "noise[waves] 20:00:00-20:30:00 1800s stop: start stop",
            'lofi "Rainy Afternoon"[] 20:30:00-21:00:00 1800s stop: start stop',
            'lofi "Night Drive"[] 21:00:00-21:15:00 900s page_close: start stop',
          ],
        },
      ],
    },
    {
      name: "a sound turned down to nothing pauses, turned up it plays anew",
      steps: [
        [at(10, 8, 0), on("rain")],
        [at(10, 8, 1), volume("rain", 0)],
        [at(10, 8, 2), volume("rain", 0.5)],
        [at(10, 8, 3), unload],
      ],
      history: [
        {
          date: "2024-01-10",
          totalSeconds: 120,
          sessions: [
            "noise[rain] 08:00:00-08:02:00 60s stop: start pause stop",
            "noise[rain] 08:02:00-08:03:00 60s page_close: start stop",
          ],
        },
      ],
    },
    {
      name: "the lo-fi stream paused or silenced pauses; a pause before the unload is its end",
      steps: [
        [at(10, 7, 0), lofiPlayPause],
        [at(10, 7, 1), lofiPlayPause],
        [at(10, 7, 2), lofiPlayPause],
        [at(10, 7, 3), lofiVolume(0)],
        [at(10, 7, 4), unload],
      ],
      history: [
        {
          date: "2024-01-10",
          totalSeconds: 120,
          sessions: [
            'lofi "Rainy Afternoon"[] 07:00:00-07:02:00 60s stop: start pause stop',
            'lofi "Rainy Afternoon"[] 07:02:00-07:04:00 60s page_close: start pause stop',
          ],
        },
      ],
    },
    {
      name: "a session over midnight is filed whole under the day it started",
      steps: [
        [at(10, 23, 55), on("night")],
        [at(11, 0, 30), playPause],
        [at(11, 0, 40), unload],
      ],
      history: [
        {
          date: "2024-01-10",
          totalSeconds: 2100,
          sessions: ["noise[night] 23:55:00-00:40:00 2100s page_close: start pause stop"],
        },
      ],
    },
    {
      name: "an unmuted mix without sounds and a silent lo-fi stream are no listening",
      steps: [
        [at(10, 6, 0), playPause],
        [at(10, 6, 1), lofiVolume(0)],
        [at(10, 6, 2), lofiPlayPause],
        [at(10, 6, 5), unload],
      ],
      history: [],
    },
  ])("$name", async ({ steps, history }) => {
    expect((await play(steps)).history).toEqual(history);
  });

  it("keeps a copy of the open session for a page that ends without an unload", async () => {
    const played = await play([
      [at(10, 10, 0), on("rain")],
      [at(10, 10, 5), playPause],
    ]);
    expect(played.history).toEqual([]);
    expect(played.open).toBe("noise[rain] 10:00:00-10:05:00 300s page_close: start pause stop");
    const closed = await play([
      [at(10, 10, 0), on("rain")],
      [at(10, 10, 5), unload],
    ]);
    expect(closed.open).toBe("noise[rain] 10:00:00-10:05:00 300s page_close: start stop");
  });

  it("renews the open session's copy only while it is being heard", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    try {
      let now = at(10, 10, 0);
      const context = new FakeAudioContext();
      const engine = new SoundEngine({
        createContext: () => context as unknown as AudioContext,
        createDecoder: () => context as unknown as AudioContext,
        fetch: new FakeFiles(Object.fromEntries(SOUND_CATALOG.map((s) => [s.src, s.id]))).fetch,
        log: { error: vi.fn(), warn: vi.fn() },
        setTimer: new FakeClock().setTimer,
      });
      const lofi = fakeLofi();
      const mode = new AudioMode(engine, lofi.lofi);
      const storage = memoryListeningStorage();
      const touched: string[] = [];
      const { write, clear } = storage.openSession;
      storage.openSession.write = (value) => {
        touched.push(`write ${describeSession(value as ListeningSession)}`);
        write(value);
      };
      storage.openSession.clear = () => {
        touched.push("clear");
        clear();
      };
      const store = new ListeningSessionStore(storage, { now: () => now });
      await store.start();
      const view = render(
        <Recorder engine={engine} lofi={lofi.lofi} store={store} now={() => now} />,
      );
      // What each stretch of time alone (no change of what plays) writes to local storage.
      const during = async (ms: number) => {
        const before = touched.length;
        now += ms;
        await act(async () => {
          vi.advanceTimersByTime(ms);
          await settle();
        });
        return touched.slice(before);
      };
      const step = async (run: () => void) => {
        await act(async () => {
          run();
          await settle();
        });
      };
      expect(await during(60_000)).toEqual([]);
      await step(() => mode.toggleSound("rain"));
      expect(await during(OPEN_SESSION_RENEWAL_MS)).toEqual([
        "write noise[rain] 10:01:00-10:01:10 10s page_close: start stop",
      ]);
      // Switched off, the session is paused: it stays open until the next play or the unload.
      await step(() => mode.toggleSound("rain"));
      expect(touched.at(-1)).toBe(
        "write noise[rain] 10:01:00-10:01:10 10s page_close: start pause stop",
      );
      expect(await during(60_000)).toEqual([]);
      view.unmount();
    } finally {
      vi.useRealTimers();
    }
  });

  it("keeps one session through the end of a song and the start of the next one of its set", async () => {
    let now = at(10, 22, 0);
    const media = fakeMediaFactory();
    const playlistHost = new FakePlaylistHost();
    const lofi = new LofiPlayer({
      createMedia: media.createMedia,
      setTimer: new FakeClock().setTimer,
      storage: () => null,
      fetch: playlistHost.fetch,
      network: new EventTarget(),
      fallbackUrl: "https://lofi.test/fallback.mp3",
      log: { error: vi.fn(), warn: vi.fn() },
    });
    lofi.start();
    playlistHost.answer([
      {
        id: "tape",
        title: "Tape",
        artist: "X",
        sources: ["https://a.test/1.mp3", "https://a.test/2.mp3"],
      },
    ]);
    await settle();
    const engine = new SoundEngine({
      createContext: () => new FakeAudioContext() as unknown as AudioContext,
      setTimer: new FakeClock().setTimer,
    });
    const storage = memoryListeningStorage();
    const store = new ListeningSessionStore(storage, { now: () => now });
    await store.start();
    const view = render(<Recorder engine={engine} lofi={lofi} store={store} now={() => now} />);
    const element = media.current();
    const steps: [time: number, act: () => void][] = [
      [at(10, 22, 0), () => lofi.togglePlayPause()],
      [at(10, 22, 0, 1), () => element.emit("playing")],
      [at(10, 22, 3), () => element.finish()],
      [at(10, 22, 3, 0, 200), () => element.emit("waiting")],
      [at(10, 22, 3, 1), () => element.emit("playing")],
      [at(10, 22, 6), unload],
    ];
    for (const [time, step] of steps) {
      now = time;
      await act(async () => {
        step();
        await settle();
      });
    }
    view.unmount();
    lofi.dispose();
    expect(describeHistory(storage.main.stored)).toEqual([
      {
        date: "2024-01-10",
        totalSeconds: 359,
        sessions: ['lofi "Tape"[] 22:00:01-22:06:00 359s page_close: start stop'],
      },
    ]);
  });
});
