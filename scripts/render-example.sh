#!/usr/bin/env bash
# The main job: builds the plug-in and the halvern host, then shows the module's identity.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
./build/release/tools/halvern/halvern info
