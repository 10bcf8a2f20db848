// Decodes loop files with this engine's decodeAudioData and measures what a looping
// buffer source would play: length, silence at either end, and the jump at the wrap.
"use strict";

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
}

function rms(data, from, to) {
  let sum = 0;
  for (let i = from; i < to; i++) sum += data[i] * data[i];
  return Math.sqrt(sum / Math.max(1, to - from));
}

function measureChannel(data, rate) {
  const n = data.length;
  const diffs = new Float32Array(n - 1);
  for (let i = 1; i < n; i++) diffs[i - 1] = Math.abs(data[i] - data[i - 1]);
  diffs.sort();
  const edge = Math.round(0.05 * rate);
  return {
    p999: percentile(diffs, 0.999),
    seamJump: Math.abs(data[0] - data[n - 1]),
    rmsAll: rms(data, 0, n),
    rmsHead: rms(data, 0, edge),
    rmsTail: rms(data, n - edge, n),
  };
}

// The level of the whole loop in 50 ms windows, in dB: the window centred on the wrap, and
// the 1st percentile of windows starting every 5 ms around the circle. The loop starts at
// its quietest moment, so a pause that falls to a hole, far under the loop's ordinary
// quiet, shows at the wrap. Measured on all channels' power (headphones) and on the power
// of their sum (one speaker, where channels in opposite phase cancel); the deeper lull of
// the two is returned.
function wrapLevelOf(power, rate) {
  const n = power.length;
  const span = Math.round(0.05 * rate), hop = Math.round(0.005 * rate);
  // prefix sums over the loop and the first window's worth again, for windows past the end
  const sums = new Float64Array(n + span + 1);
  for (let i = 0; i < n + span; i++) sums[i + 1] = sums[i] + power[i % n];
  const level = (from) => 10 * Math.log10((sums[from + span] - sums[from]) / span + 1e-30);
  const levels = [];
  for (let from = 0; from < n; from += hop) levels.push(level(from));
  levels.sort((a, b) => a - b);
  return { wrapDb: level(n - Math.floor(span / 2)), quietDb: percentile(levels, 0.01) };
}

function wrapLevel(channels, rate) {
  const n = channels[0].length;
  const apart = new Float64Array(n), summed = new Float64Array(n);
  for (let i = 0; i < n; i++) {
    let sum = 0;
    for (const data of channels) {
      apart[i] += data[i] * data[i];
      sum += data[i];
    }
    summed[i] = sum * sum;
  }
  const results = [wrapLevelOf(apart, rate)];
  if (channels.length > 1) results.push(wrapLevelOf(summed, rate));
  const lull = (r) => r.wrapDb - r.quietDb;
  return results.reduce((a, b) => (lull(b) < lull(a) ? b : a));
}

// rate: the file's own sample rate, so the engine does not resample while decoding.
async function decodeLoop(url, rate, withSamples) {
  const bytes = await (await fetch(url)).arrayBuffer();
  const context = new OfflineAudioContext(1, 1, rate);
  const buffer = await context.decodeAudioData(bytes);
  const channels = [];
  for (let c = 0; c < buffer.numberOfChannels; c++) {
    const data = buffer.getChannelData(c);
    const m = measureChannel(data, buffer.sampleRate);
    if (withSamples) {
      m.head = Array.from(data.subarray(0, 8192));
      m.tail = Array.from(data.subarray(data.length - 8192));
    }
    channels.push(m);
  }
  const all = [];
  for (let c = 0; c < buffer.numberOfChannels; c++) all.push(buffer.getChannelData(c));
  const wrap = wrapLevel(all, buffer.sampleRate);
  return { frames: buffer.length, sampleRate: buffer.sampleRate, channels, wrap };
}

// files: [{name, rate}]; returns {name: result or {error}}.
async function decodeAll(files, withSamples) {
  const results = {};
  for (const f of files) {
    try {
      results[f.name] = await decodeLoop(f.name, f.rate, withSamples);
    } catch (e) {
      results[f.name] = { error: String(e) };
    }
  }
  return results;
}

if (typeof module !== "undefined") module.exports = { measureChannel, wrapLevel };
