import { afterEach, expect, it, vi } from "vitest";
import { FakeClock, settle } from "../../test/fakeAudio";
import { fakeSoundSource, ownSound } from "../../test/fakeOwnSounds";
import { installFakeMixer, type FakeMixer } from "../../test/fakeMixer";
import { removeFakeShell, type CommandHandler } from "../../test/fakeShell";
import { SoundList } from "../ownSounds/soundList";
import { NativeOutput } from "./nativeOutput";
import { SoundEngine } from "./soundEngine";
import { OUTPUT_IDLE_MS } from "./webAudioOutput";

afterEach(() => removeFakeShell());

interface Run {
  engine: SoundEngine;
  mixer: FakeMixer;
  clock: FakeClock;
}

function setup(shell: Record<string, CommandHandler> = {}) {
  const mixer = installFakeMixer(shell);
  const log = { error: vi.fn(), warn: vi.fn() };
  const clock = new FakeClock();
  const engine = new SoundEngine({
    output: new NativeOutput({ log }),
    setTimer: clock.setTimer,
    log,
  });
  engine.open();
  return { engine, mixer, clock, log };
}

const volumes = { rain: 0.5, fire: 0.3 };
const select =
  (...activeSounds: string[]) =>
  async ({ engine }: Run) => {
    engine.restore({ activeSounds, volumes, isMuted: false });
    await settle();
  };
const sleepMuted = async (run: Run) => {
  await select("rain")(run);
  run.engine.toggleMute();
  run.clock.advance(OUTPUT_IDLE_MS);
  await settle();
};

interface Scenario {
  name: string;
  /** Shell commands that answer otherwise than the mixer does. */
  shell?: Record<string, CommandHandler>;
  before?: (run: Run) => Promise<void> | void;
  act: (run: Run) => Promise<void> | void;
  /** The mixer commands `act` sends. */
  calls: string[];
  audible: string[];
  isPlaying: boolean;
  /** The error logged, with its cause; none by default. */
  error?: [string, string];
}

it.each<Scenario>([
  {
    name: "selecting a sound loads it and plays it at its level",
    before: ({ engine }) => engine.restore({ activeSounds: [], volumes, isMuted: false }),
    act: ({ engine }) => engine.toggleSound("rain"),
    calls: ["load rain", "play rain 0.5"],
    audible: ["rain"],
    isPlaying: true,
  },
  {
    name: "a volume change glides that loop alone",
    before: select("rain", "fire"),
    act: ({ engine }) => engine.handleVolumeChange("rain", 0.2),
    calls: ["glide rain 0.2"],
    audible: ["fire", "rain"],
    isPlaying: true,
  },
  {
    name: "a volume change while muted sends nothing",
    before: async (run) => {
      await select("rain")(run);
      run.engine.toggleMute();
    },
    act: ({ engine }) => engine.handleVolumeChange("rain", 0.9),
    calls: [],
    audible: [],
    isPlaying: false,
  },
  {
    name: "muting glides to 0 and nothing more: the shell sleeps through the silence itself",
    before: select("rain", "fire"),
    act: async ({ engine, clock }) => {
      engine.toggleMute();
      clock.advance(OUTPUT_IDLE_MS);
    },
    calls: ["glide fire 0", "glide rain 0"],
    audible: [],
    isPlaying: false,
  },
  {
    name: "unmuting after a long silence only raises the gain",
    before: sleepMuted,
    act: ({ engine }) => engine.toggleMute(),
    calls: ["glide rain 0.5"],
    audible: ["rain"],
    isPlaying: true,
  },
  {
    name: "a mix restored muted plays silent until unmuted",
    act: async ({ engine }) => {
      engine.restore({ activeSounds: ["rain"], volumes, isMuted: true });
      await settle();
      engine.toggleMute();
    },
    calls: ["load rain", "play rain 0", "glide rain 0.5"],
    audible: ["rain"],
    isPlaying: true,
  },
  {
    name: "deselecting stops the loop, and selecting it again plays it without a load",
    before: select("rain"),
    act: async ({ engine }) => {
      engine.toggleSound("rain");
      await settle();
      engine.toggleSound("rain");
    },
    calls: ["stop rain", "play rain 0.5"],
    audible: ["rain"],
    isPlaying: true,
  },
  {
    name: "closing closes the mixer",
    before: select("rain"),
    act: ({ engine }) => engine.close(),
    calls: ["close"],
    audible: [],
    isPlaying: false,
  },
  {
    name: "a failed load is logged and nothing plays",
    before: ({ mixer }) => mixer.failLoad("/sounds/rain.m4a", "bad header"),
    act: ({ engine }) => engine.toggleSound("rain"),
    calls: ["load rain"],
    audible: [],
    isPlaying: false,
    error: ["Failed to load sound rain:", "Failed to decode /sounds/rain.m4a: bad header"],
  },
  {
    name: "a load that finishes after close starts nothing",
    before: ({ mixer }) => void (mixer.holdLoads = true),
    act: async ({ engine, mixer }) => {
      engine.toggleSound("rain");
      await settle();
      engine.close();
      mixer.releaseLoads();
    },
    calls: ["load rain", "unload rain", "close"],
    audible: [],
    isPlaying: false,
  },
])("$name", async ({ shell, before, act, calls, audible, isPlaying, error }) => {
  const { log, ...run } = setup(shell);
  await before?.(run);
  await settle();
  const sent = run.mixer.log().length;
  await act(run);
  await settle();

  expect(run.mixer.log().slice(sent)).toEqual(calls);
  expect(run.mixer.audible()).toEqual(audible);
  expect(run.engine.getState().isPlaying).toBe(isPlaying);
  if (error) {
    expect(log.error).toHaveBeenCalledWith(
      error[0],
      expect.objectContaining({ message: error[1] }),
    );
  } else {
    expect(log.error).not.toHaveBeenCalled();
  }
});

it("plays an own sound from the mixer's copy once the list holds it, and stops it when it is removed", async () => {
  const tin = ownSound("aaa", "Rain on tin");
  const mixer = installFakeMixer();
  const source = fakeSoundSource();
  const soundList = new SoundList(source);
  const listed = soundList.start();
  const log = { error: vi.fn(), warn: vi.fn() };
  const engine = new SoundEngine({ output: new NativeOutput({ log }), soundList, log });
  engine.open();
  engine.restore({
    activeSounds: ["rain", tin.id],
    volumes: { rain: 0.5, [tin.id]: 0.4 },
    isMuted: false,
  });
  await settle();
  expect(mixer.log()).toEqual(["load rain", "play rain 0.5"]);

  source.answer({ sounds: [tin], removed: {} });
  await listed;
  await settle();
  // The page names the sound; the shell finds its file in its own list.
  expect(mixer.shell.commands("mixer|load").map(({ args }) => args)).toEqual([
    { id: "rain", src: "/sounds/rain.m4a" },
    { id: tin.id, src: `own:${tin.id}` },
  ]);
  expect(mixer.audible()).toEqual(["rain", tin.id]);
  expect(engine.playingSounds()).toEqual(["rain", tin.id]);

  source.announce({ sounds: [], removed: { [tin.id]: tin.name } });
  await settle();
  expect(mixer.log().slice(-1)).toEqual([`stop ${tin.id}`]);
  expect(mixer.audible()).toEqual(["rain"]);
  expect(log.error).not.toHaveBeenCalled();
});
