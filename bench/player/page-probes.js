// Probes bench/player/run installs in the app's main page through WebDriver. They only
// observe: nothing in the app is replaced except by a wrapper that calls the original.
//
// - clicks: the page time of every click event (a capturing listener on the document);
// - loopStarts(): the engine's own marks `murmel:loop started <id>` (performance.mark, set as
//   it starts a loop, however the loop is played), with their page time;
// - outputRequests: every AudioContext suspend and resume (none when the page has no
//   AudioContext);
// - React commits: the root fiber's `current` is reassigned exactly once per commit, so an
//   accessor on the FiberRoot counts commits; in each, components that ran their render
//   function carry the PerformedWork flag (followed down subtreeFlags so that subtrees
//   React skipped, which keep old flags, are not counted);
// - DOM changes: a MutationObserver on the whole document;
// - animations: CSS animations and transitions running at the time of asking.
"use strict";

(() => {
  if (window.__bench) return;
  const PERFORMED_WORK = 1;
  const COMPONENT_TAGS = new Set([0, 1, 11, 14, 15]); // function, class, forwardRef, memo
  const LOOP_STARTED = "murmel:loop started ";
  const bench = (window.__bench = {
    clicks: [],
    commits: 0,
    renders: 0,
    mutations: 0,
  });

  document.addEventListener("click", (event) => bench.clicks.push(event.timeStamp), true);

  // Every suspend and resume the page asks of an audio output, with the page time.
  bench.outputRequests = [];
  for (const what of typeof AudioContext === "undefined" ? [] : ["suspend", "resume"]) {
    const original = AudioContext.prototype[what];
    AudioContext.prototype[what] = function (...args) {
      bench.outputRequests.push({ what, at: performance.now() });
      return original.apply(this, args);
    };
  }

  // Marks are kept by the page in the order they were set.
  bench.loopStarts = () =>
    performance
      .getEntriesByType("mark")
      .filter((mark) => mark.name.startsWith(LOOP_STARTED))
      .map((mark) => ({
        id: mark.name.slice(LOOP_STARTED.length),
        at: mark.startTime,
      }));

  function renderedComponents(fiber) {
    let count = 0;
    const stack = [fiber];
    while (stack.length) {
      const node = stack.pop();
      if (COMPONENT_TAGS.has(node.tag) && node.flags & PERFORMED_WORK) count++;
      if (!(node.subtreeFlags & PERFORMED_WORK)) continue;
      for (let child = node.child; child; child = child.sibling) stack.push(child);
    }
    return count;
  }

  const container = [...document.querySelectorAll("body, body *")].find((element) =>
    Object.keys(element).some((key) => key.startsWith("__reactContainer$")),
  );
  if (!container) throw new Error("no React root in the page");
  const key = Object.keys(container).find((name) => name.startsWith("__reactContainer$"));
  const fiberRoot = container[key].stateNode;
  let current = fiberRoot.current;
  Object.defineProperty(fiberRoot, "current", {
    configurable: true,
    get: () => current,
    set(next) {
      current = next;
      bench.commits++;
      bench.renders += renderedComponents(next);
    },
  });

  new MutationObserver((records) => {
    bench.mutations += records.length;
  }).observe(document, {
    subtree: true,
    childList: true,
    attributes: true,
    characterData: true,
  });

  bench.runningAnimations = () =>
    document.getAnimations().filter((animation) => animation.playState === "running").length;
})();
