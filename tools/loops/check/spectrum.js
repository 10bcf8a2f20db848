// Third-octave band levels of a mono float PCM file (ffmpeg -f f32le), averaged over
// 65536-point Hann-windowed FFT frames; prints JSON {centreHz: dB}.
// usage: node spectrum.js FILE.f32 RATE
"use strict";
const { readFileSync } = require("node:fs");
const [file, rateArg] = process.argv.slice(2);
const rate = Number(rateArg);
const bytes = readFileSync(file);
const x = new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4);
const size = 65536;

function fft(re, im) {
  const n = re.length;
  for (let i = 1, j = 0; i < n; i++) {
    let bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      [re[i], re[j]] = [re[j], re[i]];
      [im[i], im[j]] = [im[j], im[i]];
    }
  }
  for (let len = 2; len <= n; len <<= 1) {
    const a = (-2 * Math.PI) / len;
    for (let i = 0; i < n; i += len)
      for (let k = 0; k < len / 2; k++) {
        const wr = Math.cos(a * k), wi = Math.sin(a * k);
        const p = i + k, q = p + len / 2;
        const tr = re[q] * wr - im[q] * wi, ti = re[q] * wi + im[q] * wr;
        re[q] = re[p] - tr; im[q] = im[p] - ti;
        re[p] += tr; im[p] += ti;
      }
  }
}

const power = new Float64Array(size / 2);
let frames = 0;
for (let start = 0; start + size <= x.length && frames < 40; start += size, frames++) {
  const re = new Float64Array(size), im = new Float64Array(size);
  for (let i = 0; i < size; i++) re[i] = x[start + i] * (0.5 - 0.5 * Math.cos((2 * Math.PI * i) / size));
  fft(re, im);
  for (let k = 0; k < size / 2; k++) power[k] += re[k] * re[k] + im[k] * im[k];
}
const bands = {};
for (let b = -17; b <= 13; b++) {
  const centre = 1000 * Math.pow(2, b / 3);
  if (centre > 0.45 * rate) break;
  const lo = centre * Math.pow(2, -1 / 6), hi = centre * Math.pow(2, 1 / 6);
  let sum = 0;
  for (let k = Math.ceil((lo * size) / rate); k <= Math.floor((hi * size) / rate); k++) sum += power[k];
  bands[Math.round(centre)] = 10 * Math.log10(sum + 1e-30);
}
process.stdout.write(JSON.stringify(bands) + "\n");
