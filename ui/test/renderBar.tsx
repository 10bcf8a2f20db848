import { fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { vi } from "vitest";
import "../i18n";
import FloatingBar, { type FloatingBarProps } from "../player/FloatingBar";
import { SOUND_CATALOG } from "../player/catalog";
import { FakeAudioContext, FakeClock, FakeFiles, settle } from "./fakeAudio";
import { MemorySettings } from "./memorySettings";

/** The floating bar with a stand-in audio output, every loop file and a record in memory. */
export async function renderBar(
  stored: unknown = null,
  props: Partial<FloatingBarProps> = {},
  { holdRead = false } = {},
) {
  const storage = new MemorySettings(stored);
  if (holdRead) storage.hold();
  const context = new FakeAudioContext();
  const files = new FakeFiles(Object.fromEntries(SOUND_CATALOG.map((s) => [s.src, s.id])));
  const view = render(
    <FloatingBar
      engineOptions={{
        createContext: () => context as unknown as AudioContext,
        createDecoder: () => context as unknown as AudioContext,
        fetch: files.fetch,
        log: { error: vi.fn(), warn: vi.fn() },
        // The output is never put to sleep behind a test's back.
        setTimer: new FakeClock().setTimer,
      }}
      settingsStorage={storage}
      {...props}
    />,
  );
  await settle();
  return { ...view, storage, context, user: userEvent.setup() };
}

export function pressPreferencesShortcut() {
  fireEvent.keyDown(window, { key: ",", code: "Comma", ctrlKey: true });
}

/** Opens the Preferences view and shows its Sounds section, as a user would. */
export async function openMixer(user: ReturnType<typeof userEvent.setup>) {
  pressPreferencesShortcut();
  await user.click(screen.getByRole("button", { name: "Sounds" }));
  return screen.getByRole("region", { name: "Sound Mixer" });
}

export const mixerButton = (mixer: HTMLElement, name: string | RegExp) =>
  within(mixer).getByRole("button", { name });
