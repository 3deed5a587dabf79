#!/usr/bin/env bash
# How batch rendering scales with workers: renders 32 generated songs with
# `halvern render FOLDER --output-dir DIR -j N` for N = 1, 2, 4 and 8 and prints the
# README's table (wall time, multiple of real time for the whole folder, speed-up).
# Needs the release build (cmake --preset release && cmake --build --preset release).
set -euo pipefail
cd "$(dirname "$0")/.."
halvern=build/release/tools/halvern/halvern
songs=$(mktemp -d /tmp/halvern-batch-songs.XXXXXX)
out=$(mktemp -d /tmp/halvern-batch-out.XXXXXX)
trap 'rm -rf "$songs" "$out"' EXIT
build/release/bench/batch_songs "$songs" 32
echo "| workers (-j) | wall time | multiple of real time | speed-up |"
echo "|---|---|---|---|"
base=""
for jobs in 1 2 4 8; do
  rm -rf "$out"/*
  last=$("$halvern" render "$songs" --output-dir "$out" -j "$jobs" --program "Strings 1" 2>&1 | tail -n 1)
  # "32 of 32 songs rendered (0 failed): 710.40 s of audio in 3.21 s, 221.3x real time, 8 workers"
  wall=$(sed -E 's/.* in ([0-9.]+) s, .*/\1/' <<<"$last")
  speed=$(sed -E 's/.*, ([0-9.]+)x real time.*/\1/' <<<"$last")
  base=${base:-$speed}
  echo "| $jobs | $wall s | ${speed}x | $(awk -v a="$speed" -v b="$base" 'BEGIN { printf "%.2f", a / b }')x |"
done
