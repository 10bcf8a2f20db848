import { act, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import "../../i18n";
import { soundList } from "../../player";
import { ownSound } from "../../test/fakeOwnSounds";
import { listened } from "../../test/listeningSessions";
import { FocusSessionCard } from "../focus/FocusSessionCard";
import { ListeningSessionCard } from "../listening/ListeningSessionCard";

const TIN = ownSound("aaa", "Rain on tin");
const KETTLE = "custom-bbb000000000";
const NEVER = "custom-ccc000000000";
const SOUNDS = ["rain", TIN.id, KETTLE, NEVER];

afterEach(() => soundList.replace({ sounds: [], removed: {} }));

describe("sounds in history", () => {
  it("show an own sound by its name and a removed one by its last name, following renames", () => {
    soundList.replace({ sounds: [TIN], removed: { [KETTLE]: "Old kettle" } });
    const startedAt = new Date(2027, 0, 4, 9).getTime();
    render(
      <ul>
        <FocusSessionCard
          language="en"
          session={{
            id: "f",
            mode: "timer",
            targetSeconds: 1500,
            actualSeconds: 1500,
            completed: true,
            startedAt,
            endedAt: startedAt + 1_500_000,
            activeSounds: SOUNDS,
          }}
        />
        <ListeningSessionCard
          language="en"
          session={listened("l", startedAt, 600, { activeSounds: SOUNDS })}
        />
      </ul>,
    );
    const focusSounds = () =>
      screen.getAllByRole("img").map((icon) => icon.getAttribute("aria-label"));
    expect(focusSounds()).toEqual(["Rain", "Rain on tin", "Old kettle"]);
    const listening = screen.getByRole("list", { name: "sounds" });
    expect(
      within(listening)
        .getAllByRole("listitem")
        .map((item) => item.textContent),
    ).toEqual(["Rain", "Rain on tin", "Old kettle"]);

    act(() =>
      soundList.replace({
        sounds: [{ ...TIN, name: "Tin roof" }],
        removed: { [KETTLE]: "Old kettle" },
      }),
    );
    expect(focusSounds()).toEqual(["Rain", "Tin roof", "Old kettle"]);
    expect(listening).toHaveTextContent("Tin roof");
  });
});
