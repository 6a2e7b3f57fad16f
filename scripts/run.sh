#!/usr/bin/env bash
# Sets up, builds and starts Pinlore from the build folder. The program folder
# (library, settings, Example, Help.html) is build/app, beside the program;
# set PINLORE_HOME to use another one.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${PINLORE_BUILD_DIR:-$ROOT/build}"
"$ROOT/scripts/setup.sh"
"$ROOT/scripts/build.sh"
exec "$BUILD/app/pinlore" "$@"
