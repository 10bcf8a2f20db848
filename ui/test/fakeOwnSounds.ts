import type { OwnSound, OwnSoundList } from "../bridge";
import { SoundList, type OwnSoundSource } from "../player/ownSounds/soundList";

/** An own sound as the shell lists it; `hex` fills the id's 12 digits. */
export function ownSound(hex: string, name: string, durationSeconds = 60): OwnSound {
  return {
    id: `custom-${hex.padEnd(12, "0")}`,
    name,
    gainDb: -2,
    durationSeconds,
    addedAt: "2027-01-04T10:00:00+01:00",
  };
}

export interface FakeSoundSource extends OwnSoundSource {
  /** Announces a changed list, as the shell does after any change. */
  announce(list: OwnSoundList): void;
  /** Answers the pending `list` (or the next one) with `list`, or fails it with `error`. */
  answer(list: OwnSoundList | Error): void;
}

/** The shell's side of the list of own sounds, answering when the test says so. */
export function fakeSoundSource(): FakeSoundSource {
  const handlers = new Set<(list: OwnSoundList) => void>();
  let settle: ((list: OwnSoundList | Error) => void) | null = null;
  let early: OwnSoundList | Error | null = null;
  return {
    list: () =>
      new Promise<OwnSoundList>((resolve, reject) => {
        const done = (list: OwnSoundList | Error) =>
          list instanceof Error ? reject(list) : resolve(list);
        if (early) done(early);
        else settle = done;
      }),
    follow: async (handler) => {
      handlers.add(handler);
    },
    announce: (list) => handlers.forEach((handler) => handler(list)),
    answer: (list) => {
      if (settle) settle(list);
      else early = list;
    },
  };
}

/** A sound list that has read `sounds` (and knows `removed`) from a fake shell. */
export async function readSoundList(
  sounds: readonly OwnSound[],
  removed: Record<string, string> = {},
): Promise<{ list: SoundList; source: FakeSoundSource }> {
  const source = fakeSoundSource();
  const list = new SoundList(source, { error: () => undefined });
  source.answer({ sounds, removed });
  await list.start();
  return { list, source };
}
