#!/usr/bin/env bash
# Sets up, builds and runs every test.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${PINLORE_BUILD_DIR:-$ROOT/build}"
"$ROOT/scripts/setup.sh"
"$ROOT/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
# Scans read files on worker threads; everything must hold with one (all on
# the calling thread) and with several.
for threads in 1 4; do
  echo "== tests with PINLORE_THREADS=$threads"
  PINLORE_THREADS=$threads ctest --test-dir "$BUILD" --output-on-failure -j"$(nproc)"
done
