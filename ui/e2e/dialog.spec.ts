import { expect, test } from "@playwright/test";
import { installFakeShell, shellCalls } from "./fakeShell";

const updateQuestion = {
  title: "Update available",
  message: "Murmel 0.5.0 is ready. Install it now?",
  kind: "update",
  confirm: "Install",
  cancel: "Later",
};

async function responses(page: Parameters<typeof shellCalls>[0]) {
  return (await shellCalls(page)).filter((call) => call.cmd === "dialog_respond");
}

test.describe("message dialog inside the shell", () => {
  test("shows its content with the primary button focused", async ({ page }) => {
    await installFakeShell(page, { dialogContent: updateQuestion });
    await page.goto("/dialog.html");
    const dialog = page.getByRole("alertdialog", { name: "Update available" });
    await expect(dialog).toBeVisible();
    await expect(dialog.getByText("Murmel 0.5.0 is ready. Install it now?")).toBeVisible();
    await expect(page.getByRole("img", { name: "Download" })).toBeVisible();
    await expect(page.getByRole("button", { name: "Install" })).toBeFocused();
    await expect(page.getByRole("button", { name: "Later" })).toBeVisible();
    expect((await shellCalls(page)).map((call) => call.cmd)).toEqual([
      "dialog_content",
      "window|show",
      "window|set_focus",
    ]);
  });

  for (const [key, confirmed] of [
    ["Enter", true],
    ["Escape", false],
  ] as const) {
    test(`${key} answers ${confirmed}`, async ({ page }) => {
      await installFakeShell(page, { dialogContent: updateQuestion });
      await page.goto("/dialog.html");
      await expect(page.getByRole("button", { name: "Install" })).toBeFocused();
      await page.keyboard.press(key);
      await expect
        .poll(() => responses(page))
        .toEqual([{ cmd: "dialog_respond", args: { confirmed } }]);
      await expect(page.getByRole("button", { name: "Install" })).toBeDisabled();
    });
  }

  test("shows the error state when the content cannot be fetched", async ({ page }) => {
    await installFakeShell(page, { dialogContent: { error: "Dialog not found" } });
    await page.goto("/dialog.html");
    await expect(page.getByRole("heading", { name: "Unable to open message" })).toBeVisible();
    await expect(page.getByText("Please close this window and try again.")).toBeVisible();
    await page.getByRole("button", { name: "Close" }).click();
    await expect
      .poll(() => responses(page))
      .toEqual([{ cmd: "dialog_respond", args: { confirmed: false } }]);
  });
});

test.describe("message dialog in a plain browser", () => {
  test("says it cannot open the message", async ({ page }) => {
    await page.goto("/dialog.html");
    await expect(page.getByRole("heading", { name: "Unable to open message" })).toBeVisible();
    await expect(page.getByText("Please close this window and try again.")).toBeVisible();
    await expect(page.getByRole("button", { name: "Close" })).toBeVisible();
  });
});
