#!/usr/bin/env bash
# Builds and runs the whole suite under the sanitizers (CMake presets asan and
# tsan, in build-asan/ and build-tsan/), with one and with four reading
# threads. Not part of CI's run: each build takes as long as the normal one.
#   scripts/sanitize.sh            both presets
#   scripts/sanitize.sh asan       one of them
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/setup.sh"
cd "$ROOT"
presets=("$@")
[ ${#presets[@]} -eq 0 ] && presets=(asan tsan)
status=0
for preset in "${presets[@]}"; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$(nproc)"
  for threads in 1 4; do
    echo "== $preset with PINLORE_THREADS=$threads"
    PINLORE_THREADS=$threads ctest --preset "$preset" -j"$(nproc)" || status=1
  done
done
exit $status
