import { invoke } from "./core";

/** What the desktop's media controls show; see the media player facility. */
export interface PublishedMedia {
  readonly status: "Playing" | "Paused" | "Stopped";
  readonly title: string;
  readonly artist: string;
  readonly track: string;
  readonly volume: number;
  /** Whether Next and Previous have somewhere to go. */
  readonly canGoNext: boolean;
  readonly canGoPrevious: boolean;
}

export async function publishMedia(media: PublishedMedia): Promise<void> {
  await invoke("media|publish", { ...media });
}

/** On: the app is a media player on the session bus; off: it is not, from this moment. */
export async function enableMediaPlayer(on: boolean): Promise<void> {
  await invoke("media|enable", { on });
}
