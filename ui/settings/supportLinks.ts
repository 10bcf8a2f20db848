import { IN_SHELL, openUrl } from "../bridge";

const FEEDBACK_SUBJECT = "Murmel Feedback";

export function feedbackMailUrl(address: string): string {
  return `mailto:${address}?subject=${encodeURIComponent(FEEDBACK_SUBJECT)}`;
}

/** The link as a page opens it without the shell's help. */
export type PageOpener = (url: string) => void;

export const openInPage: PageOpener = (url) => {
  window.open(url, "_blank", "noopener,noreferrer");
};

/**
 * Hands the link to the desktop's handler for it through the shell; when that fails, or
 * outside the shell, the page opens the link itself.
 */
export async function openSupportLink(url: string, fallback: PageOpener = openInPage) {
  if (IN_SHELL) {
    try {
      await openUrl(url);
      return;
    } catch (error) {
      console.error("Failed to open link through the shell:", error);
    }
  }
  fallback(url);
}
