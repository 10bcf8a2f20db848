import { installFakeShell, type CommandHandler, type FakeShell } from "./fakeShell";

// A stand-in for the shell's native mixer, answering the `mixer|...` commands on the fake
// shell the way the shell does: loads by id, voices that need a loaded loop. It keeps no time,
// so a glide arrives at once, and its output is always there to hear a voice above 0.

type Args = Record<string, unknown> | undefined;

const SOUND_ID = /^[a-z0-9-]{1,40}$/;

export interface FakeMixer {
  readonly shell: FakeShell;
  /** Every mixer command so far, in order, as "play rain 0.5", "glide rain 0", "close"... */
  readonly log: () => string[];
  /** The voices that can be heard: their gain above 0. */
  readonly audible: () => string[];
  readonly loaded: () => string[];
  /** Makes the loads of `src` fail to decode for `reason`. */
  readonly failLoad: (src: string, reason: string) => void;
  /** While held, loads end only when releaseLoads is called. */
  holdLoads: boolean;
  readonly releaseLoads: () => void;
}

function formatCall({ cmd, args }: { cmd: string; args: Args }): string {
  const name = cmd.slice("mixer|".length);
  if (name === "gain")
    return `${args?.glide ? "glide" : "set"} ${String(args?.id)} ${String(args?.gain)}`;
  const detail = [args?.id, args?.gain, args?.to, args?.seconds]
    .filter((part) => part !== undefined)
    .map(String);
  return [name, ...detail].join(" ");
}

/**
 * Installs the fake shell with the fake mixer; `handlers` answer the shell's other commands,
 * or take the place of a mixer command.
 */
export function installFakeMixer(handlers: Record<string, CommandHandler> = {}): FakeMixer {
  const loaded = new Set<string>();
  const loading = new Map<string, Promise<unknown>>();
  const discarded = new Set<string>();
  // The gain of every voice, by sound id.
  const voices = new Map<string, number>();
  const failing = new Map<string, string>();
  const held: (() => void)[] = [];

  const soundId = (args: Args): string => {
    const id = args?.id;
    if (typeof id !== "string" || !SOUND_ID.test(id)) throw new Error("Invalid sound id");
    return id;
  };
  const gainOf = (args: Args): number => {
    const gain = args?.gain;
    if (typeof gain !== "number" || Number.isNaN(gain)) throw new Error("Invalid gain");
    return Math.min(1, Math.max(0, gain));
  };

  const load = (args: Args) => {
    const id = soundId(args);
    const src = String(args?.src);
    const figures = { frames: 44100, channels: 2, sampleRate: 44100 };
    if (loaded.has(id)) return figures;
    const running = loading.get(id);
    if (running) return running;
    discarded.delete(id);
    const decoded = new Promise<void>((finish) => {
      if (mixer.holdLoads) held.push(finish);
      else queueMicrotask(finish);
    }).then(() => {
      loading.delete(id);
      if (discarded.has(id)) throw new Error(`Unloaded ${id}`);
      const reason = failing.get(src);
      if (reason !== undefined) throw new Error(`Failed to decode ${src}: ${reason}`);
      loaded.add(id);
      return figures;
    });
    loading.set(id, decoded);
    return decoded;
  };

  const forget = (id: string) => {
    voices.delete(id);
    loaded.delete(id);
    if (loading.has(id)) discarded.add(id);
  };

  const mixerHandlers: Record<string, CommandHandler> = {
    "mixer|load": load,
    "mixer|unload": (args) => {
      forget(soundId(args));
      return null;
    },
    "mixer|play": (args) => {
      const id = soundId(args);
      const gain = gainOf(args);
      if (!loaded.has(id)) throw new Error(`Sound not loaded: ${id}`);
      voices.set(id, gain);
      return null;
    },
    "mixer|stop": (args) => {
      voices.delete(soundId(args));
      return null;
    },
    "mixer|gain": (args) => {
      const id = soundId(args);
      const gain = gainOf(args);
      if (voices.has(id)) voices.set(id, gain);
      return null;
    },
    "mixer|fade": () => null,
    "mixer|close": () => {
      for (const id of [...loaded, ...loading.keys()]) forget(id);
      return { state: "closed" };
    },
  };

  const shell = installFakeShell({ ...mixerHandlers, ...handlers });
  const mixer: FakeMixer = {
    shell,
    log: () => shell.calls.filter(({ cmd }) => cmd.startsWith("mixer|")).map(formatCall),
    audible: () => [...voices].filter(([, gain]) => gain > 0).map(([id]) => id),
    loaded: () => [...loaded],
    failLoad: (src, reason) => failing.set(src, reason),
    holdLoads: false,
    releaseLoads: () => {
      for (const finish of held.splice(0)) finish();
    },
  };
  return mixer;
}
