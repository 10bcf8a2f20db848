import { lazy, Suspense } from "react";
import { IN_SHELL } from "../bridge";
import { launchPlayer } from "../player/launchPlayer";

// In the web view the stored mix starts loading while the window's own module is still on its way.
if (IN_SHELL) launchPlayer();

const MainWindow = lazy(() => import("./MainWindow"));

export function MainPage() {
  return (
    <main className="page-main">
      <Suspense fallback={null}>
        <MainWindow />
      </Suspense>
    </main>
  );
}
