# What both first-start checks share; sourced by first_start.sh and
# build_first_start.sh after they set NAME (the name in their messages).
# Makes WORK (removed at exit), an empty HOME inside it and an environment
# without a program folder of its own, on the offscreen platform.
[[ -n "${FIRST_START_DEBUG:-}" ]] && set -x
WORK="$(mktemp -d)"
PID=""
cleanup() {
  if [[ -n "$PID" ]] && kill -0 "$PID" 2>/dev/null; then kill "$PID"; wait "$PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "$NAME: $*" >&2; exit 1; }

export HOME="$WORK/home"
mkdir -p "$HOME"
unset PINLORE_HOME XDG_DATA_HOME
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$WORK/run"
mkdir -m 700 "$WORK/run"

# first_run PROGRAM FOLDER: starts the desktop program and waits until the
# first run has ended its start-up (by clearing the first-run flag, which
# writes pinlore.reg into FOLDER), then stops it.
first_run() {
  "$1" >"$WORK/pinlore.log" 2>&1 &
  PID=$!
  for _ in $(seq 1 600); do
    [[ -f "$2/pinlore.reg" ]] && break
    kill -0 "$PID" 2>/dev/null || { cat "$WORK/pinlore.log" >&2; fail "pinlore ended early"; }
    sleep 0.1
  done
  [[ -f "$2/pinlore.reg" ]] || fail "the first run did not finish in time"
  kill "$PID"
  wait "$PID" 2>/dev/null || true
  PID=""
}

# example_imported CLI FOLDER: the Example's files and markers are in the
# library that CLI reads.
example_imported() {
  "$1" files | grep -qF "$2/Example/lexer.cpp" || fail "the Example's files were not imported"
  [[ -n "$("$1" markers --file "$2/Example/lexer.cpp" || true)" ]] ||
    fail "the Example's markers were not imported"
}
