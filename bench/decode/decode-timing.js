// Times one loop as the player's engine loads it: fetch the file, then decodeAudioData on an
// AudioContext at the page's default rate (one context for every loop, as the engine has).
// With ownRate it also decodes the same bytes once more at the file's own rate, where the
// decoder has nothing to resample. Runs in WebKitGTK (WebDriver) and in Chromium (playwright).
"use strict";

async function timeLoopDecode(url, ownRate) {
  const context = (globalThis.__benchDecodeContext ??= new AudioContext());
  const requested = performance.now();
  const response = await fetch(url);
  if (!response.ok) throw new Error(`fetch ${url}: HTTP ${response.status}`);
  const bytes = await response.arrayBuffer();
  const fetched = performance.now();
  const copy = ownRate ? bytes.slice(0) : null; // decodeAudioData detaches its argument
  const buffer = await context.decodeAudioData(bytes);
  const decoded = performance.now();
  const result = {
    fetchMs: fetched - requested,
    decodeMs: decoded - fetched,
    totalMs: decoded - requested,
    bytes: copy ? copy.byteLength : 0,
    frames: buffer.length,
    channels: buffer.numberOfChannels,
    rate: buffer.sampleRate,
  };
  if (copy) {
    const own = new OfflineAudioContext(1, 1, ownRate);
    const started = performance.now();
    const ownBuffer = await own.decodeAudioData(copy);
    result.ownRateDecodeMs = performance.now() - started;
    result.ownRateFrames = ownBuffer.length;
  }
  return result;
}
