import type { ReactNode } from "react";
import { createRoot } from "react-dom/client";
import "../styles.css";

/** Replaces the page's pre-rendered placeholder with the live interface. */
export function mount(content: ReactNode): void {
  const container = document.getElementById("root");
  if (!container) throw new Error("The page has no #root element");
  container.replaceChildren();
  createRoot(container).render(content);
}
