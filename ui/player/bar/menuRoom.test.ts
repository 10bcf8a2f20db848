import { describe, expect, it } from "vitest";
import type { WindowSize } from "../../bridge";
import { MenuRoom, type MenuRoomWindow } from "./menuRoom";
import { WindowSteps } from "./windowSteps";

/** A window at a scale factor; `lag` keeps reporting the size from before the last resize. */
class FakeWindow implements MenuRoomWindow {
  sizes: WindowSize[] = [];
  failNext = false;
  lag = false;
  private reported: { width: number; height: number };

  constructor(
    public width: number,
    public height: number,
    private readonly scale = 1,
  ) {
    this.reported = { width, height };
  }

  innerSize = async () => (this.lag ? this.reported : { width: this.width, height: this.height });
  scaleFactor = async () => this.scale;
  setSize = async (size: WindowSize) => {
    if (this.failNext) {
      this.failNext = false;
      throw new Error("window gone");
    }
    this.reported = { width: this.width, height: this.height };
    this.sizes.push(size);
    this.width = size.width * this.scale;
    this.height = size.height * this.scale;
    return null;
  };
}

const roomOn = (window: FakeWindow) => new MenuRoom(new WindowSteps(async () => window));

describe("menu room", () => {
  it("grows the window in logical points and gives exactly that back", async () => {
    const window = new FakeWindow(1488, 200, 2);
    const room = roomOn(window);
    await room.grow(300);
    expect(window.sizes).toEqual([{ kind: "logical", width: 744, height: 400 }]);
    await room.shrink();
    expect(window.sizes.at(-1)).toEqual({ kind: "logical", width: 744, height: 100 });
    await room.shrink();
    expect(window.sizes).toHaveLength(2);
  });

  it("keeps the size another layout gave the window meanwhile", async () => {
    const window = new FakeWindow(744, 100);
    const room = roomOn(window);
    await room.grow(250);
    window.width = 500;
    window.height = 60;
    await room.shrink();
    expect(window.sizes).toHaveLength(1);
  });

  it("never gives back more than it took while the window still reports its old height", async () => {
    const window = new FakeWindow(744, 100);
    const room = roomOn(window);
    await room.grow(250);
    window.lag = true;
    await room.shrink();
    expect(window.sizes.at(-1)).toEqual({ kind: "logical", width: 744, height: 100 });
  });

  it("takes the update notice's height change into account", async () => {
    const window = new FakeWindow(744, 100);
    const room = roomOn(window);
    await room.grow(250);
    window.height += 28;
    await room.shrink();
    expect(window.sizes.at(-1)).toEqual({ kind: "logical", width: 744, height: 128 });
  });

  it("does not grow for no room, nor twice", async () => {
    const window = new FakeWindow(744, 100);
    const room = roomOn(window);
    await room.grow(0);
    await room.grow(-20);
    expect(window.sizes).toEqual([]);
    await room.grow(200);
    await room.grow(200);
    expect(window.sizes).toEqual([{ kind: "logical", width: 744, height: 300 }]);
  });

  it("goes on after a failing step", async () => {
    const window = new FakeWindow(744, 100);
    const room = roomOn(window);
    window.failNext = true;
    await room.grow(200);
    await room.shrink();
    await room.grow(150);
    expect(window.sizes).toEqual([{ kind: "logical", width: 744, height: 250 }]);
  });
});
