// Measures interleaved float PCM (ffmpeg -f f32le) with the same code the browsers run.
// usage: node measure-pcm.js FILE.f32 CHANNELS RATE [MAX_FRAMES]
"use strict";
const { readFileSync } = require("node:fs");
const { measureChannel, wrapLevel } = require("./decode.js");

const [file, channelsArg, rateArg, maxArg] = process.argv.slice(2);
const channels = Number(channelsArg), rate = Number(rateArg);
const bytes = readFileSync(file);
const pcm = new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4);
const decoded = Math.floor(pcm.length / channels);
const frames = maxArg ? Math.min(decoded, Number(maxArg)) : decoded;
const result = { frames, decodedFrames: decoded, sampleRate: rate, channels: [] };
const all = [];
for (let c = 0; c < channels; c++) {
  const data = new Float32Array(frames);
  for (let i = 0; i < frames; i++) data[i] = pcm[i * channels + c];
  result.channels.push(measureChannel(data, rate));
  all.push(data);
}
result.wrap = wrapLevel(all, rate);
process.stdout.write(JSON.stringify(result) + "\n");
