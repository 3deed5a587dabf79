#!/usr/bin/env bash
# Builds and runs every test suite: the release build, the ASan+UBSan build, the TSan build,
# and the Windows module cross-built and tested under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# HALVERN_JOBS caps the parallel jobs on a machine shared with other builds.
jobs=${HALVERN_JOBS:-$(nproc)}
for preset in release asan tsan; do
  echo "== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

if [ -x scripts/test-windows.sh ]; then
  echo "== windows build under wine"
  bash scripts/test-windows.sh
fi
