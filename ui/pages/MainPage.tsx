import { lazy, Suspense } from "react";
import { IN_SHELL } from "../bridge";
import { launchPlayer } from "../player/launchPlayer";

// In the web view the stored mix starts loading while the bar's own module is still on its way.
if (IN_SHELL) launchPlayer();

const FloatingBar = lazy(() => import("../player/FloatingBar"));

export function MainPage() {
  return (
    <main className="page-main">
      <Suspense fallback={null}>
        <FloatingBar />
      </Suspense>
    </main>
  );
}
