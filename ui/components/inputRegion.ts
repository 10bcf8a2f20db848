import { useEffect } from "react";
import { getCurrentWindow, IN_SHELL, type InputArea } from "../bridge";

/** Spread on an element whose box takes the window's clicks while it is in the page. */
export const TAKES_CLICKS = { "data-input-region": "" } as const;
const MARKED = "[data-input-region]";

/** The boxes of the marked elements in viewport pixels; shadows lie outside them. */
export function inputAreas(root: ParentNode): InputArea[] {
  return [...root.querySelectorAll<HTMLElement>(MARKED)].flatMap((element) => {
    const box = element.getBoundingClientRect();
    if (box.width <= 0 || box.height <= 0) return [];
    const radius = parseFloat(getComputedStyle(element).borderTopLeftRadius) || 0;
    return [{ x: box.left, y: box.top, width: box.width, height: box.height, radius }];
  });
}

const KEYS = ["x", "y", "width", "height", "radius"] as const;

const sameAreas = (a: readonly InputArea[], b: readonly InputArea[]) =>
  a.length === b.length && a.every((area, i) => KEYS.every((key) => area[key] === b[i]?.[key]));

export interface InputRegionOptions {
  send: (areas: readonly InputArea[] | null) => Promise<unknown>;
  root?: HTMLElement;
  nextFrame?: (run: () => void) => void;
}

/**
 * Keeps the window's input region on the marked elements until the returned stop, which
 * gives the window back its whole area. The region follows every change of the
 * page that can move or resize a marked element: its tree, its styles, the viewport, the end
 * of a transition. Changes are gathered per frame and only a different region is sent.
 */
export function trackInputRegion({
  send,
  root = document.body,
  nextFrame = (run) => requestAnimationFrame(run),
}: InputRegionOptions): () => void {
  let sent: InputArea[] | null = null;
  let pending = false;
  let stopped = false;
  const resizes = new ResizeObserver(() => schedule());
  const observed = new Set<Element>();

  const update = () => {
    pending = false;
    if (stopped) return;
    const marked = new Set(root.querySelectorAll(MARKED));
    observed.forEach((element) => {
      if (!marked.has(element)) resizes.unobserve(element);
    });
    marked.forEach((element) => {
      if (!observed.has(element)) resizes.observe(element);
    });
    observed.clear();
    marked.forEach((element) => observed.add(element));
    const areas = inputAreas(root);
    if (sent && sameAreas(sent, areas)) return;
    sent = areas;
    send(areas).catch(() => {
      // The region is sent again with the next change.
      sent = null;
    });
  };
  const schedule = () => {
    if (pending || stopped) return;
    pending = true;
    nextFrame(update);
  };

  const mutations = new MutationObserver(schedule);
  mutations.observe(root, {
    subtree: true,
    childList: true,
    attributes: true,
    characterData: true,
  });
  const settled = ["resize", "transitionend", "transitioncancel", "animationend"] as const;
  settled.forEach((type) => window.addEventListener(type, schedule, true));
  schedule();

  return () => {
    stopped = true;
    mutations.disconnect();
    resizes.disconnect();
    settled.forEach((type) => window.removeEventListener(type, schedule, true));
    void send(null).catch(() => undefined);
  };
}

const sendToWindow = async (areas: readonly InputArea[] | null) =>
  (await getCurrentWindow()).setInputRegion(areas);

/** While mounted in the shell, only the marked elements of the page take the window's clicks. */
export function useInputRegion(): void {
  useEffect(() => (IN_SHELL ? trackInputRegion({ send: sendToWindow }) : undefined), []);
}
