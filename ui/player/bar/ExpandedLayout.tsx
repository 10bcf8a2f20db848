import type { ReactNode } from "react";
import type { AudioModeName } from "../audioMode";
import { CompactModeButton } from "./BarButtons";
import { BarDivider } from "./Divider";
import { ModeSwitch } from "./ModeSwitch";

interface ExpandedLayoutProps {
  mode: AudioModeName;
  noiseView: ReactNode;
  lofiView: ReactNode;
  onSwitchMode: () => void;
  onCompact: () => void;
}

/** The full bar: the mode switch, the view of the current mode and the compact button. */
export function ExpandedLayout({
  mode,
  noiseView,
  lofiView,
  onSwitchMode,
  onCompact,
}: ExpandedLayoutProps) {
  return (
    <>
      <ModeSwitch mode={mode} onSwitch={onSwitchMode} />
      <BarDivider />
      {mode === "noise" ? noiseView : lofiView}
      <BarDivider />
      <CompactModeButton onClick={onCompact} />
    </>
  );
}
