#!/usr/bin/env bash
# Starts the desktop program of the build as scripts/run.sh does, on the
# offscreen platform with HOME at an empty temporary folder: the program
# folder is the build's app folder (nothing is made in the home folder), and
# the first start imports the Example into the library there.
#   build_first_start.sh BUILD_DIR
# A build whose program folder has had its first start already is left as it
# is: its program, settings file, Example and guide are copied to a temporary
# folder, which must then serve as a program folder the same way.
set -euo pipefail
[[ -n "${FIRST_START_DEBUG:-}" ]] && set -x
APP="$(cd "$1/app" && pwd)"
WORK="$(mktemp -d)"
PID=""
cleanup() {
  if [[ -n "$PID" ]] && kill -0 "$PID" 2>/dev/null; then kill "$PID"; wait "$PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "build_first_start: $*" >&2; exit 1; }

export HOME="$WORK/home"
mkdir -p "$HOME"
unset PINLORE_HOME XDG_DATA_HOME
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$WORK/run"
mkdir -m 700 "$WORK/run"

for f in pinlore pinlore-cli pinlore.INI Help.html Example/lexer.cpp; do
  [[ -e "$APP/$f" ]] || fail "$f is missing from the build's program folder $APP"
done
DIR="$APP"
if [[ -e "$APP/pinlore.reg" ]]; then
  DIR="$WORK/app"
  mkdir "$DIR"
  cp -a "$APP/pinlore" "$APP/pinlore-cli" "$APP/pinlore.INI" "$APP/Help.html" "$APP/Example" "$DIR/"
fi

[[ "$("$DIR/pinlore-cli" paths --home)" == "$DIR" ]] || fail "pinlore-cli paths --home is not $DIR"

"$DIR/pinlore" >"$WORK/pinlore.log" 2>&1 &
PID=$!
# The first run ends its start-up by clearing the first-run flag.
for _ in $(seq 1 600); do
  [[ -f "$DIR/pinlore.reg" ]] && break
  kill -0 "$PID" 2>/dev/null || { cat "$WORK/pinlore.log" >&2; fail "pinlore ended early"; }
  sleep 0.1
done
[[ -f "$DIR/pinlore.reg" ]] || fail "the first run did not finish in time"
kill "$PID"
wait "$PID" 2>/dev/null || true
PID=""

[[ ! -e "$HOME/.local/share/pinlore" ]] || fail "a program folder was made in the home folder"
[[ -f "$DIR/Pinlore.Abs" ]] || fail "no library in $DIR"
"$DIR/pinlore-cli" files | grep -qF "$DIR/Example/lexer.cpp" || fail "the Example's files were not imported"
[[ -n "$("$DIR/pinlore-cli" markers --file "$DIR/Example/lexer.cpp" || true)" ]] ||
  fail "the Example's markers were not imported"
echo "build_first_start: ok ($DIR)"
