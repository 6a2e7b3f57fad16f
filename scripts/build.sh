#!/usr/bin/env bash
# Configures and builds Pinlore out of tree in ./build (or $PINLORE_BUILD_DIR).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${PINLORE_BUILD_DIR:-$ROOT/build}"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" \
  -DPINLORE_WERROR="${PINLORE_WERROR:-OFF}" >/dev/null
cmake --build "$BUILD" -j"$(nproc)" "$@"
