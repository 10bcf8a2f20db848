import { act, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { ownSound } from "../../test/fakeOwnSounds";
import { mixerButton, openMixer, renderBar } from "../../test/renderBar";
import { soundList } from "./soundList";

// The page's list, as the shell would have filled it; outside the shell nobody else does.
const TIN = ownSound("aaa", "Rain on tin");
const BIRDS = ownSound("bbb", "Garden birds");

const bar = () => screen.getByTestId("floating-bar");
const pageLabels = () =>
  within(bar())
    .getAllByRole("slider")
    .map((slider) => slider.getAttribute("aria-label")!.replace(" volume", ""));
const turn = (name: "Next sounds" | "Previous sounds") =>
  fireEvent.click(within(bar()).getByRole("button", { name }));

afterEach(() => soundList.replace({ sounds: [], removed: {} }));

describe("own sounds in the bar and the mixer", () => {
  it("follow the built-in sounds on the bar's pages, which grow and shrink with them", async () => {
    soundList.replace({ sounds: [TIN], removed: {} });
    await renderBar();
    turn("Previous sounds");
    expect(pageLabels()).toEqual(["Rain on tin"]);
    turn("Previous sounds");
    expect(pageLabels()).toEqual(["Brown Noise", "Leaves", "Dripping"]);
    turn("Next sounds");
    turn("Next sounds");
    expect(pageLabels()).toEqual(["Stream", "Fire", "Rain"]);

    turn("Previous sounds");
    act(() => soundList.replace({ sounds: [], removed: { [TIN.id]: TIN.name } }));
    // The page shown is gone: the last page there is shows, and paging goes on from it.
    expect(pageLabels()).toEqual(["Brown Noise", "Leaves", "Dripping"]);
    turn("Next sounds");
    expect(pageLabels()).toEqual(["Stream", "Fire", "Rain"]);
  });

  it("are listed after the 18 built-in sounds in the mixer, under their names", async () => {
    soundList.replace({ sounds: [TIN, BIRDS], removed: {} });
    const { user } = await renderBar();
    const mixer = await openMixer(user);
    const tiles = within(mixer)
      .getAllByRole("button", { pressed: false })
      .map((button) => button.getAttribute("aria-label"));
    expect(tiles.slice(16, 20)).toEqual(["Leaves", "Dripping", "Rain on tin", "Garden birds"]);
    await user.click(mixerButton(mixer, "Garden birds"));
    expect(mixerButton(mixer, "Garden birds")).toHaveAttribute("aria-pressed", "true");
  });

  it("have no controls to add them outside the desktop app", async () => {
    const { user } = await renderBar();
    const mixer = await openMixer(user);
    expect(within(mixer).queryByRole("button", { name: "Add your own sound…" })).toBeNull();
    expect(within(mixer).queryByRole("region", { name: "Your own sounds" })).toBeNull();
  });

  it("that were removed leave a note on the presets that held them", async () => {
    soundList.replace({ sounds: [TIN], removed: { [BIRDS.id]: "Garden birds" } });
    const { user, storage } = await renderBar({
      mixPresets: [
        {
          id: "garden",
          name: "Garden",
          activeSounds: [BIRDS.id, "wind", TIN.id],
          volumes: { [BIRDS.id]: 0.4, wind: 0.5, [TIN.id]: 0.6 },
          createdAt: 1,
        },
      ],
    });
    const mixer = await openMixer(user);
    await user.click(mixerButton(mixer, /^Garden/));
    const list = within(mixer).getByRole("list", { name: "My Presets" });
    expect(within(list).getByText("Garden birds was removed")).toBeInTheDocument();
    expect(storage.last?.mixPresets).toEqual([
      expect.objectContaining({
        activeSounds: ["wind", TIN.id],
        volumes: { wind: 0.5, [TIN.id]: 0.6 },
        removedSounds: ["Garden birds"],
      }),
    ]);
  });
});
