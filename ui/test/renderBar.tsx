import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { expect, vi } from "vitest";
import "../i18n";
import { MainWindow } from "../pages/MainWindow";
import {
  makeMainWindowParts,
  MainWindowPartsProvider,
  type MainWindowPartOptions,
} from "../pages/mainWindowParts";
import { SOUND_CATALOG } from "../player/catalog";
import { FakeAudioContext, FakeClock, FakeFiles, settle } from "./fakeAudio";
import { fakeMediaFactory } from "./fakeMedia";
import { FakePlaylistHost } from "./fakePlaylistHost";
import { MemorySettings } from "./memorySettings";

/**
 * The main window with a stand-in audio output, every loop file and a record in memory;
 * its own lo-fi player gets fake media elements and a playlist host that answers when told.
 */
export async function renderBar(
  stored: unknown = null,
  parts: MainWindowPartOptions = {},
  { holdRead = false } = {},
) {
  const storage = new MemorySettings(stored);
  if (holdRead) storage.hold();
  const context = new FakeAudioContext();
  const files = new FakeFiles(Object.fromEntries(SOUND_CATALOG.map((s) => [s.src, s.id])));
  const media = fakeMediaFactory();
  const playlistHost = new FakePlaylistHost();
  const lofiClock = new FakeClock();
  const make = () =>
    makeMainWindowParts({
      engineOptions: {
        createContext: () => context as unknown as AudioContext,
        createDecoder: () => context as unknown as AudioContext,
        fetch: files.fetch,
        log: { error: vi.fn(), warn: vi.fn() },
        // The output is never put to sleep behind a test's back.
        setTimer: new FakeClock().setTimer,
      },
      settingsStorage: storage,
      lofiOptions: {
        createMedia: media.createMedia,
        fetch: playlistHost.fetch,
        setTimer: lofiClock.setTimer,
        storage: () => null,
        network: new EventTarget(),
        playlistUrl: "https://lofi.test/lofi/playlist.json",
        fallbackUrl: "https://lofi.test/fallback.mp3",
        log: { error: vi.fn(), warn: vi.fn() },
      },
      ...parts,
    });
  const view = render(
    <MainWindowPartsProvider make={make}>
      <MainWindow />
    </MainWindowPartsProvider>,
  );
  await settle();
  return { ...view, storage, context, media, playlistHost, lofiClock, user: userEvent.setup() };
}

/** The main window made of the app's own parts but for those given. */
export function renderAppWindow(parts: MainWindowPartOptions = {}) {
  return render(
    <MainWindowPartsProvider make={() => makeMainWindowParts(parts)}>
      <MainWindow />
    </MainWindowPartsProvider>,
  );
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

/** Switches the bar to its compact layout and waits until it shows it again, faded back in. */
export async function switchToCompact() {
  const bar = screen.getByTestId("floating-bar");
  fireEvent.click(within(bar).getByRole("button", { name: "Compact Mode" }));
  await waitFor(() => {
    expect(within(bar).getByRole("button", { name: "Expand" })).toBeInTheDocument();
    expect(bar).toHaveClass("opacity-100");
  });
}
