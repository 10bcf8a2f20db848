import type { ListeningRecorder } from "./listeningRecorder";
import type { ListeningMode } from "./listeningSession";

/** What plays, as the floating bar sees it. */
export interface PlaybackView {
  /** The lo-fi stream sounds at a volume above 0. */
  readonly lofiPlaying: boolean;
  /** The ambient mix can be heard. */
  readonly mixPlaying: boolean;
  readonly selection: readonly string[];
  readonly lofiTitle: string;
}

export function listeningMode(view: PlaybackView): ListeningMode | "none" {
  if (view.lofiPlaying) return "lofi";
  if (view.mixPlaying && view.selection.length > 0) return "noise";
  return "none";
}

const sameSet = (a: readonly string[], b: readonly string[]) => {
  const inA = new Set(a);
  const inB = new Set(b);
  return inA.size === inB.size && [...inA].every((id) => inB.has(id));
};

/**
 * Turns changes of playback into listening sessions: silence pauses the open session, and
 * anything new that plays (another mode, another set of sounds, another track, or playback
 * again after a pause) opens a new one. It never changes playback itself.
 */
export class ListeningObserver {
  private mode: ListeningMode | "none" = "none";
  private sounds: readonly string[] = [];
  private title = "";

  constructor(private readonly recorder: ListeningRecorder) {}

  observe(view: PlaybackView): void {
    const mode = listeningMode(view);
    if (mode === "none") {
      if (this.mode !== "none") this.recorder.pauseSession();
    } else if (
      mode !== this.mode ||
      (mode === "noise" && !sameSet(view.selection, this.sounds)) ||
      (mode === "lofi" && view.lofiTitle !== this.title)
    ) {
      if (mode === "noise") this.recorder.startSession("noise", view.selection);
      else this.recorder.startSession("lofi", [], view.lofiTitle || undefined);
    }
    this.mode = mode;
    this.sounds = [...view.selection];
    this.title = view.lofiTitle;
  }
}
