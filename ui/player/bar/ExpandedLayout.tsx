import type { ReactNode } from "react";
import type { AudioModeName } from "../audioMode";
import { CompactModeButton } from "./BarButtons";
import { BarDivider } from "./Divider";
import { FallbackMenu } from "./FallbackMenu";
import { ModeSwitch } from "./ModeSwitch";

interface ExpandedLayoutProps {
  mode: AudioModeName;
  noiseView: ReactNode;
  timerSlot?: ReactNode;
  onSwitchMode: () => void;
  onCompact: () => void;
}

/**
 * The full bar: the mode switch, the view of the current mode and the compact button.
 * The lo-fi view has no player to show yet, so its place stays empty.
 */
export function ExpandedLayout({
  mode,
  noiseView,
  timerSlot,
  onSwitchMode,
  onCompact,
}: ExpandedLayoutProps) {
  return (
    <>
      <ModeSwitch mode={mode} onSwitch={onSwitchMode} />
      <BarDivider />
      {mode === "noise" ? (
        noiseView
      ) : (
        <>
          <span className="flex-1" />
          {timerSlot && (
            <>
              <BarDivider />
              {timerSlot}
            </>
          )}
        </>
      )}
      <BarDivider />
      <FallbackMenu />
      <CompactModeButton onClick={onCompact} />
    </>
  );
}
