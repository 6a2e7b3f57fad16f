#!/usr/bin/env bash
# Sets up, builds and starts Pinlore from the build folder. The program folder
# (library, settings, Example, Help.html) is build/app, beside the program;
# set PINLORE_HOME to use another one.
#
# Only what it starts is built (the program, the command-line companion and
# the program folder's files), not the tests and benchmarks; the build folder
# is configured when it has not been yet, and the packages are installed only
# when one is missing.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${PINLORE_BUILD_DIR:-$ROOT/build}"
"$ROOT/scripts/setup.sh"
if [[ ! -f "$BUILD/CMakeCache.txt" ]]; then
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" \
    -DPINLORE_WERROR="${PINLORE_WERROR:-OFF}" >/dev/null
fi
cmake --build "$BUILD" -j"$(nproc)" --target pinlore pinlore-cli pinlore_program_files
exec "$BUILD/app/pinlore" "$@"
