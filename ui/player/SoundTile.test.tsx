import { render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { findCatalogSound } from "./catalog";
import { SoundTile } from "./SoundTile";

describe("sound tile", () => {
  // The tooltip opens under the pointer, which is where a selected tile's pop-up hangs.
  it.each([
    { selected: false, placement: "bar", tooltip: "Rain" },
    { selected: true, placement: "bar", tooltip: null },
    { selected: true, placement: "mixer", tooltip: null },
  ] as const)(
    "selected $selected in the $placement: tooltip $tooltip, named Rain either way",
    ({ selected, placement, tooltip }) => {
      render(
        <SoundTile
          sound={findCatalogSound("rain")!}
          selected={selected}
          volume={0.5}
          placement={placement}
          onToggle={vi.fn()}
          onVolumeChange={vi.fn()}
        />,
      );
      const tile = screen.getByRole("button", { name: "Rain" });
      expect(tile.getAttribute("title")).toBe(tooltip);
    },
  );
});
