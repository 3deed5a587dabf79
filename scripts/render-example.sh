#!/usr/bin/env bash
# The main job: builds the plug-in and the halvern host, shows which module it loads, and
# renders the example song with a factory preset into out/halvern-demo.wav.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
halvern=./build/release/tools/halvern/halvern
"$halvern" info | sed -n '1,3p'
# --output-dir makes out/ on a fresh clone; the file is named after the song.
"$halvern" render examples/halvern-demo.mid --output-dir out --program "Strings 1"
echo "The rendered example is $(pwd)/out/halvern-demo.wav"
