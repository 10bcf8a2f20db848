import { readPlaylist, type Playlist } from "./playlist";

export const PLAYLIST_CACHE_KEY = "murmel.lofi-playlist.v1";

/** Where the last valid playlist is kept; null when the page has no web storage. */
export type CacheStorage = () => Pick<Storage, "getItem" | "setItem"> | null;

export const webStorage: CacheStorage = () => {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
};

/** The cached playlist, or null when there is none or it is not a valid one. */
export function readCachedPlaylist(storage: CacheStorage): Playlist | null {
  try {
    const text = storage()?.getItem(PLAYLIST_CACHE_KEY);
    return text ? readPlaylist(JSON.parse(text)) : null;
  } catch {
    return null;
  }
}

/** Keeps the playlist for the next start; a storage that refuses it is left as it is. */
export function writeCachedPlaylist(storage: CacheStorage, playlist: Playlist): void {
  try {
    storage()?.setItem(PLAYLIST_CACHE_KEY, JSON.stringify(playlist));
  } catch {
    // Without a cache the next start plays the fallback until the fetch succeeds.
  }
}
