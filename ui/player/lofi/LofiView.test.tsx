import { act, fireEvent, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { settle } from "../../test/fakeAudio";
import { renderBar } from "../../test/renderBar";
import type { LofiTrack } from "./lofiPlayback";

const RAIN: LofiTrack = {
  id: "rain",
  title: "Rainy Window",
  artist: "X",
  sources: ["https://cdn.test/r1.mp3", "https://cdn.test/r2.mp3", "https://cdn.test/r3.mp3"],
};
const NIGHT: LofiTrack = {
  id: "night",
  title: "Night Drive",
  artist: "X",
  sources: ["https://cdn.test/n1.mp3"],
  duration: "42:10",
};

const bar = () => screen.getByTestId("floating-bar");
const button = (name: string) => within(bar()).getByRole("button", { name });

/** The bar in lofi mode, its player on [RAIN, NIGHT], the stream sounding. */
async function lofiBar() {
  const rendered = await renderBar();
  fireEvent.click(button("Switch to Lofi"));
  await act(async () => {
    rendered.playlistHost.answer([RAIN, NIGHT]);
    await settle();
  });
  const element = () => rendered.media.current();
  const sound = (event: string) => act(() => element().emit(event));
  sound("playing");
  return { ...rendered, element, sound };
}

describe("lo-fi view", () => {
  it("shows the fallback set until a playlist arrives", async () => {
    await renderBar();
    fireEvent.click(button("Switch to Lofi"));
    expect(bar()).toHaveTextContent("Offline / Fallback");
    expect(bar()).toHaveTextContent("Track 1/1");
    expect(bar()).not.toHaveTextContent("•");
  });

  it("moves through sets and songs with the chevrons and the song buttons", async () => {
    const { element } = await lofiBar();
    expect(bar()).toHaveTextContent("Rainy Window");
    expect(bar()).toHaveTextContent("Track 1/3");

    fireEvent.click(button("Previous Song"));
    expect(bar()).toHaveTextContent("Track 3/3");
    expect(element().src).toBe("https://cdn.test/r3.mp3");
    fireEvent.click(button("Next Song"));
    expect(bar()).toHaveTextContent("Track 1/3");

    fireEvent.click(button("Next Set"));
    expect(bar()).toHaveTextContent("Night Drive");
    expect(bar()).toHaveTextContent("Track 1/1•42:10");
    fireEvent.click(button("Next Set"));
    expect(bar()).toHaveTextContent("Rainy Window");
    fireEvent.click(button("Previous Set"));
    expect(bar()).toHaveTextContent("Night Drive");
  });

  it("shows pause while the stream sounds and play while it is silent", async () => {
    const { element, sound } = await lofiBar();
    fireEvent.click(button("Pause"));
    expect(element().paused).toBe(true);
    sound("pause");
    fireEvent.click(button("Play"));
    expect(element().paused).toBe(false);
    // Buffering keeps the request, but the glyph shows that nothing is heard.
    sound("playing");
    sound("waiting");
    expect(button("Play")).toBeInTheDocument();
  });

  it("silences with the speaker, restores half volume, and follows the slider", async () => {
    const { element } = await lofiBar();
    const slider = within(bar()).getByRole("slider", { name: "Lofi Volume" });
    expect(slider).toHaveAttribute("step", "0.01");

    fireEvent.click(button("Mute Lofi"));
    expect(slider).toHaveValue("0");
    expect(element().volume).toBe(0);
    expect(button("Play")).toBeInTheDocument();
    expect(element().paused).toBe(false);

    fireEvent.click(button("Unmute Lofi"));
    expect(element().volume).toBe(0.5);
    expect(button("Pause")).toBeInTheDocument();

    fireEvent.change(slider, { target: { value: "0.8" } });
    expect(element().volume).toBe(0.8);
    fireEvent.click(button("Mute Lofi"));
    fireEvent.click(button("Unmute Lofi"));
    expect(slider).toHaveValue("0.5");
  });

  it("names the current set in the compact layout", async () => {
    await lofiBar();
    // Outside the shell the window cannot be resized; the layout switches all the same.
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    fireEvent.click(button("Next Set"));
    fireEvent.click(button("Compact Mode"));
    await within(bar()).findByRole("button", { name: "Expand" });
    expect(bar()).toHaveTextContent("Night Drive");
  });
});

describe("the bar's own lo-fi player", () => {
  it("lives as long as the bar: unmounting releases the stream and cancels the fetch", async () => {
    const { unmount, media, playlistHost } = await renderBar();
    fireEvent.click(button("Switch to Lofi"));
    const element = media.current();
    expect(element.paused).toBe(false);
    expect(playlistHost.open).toHaveLength(1);

    unmount();
    expect(element).toMatchObject({ paused: true, released: true });
    expect(playlistHost.requests[0]!.signal.aborted).toBe(true);
  });
});
