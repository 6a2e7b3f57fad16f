#!/usr/bin/env bash
# Installs the build into a temporary prefix and starts the installed desktop
# program on the offscreen platform with HOME at a temporary folder: the
# program folder is made in ~/.local/share/pinlore from share/pinlore, the
# Example is imported on the first run, both programs agree on the folder, and
# nothing is written under the prefix.
#   first_start.sh BUILD_DIR
set -euo pipefail
[[ -n "${FIRST_START_DEBUG:-}" ]] && set -x
BUILD="$1"
WORK="$(mktemp -d)"
PID=""
cleanup() {
  if [[ -n "$PID" ]] && kill -0 "$PID" 2>/dev/null; then kill "$PID"; wait "$PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "first_start: $*" >&2; exit 1; }

PREFIX="$WORK/prefix"
export HOME="$WORK/home"
mkdir -p "$HOME"
unset PINLORE_HOME XDG_DATA_HOME
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$WORK/run"
mkdir -m 700 "$WORK/run"

cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null
for f in bin/pinlore bin/pinlore-cli share/applications/pinlore.desktop \
         share/icons/hicolor/scalable/apps/pinlore.svg share/icons/hicolor/48x48/apps/pinlore.png \
         share/icons/hicolor/256x256/apps/pinlore.png share/pinlore/pinlore.INI share/pinlore/Help.html \
         share/pinlore/Example/lexer.cpp; do
  [[ -e "$PREFIX/$f" ]] || fail "$f was not installed"
done
snapshot() { (cd "$PREFIX" && find . -printf '%p %y %s %T@\n' | sort); }
snapshot >"$WORK/before"

HOMEDIR="$HOME/.local/share/pinlore"
[[ "$("$PREFIX/bin/pinlore-cli" paths --home)" == "$HOMEDIR" ]] || fail "pinlore-cli paths --home is not $HOMEDIR"

"$PREFIX/bin/pinlore" >"$WORK/pinlore.log" 2>&1 &
PID=$!
# The first run ends its start-up by clearing the first-run flag.
for _ in $(seq 1 600); do
  [[ -f "$HOMEDIR/pinlore.reg" ]] && break
  kill -0 "$PID" 2>/dev/null || { cat "$WORK/pinlore.log" >&2; fail "pinlore ended early"; }
  sleep 0.1
done
[[ -f "$HOMEDIR/pinlore.reg" ]] || fail "the first run did not finish in time"
kill "$PID"
wait "$PID" 2>/dev/null || true
PID=""

for f in pinlore.INI Help.html Example/lexer.cpp Pinlore.Abs; do
  [[ -e "$HOMEDIR/$f" ]] || fail "$f is missing from the program folder"
done
"$PREFIX/bin/pinlore-cli" files | grep -qF "$HOMEDIR/Example/lexer.cpp" || fail "the Example's files were not imported"
[[ -n "$("$PREFIX/bin/pinlore-cli" markers --file "$HOMEDIR/Example/lexer.cpp" || true)" ]] ||
  fail "the Example's markers were not imported"
snapshot >"$WORK/after"
diff "$WORK/before" "$WORK/after" >&2 || fail "something was written under the prefix"
echo "first_start: ok"
