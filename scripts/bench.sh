#!/usr/bin/env bash
# Sets up, builds and runs the benchmarks; prints figures and ratios.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${PINLORE_BUILD_DIR:-$ROOT/build}"
"$ROOT/scripts/setup.sh"
CMAKE_BUILD_TYPE=Release "$ROOT/scripts/build.sh"
# bench_editor opens editor pages: Qt's offscreen platform needs no display.
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
for b in "$BUILD"/bench/bench_*; do
  [[ -x "$b" ]] && "$b" "$@"
done
"$ROOT/bench/window_fill.sh" "$BUILD"
"$ROOT/bench/import_bench.sh" "$BUILD/app/pinlore-cli"
"$ROOT/bench/scale_bench.sh" "$BUILD/app/pinlore-cli"
"$ROOT/bench/ignore_bench.sh" "$BUILD/app/pinlore-cli"
"$ROOT/bench/safe_write_figures.sh" "$BUILD/app/pinlore-cli"
"$ROOT/bench/soak_safe_writes.sh" "$BUILD/app/pinlore-cli" 60
