export { findSound, type Sound } from "./catalog";
export type { LofiPlaybackState } from "./lofi/lofiPlayback";
