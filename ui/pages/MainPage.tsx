import { lazy, Suspense } from "react";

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
