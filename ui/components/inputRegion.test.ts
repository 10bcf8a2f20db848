import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { InputArea } from "../bridge";
import { trackInputRegion } from "./inputRegion";

// jsdom lays nothing out: each element's box and radius come from its data attributes.
type Box = [x: number, y: number, width: number, height: number];

function place(element: HTMLElement, [x, y, width, height]: Box, radius = 0) {
  element.getBoundingClientRect = () =>
    ({ left: x, top: y, width, height, right: x + width, bottom: y + height }) as DOMRect;
  element.style.borderTopLeftRadius = `${radius}px`;
}

function marked(box: Box, radius = 0) {
  const element = document.createElement("div");
  element.setAttribute("data-input-region", "");
  place(element, box, radius);
  return element;
}

class FakeResizeObserver {
  static all: FakeResizeObserver[] = [];
  observed = new Set<Element>();
  constructor(readonly callback: () => void) {
    FakeResizeObserver.all.push(this);
  }
  observe = (element: Element) => this.observed.add(element);
  unobserve = (element: Element) => this.observed.delete(element);
  disconnect = () => this.observed.clear();
}

describe("trackInputRegion", () => {
  let root: HTMLElement;
  let frames: Array<() => void>;
  let sent: Array<readonly InputArea[] | null>;
  const flush = async () => {
    await Promise.resolve(); // mutation records are delivered as a microtask
    frames.splice(0).forEach((run) => run());
  };

  beforeEach(() => {
    root = document.createElement("main");
    document.body.append(root);
    frames = [];
    sent = [];
    FakeResizeObserver.all = [];
    vi.stubGlobal("ResizeObserver", FakeResizeObserver);
  });
  afterEach(() => {
    root.remove();
    vi.unstubAllGlobals();
  });

  const start = () =>
    trackInputRegion({
      root,
      send: async (areas) => void sent.push(areas),
      nextFrame: (run) => frames.push(run),
    });

  it("sends the marked boxes with their corner radius, once per change, and the whole window at the end", async () => {
    const pill = marked([12, 18, 720, 64], 32);
    root.append(pill, document.createElement("div"));
    const stop = start();
    await flush();
    expect(sent).toEqual([[{ x: 12, y: 18, width: 720, height: 64, radius: 32 }]]);

    // A change elsewhere in the page that moves nothing sends nothing.
    root.append(document.createElement("span"));
    await flush();
    expect(sent).toHaveLength(1);

    // A menu opens below the pill; a box of no size takes no clicks.
    const menu = marked([500, 88, 208, 320], 12);
    root.append(menu, marked([0, 0, 0, 0]));
    await flush();
    expect(sent.at(-1)).toEqual([
      { x: 12, y: 18, width: 720, height: 64, radius: 32 },
      { x: 500, y: 88, width: 208, height: 320, radius: 12 },
    ]);

    // The pill resizes without a change of the tree: its observer tells.
    place(pill, [134, 8, 232, 44], 22);
    const observer = FakeResizeObserver.all[0]!;
    expect(observer.observed).toContain(pill);
    observer.callback();
    await flush();
    expect(sent.at(-1)?.[0]).toEqual({ x: 134, y: 8, width: 232, height: 44, radius: 22 });

    menu.remove();
    await flush();
    expect(sent.at(-1)).toHaveLength(1);
    expect(observer.observed).not.toContain(menu);

    stop();
    expect(sent.at(-1)).toBeNull();
    root.append(marked([1, 1, 1, 1]));
    await flush();
    expect(sent.at(-1)).toBeNull();
  });

  it("sends the region again after a failed send", async () => {
    root.append(marked([12, 18, 720, 64]));
    let fail = true;
    const calls: number[] = [];
    trackInputRegion({
      root,
      send: async () => {
        calls.push(1);
        if (fail) throw new Error("refused");
      },
      nextFrame: (run) => frames.push(run),
    });
    await flush();
    fail = false;
    window.dispatchEvent(new Event("resize"));
    await flush();
    expect(calls).toHaveLength(2);
  });
});
