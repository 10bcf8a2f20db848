import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { I18nextProvider } from "react-i18next";
import { afterEach, describe, expect, it, vi } from "vitest";
import i18n from "../i18n";
import { PreferencesView } from "./PreferencesView";
import { toPreferencesSection, type PreferencesSection } from "./preferencesSections";

function Broken(): never {
  throw new Error("section failed");
}

function renderView(section: PreferencesSection, content = {}) {
  const onSelect = vi.fn();
  const onClose = vi.fn();
  render(
    <I18nextProvider i18n={i18n}>
      <PreferencesView section={section} content={content} onSelect={onSelect} onClose={onClose} />
    </I18nextProvider>,
  );
  return { onSelect, onClose };
}

afterEach(async () => {
  await i18n.changeLanguage("en");
});

describe("PreferencesView", () => {
  it.each([
    [
      "en",
      "Preferences navigation",
      "Close settings",
      ["Sounds", "Timer", "Focus history", "General", "About"],
    ],
    ["ko-KR", "설정 탐색", "설정 닫기", ["사운드", "타이머", "집중 기록", "일반 설정", "앱 정보"]],
  ])("shows the fixed labels in %s", async (language, navigation, close, labels) => {
    await i18n.changeLanguage(language);
    renderView("history");
    const nav = screen.getByRole("navigation", { name: navigation });
    expect(
      within(nav)
        .getAllByRole("button")
        .map((button) => button.textContent),
    ).toEqual(labels);
    expect(within(nav).getByRole("button", { name: labels[2] })).toHaveAttribute(
      "aria-current",
      "page",
    );
    expect(screen.getByRole("heading")).toHaveTextContent(labels[2]!);
    expect(screen.getByRole("button", { name: close })).toHaveAttribute("title", close);
  });

  it("hands section choices and the close button to its owner", async () => {
    const { onSelect, onClose } = renderView("general");
    await userEvent.click(screen.getByRole("button", { name: "About" }));
    await userEvent.click(screen.getByRole("button", { name: "Close settings" }));
    expect(onSelect).toHaveBeenCalledWith("about");
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each<PreferencesSection>(["sounds", "timer", "history"])(
    "keeps the frame working when the %s section fails",
    (section) => {
      vi.spyOn(console, "error").mockImplementation(() => undefined);
      renderView(section, { [section]: <Broken /> });
      expect(screen.getByText("Something went wrong")).toBeInTheDocument();
      expect(screen.getByRole("navigation")).toBeInTheDocument();
    },
  );

  it.each([
    ["sounds", "sounds"],
    ["about", "about"],
    [undefined, "general"],
    [null, "general"],
    ["Sounds", "general"],
    [3, "general"],
  ])("opens %j as %s", (payload, section) => {
    expect(toPreferencesSection(payload)).toBe(section);
  });
});
