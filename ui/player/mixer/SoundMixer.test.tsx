import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { trackEvent } from "../../analytics";
import { settle } from "../../test/fakeAudio";
import { mixerButton, openMixer, renderBar } from "../../test/renderBar";

// The usage events are counted here; the rest of the analytics module stays as it is.
vi.mock(import("../../analytics"), async (importOriginal) => ({
  ...(await importOriginal()),
  trackEvent: vi.fn(),
  initializeAnalytics: vi.fn(),
}));

const SHORTCUTS = [{ action: "toggle-window", shortcut: "Alt+Shift+M", enabled: true }];

const preset = (
  id: string,
  name: string,
  activeSounds: string[],
  createdAt: number,
  extra = {},
) => ({
  id,
  name,
  activeSounds,
  volumes: Object.fromEntries(activeSounds.map((s) => [s, 0.5])),
  createdAt,
  ...extra,
});

const STORED = {
  shortcuts: SHORTCUTS,
  somethingNew: { kept: true },
  activeSounds: ["waves"],
  mixPresets: [
    preset("study", "Study", ["rain", "fire", "wind", "waves", "night", "mystery"], 100),
    preset("sleep", "Sleep", ["brown-noise"], 50, { lastUsedAt: 300 }),
    preset("cafe", "preset-2", ["cafe", "keyboard"], 200),
  ],
};

const selected = (mixer: HTMLElement) =>
  within(mixer)
    .queryAllByRole("button", { pressed: true })
    .map((button) => button.getAttribute("aria-label"));

beforeEach(() => {
  vi.mocked(trackEvent).mockClear();
});

describe("sound mixer without presets", () => {
  it("saves the first preset under the default name and marks it current", async () => {
    const { user, storage } = await renderBar({ shortcuts: SHORTCUTS });
    const mixer = await openMixer(user);
    expect(mixerButton(mixer, "My Presets (0)")).toBeDisabled();
    const savePreset = mixerButton(mixer, "Save Preset");
    expect(savePreset).toBeDisabled();

    await user.click(mixerButton(mixer, "Rain"));
    await user.click(mixerButton(mixer, "Fire"));
    await user.click(savePreset);
    const name = within(mixer).getByRole("textbox", { name: "Preset name..." });
    expect(name).toHaveValue("preset-1");
    expect(name).toHaveFocus();
    await user.clear(name);
    await user.type(name, "  Evening   {Enter}");

    expect(within(mixer).queryByRole("textbox")).not.toBeInTheDocument();
    expect(within(mixer).getByText("Saved")).toBeInTheDocument();
    expect(mixerButton(mixer, /Evening/)).toBeEnabled();
    await settle();
    expect(storage.last).toMatchObject({
      shortcuts: SHORTCUTS,
      activeSounds: ["rain", "fire"],
      mixPresets: [
        { name: "Evening", activeSounds: ["rain", "fire"], volumes: { rain: 0.5, fire: 0.5 } },
      ],
    });
    expect(trackEvent).toHaveBeenCalledWith("preset_saved", {
      preset_id: expect.any(String),
      sounds_count: 2,
    });
  });

  it("cannot save a blank name, and Cancel hides the field", async () => {
    const { user, storage } = await renderBar();
    const mixer = await openMixer(user);
    await user.click(mixerButton(mixer, "Rain"));
    await user.click(mixerButton(mixer, "Save Preset"));
    const name = within(mixer).getByRole("textbox", { name: "Preset name..." });
    await user.clear(name);
    await user.type(name, "   {Enter}");
    expect(mixerButton(mixer, "Save")).toBeDisabled();
    expect(name).toBeInTheDocument();

    await user.click(mixerButton(mixer, "Cancel"));
    expect(within(mixer).queryByRole("textbox")).not.toBeInTheDocument();
    expect(mixerButton(mixer, "Save Preset")).toBeEnabled();
    await settle();
    expect(storage.last?.mixPresets).toEqual([]);
  });
});

describe("sound mixer with presets", () => {
  it("re-applies the most recent preset each time it opens, discarding unsaved changes", async () => {
    const { user, storage } = await renderBar(STORED);
    let mixer = await openMixer(user);
    expect(selected(mixer)).toEqual(["Brown Noise"]);
    expect(mixerButton(mixer, /^Sleep/)).toHaveAttribute("aria-expanded", "false");
    expect(within(mixer).getByText("Saved")).toBeInTheDocument();

    await user.click(mixerButton(mixer, "Rain"));
    expect(mixerButton(mixer, "Save")).toBeEnabled();
    await user.click(screen.getByRole("button", { name: "Close settings" }));
    mixer = await openMixer(user);
    expect(selected(mixer)).toEqual(["Brown Noise"]);
    await settle();
    const stored = storage.last!;
    expect(stored.mixPresets).toEqual(STORED.mixPresets);
    expect(stored).toMatchObject({ shortcuts: SHORTCUTS, somethingNew: { kept: true } });
    expect(trackEvent).not.toHaveBeenCalled();
  });

  it("applies the most recent preset when the mixer opened before the record was read", async () => {
    const { user, storage } = await renderBar(STORED, {}, { holdRead: true });
    const mixer = await openMixer(user);
    expect(selected(mixer)).toEqual([]);
    storage.release();
    await settle();
    expect(selected(mixer)).toEqual(["Brown Noise"]);
    expect(mixerButton(mixer, /^Sleep/)).toBeInTheDocument();
  });

  it("raises the modified flag on a changed volume or selection, and Save clears it", async () => {
    const { user, storage } = await renderBar(STORED);
    const mixer = await openMixer(user);
    const slider = within(mixer).getByRole("slider", { name: "Brown Noise volume" });
    fireEvent.change(slider, { target: { value: "0.8" } });
    await user.click(mixerButton(mixer, "Save"));
    expect(within(mixer).getByText("Saved")).toBeInTheDocument();

    await user.click(mixerButton(mixer, "Rain"));
    expect(mixerButton(mixer, "Save")).toBeInTheDocument();
    await user.click(mixerButton(mixer, "Rain"));
    expect(within(mixer).getByText("Saved")).toBeInTheDocument();
    await settle();
    expect((storage.last?.mixPresets as unknown[])[1]).toMatchObject({
      id: "sleep",
      activeSounds: ["brown-noise"],
      volumes: { "brown-noise": 0.8 },
    });
    expect(trackEvent).toHaveBeenCalledWith("preset_updated", {
      preset_id: "sleep",
      sounds_count: 1,
    });
  });

  it("lists the presets with up to four icons and +N, loads a chosen one and closes", async () => {
    const { user, storage } = await renderBar(STORED);
    const mixer = await openMixer(user);
    await user.click(mixerButton(mixer, /^Sleep/));
    const list = within(mixer).getByRole("list", { name: "My Presets" });
    const rows = within(list).getAllByRole("listitem");
    expect(rows.map((row) => row.textContent)).toEqual(["Study+1", "Sleep", "preset-2"]);
    // Five known sounds and one the catalogue lacks: four icons and +1.
    expect(rows[0]!.querySelectorAll("svg.lucide").length).toBe(4 + 1);
    expect(within(rows[1]!).getByRole("button", { name: "Sleep" })).toHaveAttribute(
      "aria-current",
      "true",
    );

    await user.click(within(rows[0]!).getByRole("button", { name: "Study" }));
    expect(within(mixer).queryByRole("list")).not.toBeInTheDocument();
    expect(selected(mixer)).toEqual(["Fire", "Rain", "Wind", "Waves", "Night"]);
    expect(mixerButton(mixer, /^Study/)).toBeInTheDocument();
    expect(within(mixer).getByText("Saved")).toBeInTheDocument();
    await settle();
    expect(storage.last?.activeSounds).toEqual([
      "rain",
      "fire",
      "wind",
      "waves",
      "night",
      "mystery",
    ]);
    expect(trackEvent).toHaveBeenCalledWith("preset_loaded", {
      preset_id: "study",
      sounds_count: 6,
    });
  });

  it("deletes from the list without choosing; deleting the current one marks the next most recent", async () => {
    const { user, storage } = await renderBar(STORED);
    const mixer = await openMixer(user);
    await user.click(mixerButton(mixer, /^Sleep/));
    await user.click(within(mixer).getByRole("button", { name: "Delete Study" }));
    expect(within(mixer).getAllByRole("listitem")).toHaveLength(2);
    expect(selected(mixer)).toEqual(["Brown Noise"]);

    await user.click(within(mixer).getByRole("button", { name: "Delete Sleep" }));
    // preset-2 is now current, only marked: the mix still differs from it.
    expect(selected(mixer)).toEqual(["Brown Noise"]);
    expect(
      within(mixer).getByRole("button", { name: "preset-2", expanded: true }),
    ).toBeInTheDocument();
    expect(mixerButton(mixer, "Save")).toBeInTheDocument();
    await settle();
    expect((storage.last?.mixPresets as { id: string }[]).map((p) => p.id)).toEqual(["cafe"]);
    expect(vi.mocked(trackEvent).mock.calls).toEqual([
      ["preset_deleted", { preset_id: "study" }],
      ["preset_deleted", { preset_id: "sleep" }],
    ]);

    await user.click(mixerButton(mixer, "Save"));
    await settle();
    expect(storage.last?.mixPresets).toMatchObject([{ id: "cafe", activeSounds: ["brown-noise"] }]);
  });

  it("closes the list on a press outside it", async () => {
    const { user } = await renderBar(STORED);
    const mixer = await openMixer(user);
    await user.click(mixerButton(mixer, /^Sleep/));
    expect(within(mixer).getByRole("list")).toBeInTheDocument();
    await user.click(within(mixer).getByText("Rain"));
    expect(within(mixer).queryByRole("list")).not.toBeInTheDocument();
  });

  it("starts a new preset from silence with the next default name", async () => {
    const { user, storage } = await renderBar(STORED);
    const mixer = await openMixer(user);
    await user.click(mixerButton(mixer, /^Sleep/));
    await user.click(mixerButton(mixer, "New preset (clear all)"));
    expect(within(mixer).queryByRole("list")).not.toBeInTheDocument();
    expect(selected(mixer)).toEqual([]);
    expect(within(mixer).getByRole("textbox")).toHaveValue("preset-3");
    expect(mixerButton(mixer, "My Presets (3)")).toBeEnabled();
    expect(mixerButton(mixer, "Save")).toBeDisabled();
    await settle();
    expect(storage.last?.activeSounds).toEqual([]);

    await user.click(mixerButton(mixer, "Train"));
    await user.click(mixerButton(mixer, "Save"));
    expect(mixerButton(mixer, /^preset-3/)).toBeInTheDocument();
    await settle();
    expect((storage.last?.mixPresets as unknown[]).length).toBe(4);
  });
});

describe("restoring a damaged record", () => {
  it("uses defaults for what is unusable, keeps the rest and loses nothing of the record", async () => {
    const damaged = {
      shortcuts: SHORTCUTS,
      extra: [1, 2, 3],
      activeSounds: ["rain", 17, "nope"],
      volumes: { rain: 4, fire: "loud", wind: 0.2 },
      isMuted: "no",
      language: 5,
      mixPresets: [
        {
          id: "x",
          name: "  ",
          activeSounds: ["stream", "ghost"],
          volumes: { stream: -1 },
          createdAt: 9,
        },
        42,
      ],
    };
    const { user, storage } = await renderBar(damaged);
    const mixer = await openMixer(user);
    // Opening the mixer applied the one preset; its unknown sound is kept but never shown.
    expect(selected(mixer)).toEqual(["Stream"]);
    expect(mixerButton(mixer, /^preset-1/)).toBeInTheDocument();
    await user.click(mixerButton(mixer, "Fire"));
    await waitFor(() => expect(storage.writes.length).toBeGreaterThan(0));
    expect(storage.last).toMatchObject({
      shortcuts: SHORTCUTS,
      extra: [1, 2, 3],
      activeSounds: ["stream", "ghost", "fire"],
      volumes: { rain: 0.5, fire: 0.5, wind: 0.2, stream: 0.5 },
      isMuted: false,
      language: "en",
      mixPresets: [
        { id: "x", name: "preset-1", activeSounds: ["stream", "ghost"], volumes: { stream: 0.5 } },
      ],
    });
  });
});
