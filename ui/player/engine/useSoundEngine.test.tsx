import { act, renderHook } from "@testing-library/react";
import { StrictMode } from "react";
import { describe, expect, it, vi } from "vitest";
import { FakeAudioContext, FakeFiles, settle } from "../../test/fakeAudio";
import { useSoundEngine } from "./useSoundEngine";

function engineOptions() {
  const contexts: FakeAudioContext[] = [];
  const createContext = vi.fn(() => {
    const context = new FakeAudioContext();
    contexts.push(context);
    return context as unknown as AudioContext;
  });
  const files = new FakeFiles({ "/sounds/rain.m4a": "rain" });
  return {
    contexts,
    options: {
      createContext,
      createDecoder: () => new FakeAudioContext() as unknown as AudioContext,
      fetch: files.fetch,
    },
  };
}

describe("useSoundEngine", () => {
  it("opens the graph on mount, re-renders on change and releases it on unmount", async () => {
    const { contexts, options } = engineOptions();
    const { result, unmount } = renderHook(() => useSoundEngine(options));
    expect(contexts).toHaveLength(1);

    act(() => result.current.engine.toggleSound("rain"));
    await act(settle);
    expect(result.current.state).toMatchObject({ activeSounds: ["rain"], isPlaying: true });
    expect(contexts[0]?.sounding()).toEqual(["rain"]);

    unmount();
    expect(contexts[0]?.closed).toBe(true);
    expect(contexts[0]?.sounding()).toEqual([]);
  });

  it("keeps its state through a strict-mode remount with one open graph", async () => {
    const { contexts, options } = engineOptions();
    const { result } = renderHook(() => useSoundEngine(options), { wrapper: StrictMode });
    act(() => result.current.engine.toggleSound("rain"));
    await act(settle);

    expect(contexts.filter((context) => !context.closed)).toHaveLength(1);
    expect(contexts.at(-1)?.sounding()).toEqual(["rain"]);
    expect(result.current.state.activeSounds).toEqual(["rain"]);
  });
});
