import type { Page } from "@playwright/test";

export interface RecordedCall {
  cmd: string;
  args?: Record<string, unknown>;
}

declare global {
  interface Window {
    __shellCalls?: RecordedCall[];
  }
}

interface FakeShellOptions {
  /** What `dialog_content` answers; an error text makes it fail with that text. */
  dialogContent?: Record<string, unknown> | { error: string };
  /** Installs the stand-in only once the page's scripts have run. */
  late?: boolean;
}

/**
 * Gives the page a stand-in for the shell's bridge global that records every command.
 * Like the real dialog windows, it refuses the window operations.
 */
export async function installFakeShell(page: Page, options: FakeShellOptions = {}) {
  await page.addInitScript(({ dialogContent, late }) => {
    const calls: RecordedCall[] = [];
    const install = () => {
      window.__shellCalls = calls;
      window.__DESKVIEW__ = {
        label: "dialog-1",
        invoke: async (cmd, args) => {
          calls.push({ cmd, args });
          if (cmd.startsWith("window|")) throw "Permission denied";
          if (cmd === "dialog_content") {
            if (dialogContent && "error" in dialogContent) throw dialogContent.error;
            return dialogContent ?? null;
          }
          return null;
        },
        listen: async (event) => {
          calls.push({ cmd: `listen ${event}` });
          return async () => undefined;
        },
        emit: async (event) => {
          calls.push({ cmd: `emit ${event}` });
        },
      };
    };
    if (late) document.addEventListener("DOMContentLoaded", install);
    else install();
  }, options);
}

export function shellCalls(page: Page): Promise<RecordedCall[]> {
  return page.evaluate(() => window.__shellCalls ?? []);
}
