#!/usr/bin/env bash
# Regenerates Murmel's 18 ambient loops: builds loopgen, renders every loop as a float
# WAV of exactly its catalogue length, encodes it to AAC-LC with wrapped context on both
# sides and points the MP4 edit list at the loop itself (see README.md), writing
# ui/sounds/<id>.m4a. Deterministic: the same files on every run.
#
# usage: tools/loops/make-loops.sh [ID...]     (no ids: all 18)
#        LOOPS_WAV_DIR=dir keeps the rendered WAVs there for listening.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${LOOPGEN_BUILD_DIR:-$here/build}"
out="$root/ui/sounds"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
loopgen="$build/loopgen"
mkdir -p "$out" ${LOOPS_WAV_DIR:+"$LOOPS_WAV_DIR"}

make_one() {
  set -euo pipefail
  local id=$1 rate=$2 channels=$3 frames=$4 pre=$5 post=$6 kbps=$7
  local wav="${LOOPS_WAV_DIR:-$work}/$id.wav" context="$work/$id.context.wav" m4a="$work/$id.m4a"
  # The encoder gets [tail of the loop | loop | head of the loop]: it and any decoder
  # that trims a little off see continuous material at the seam.
  "$loopgen" render "$id" "$wav" "$context"
  ffmpeg -nostdin -loglevel error -y -i "$context" \
    -c:a aac -aac_tns 0 -b:a "${kbps}k" \
    -movie_timescale "$rate" -map_metadata -1 -fflags +bitexact -flags:a +bitexact \
    "$m4a"
  "$loopgen" trim "$m4a" "$pre" "$frames"
  mv "$m4a" "$out/$id.m4a"
}
export -f make_one
export loopgen work out

"$loopgen" list | while read -r id rest; do
  if [[ $# -eq 0 ]] || [[ " $* " == *" $id "* ]]; then echo "$id $rest"; fi
done | xargs -P "$(nproc)" -L 1 bash -c 'make_one "$@"' _

du -ch "$out"/*.m4a | tail -1
