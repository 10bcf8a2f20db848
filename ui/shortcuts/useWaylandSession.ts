import { useEffect, useState } from "react";
import { shortcutLog } from "./shortcutLog";
import { shortcuts } from "../bridge";

/** True when the desktop runs Wayland, where X key grabs need an X window in focus. */
export function useWaylandSession(inShell: boolean): boolean {
  const [wayland, setWayland] = useState(false);
  useEffect(() => {
    if (!inShell) return;
    let active = true;
    shortcuts
      .sessionType()
      .then((type) => {
        if (active) setWayland(type === "wayland");
      })
      .catch((error: unknown) => shortcutLog.error("Failed to read the session type:", error));
    return () => {
      active = false;
    };
  }, [inShell]);
  return wayland;
}
