#!/usr/bin/env bash
# Several writers on one tree at once, with random kills: imports, reloads,
# marker commands, type renames and an "editor" appending lines. Then checks
# that every appended line is there, that no temporary file is left, and that
# the library after one reload says what a fresh scan of the files says.
#   bench/soak_safe_writes.sh PINLORE-CLI [SECONDS]
set -uo pipefail
CLI="$(realpath "$1")"
SECONDS_TO_RUN="${2:-60}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
HOME_DIR="$WORK/home" TREE="$WORK/tree" LOG="$WORK/log"
mkdir -p "$HOME_DIR" "$TREE" "$LOG"
printf '[FileType]\nSlashes=*.c|//||True\n' >"$HOME_DIR/pinlore.INI"
export PINLORE_HOME="$HOME_DIR"

# 120 files, some with marker lines that a scan rewrites, some large.
for i in $(seq 0 119); do
  f="$TREE/d$((i % 6))/f$i.c"
  mkdir -p "$(dirname "$f")"
  {
    echo "int f$i;"
    echo "//<-M-><-C->Start$i</-C-><-T->Soak</-T-></-M->"
    if ((i % 10 == 0)); then seq 1 100000 | sed 's/^/int line_/; s/$/;/'; fi
    echo "//<-M-><-C->Fav$i</-C-><-T->Soak\\</-T-><-H-></-H-></-M->"
  } >"$f"
done
FILES=("$TREE"/d*/f*.c)
"$CLI" import "$TREE" >/dev/null 2>&1

END=$((SECONDS + SECONDS_TO_RUN))
# Runs a command, killed at a random moment one time in three.
maybe_kill() {
  local name="$1"; shift
  echo run >>"$LOG/$name"
  if ((RANDOM % 3 == 0)); then
    timeout -s KILL "0.$(printf '%03d' $((RANDOM % 400)))" "$@" >/dev/null 2>&1
    [[ $? -eq 137 ]] && echo kill >>"$LOG/$name"
  else
    "$@" >/dev/null 2>&1 || echo fail >>"$LOG/$name"
  fi
}
writer_import() { while ((SECONDS < END)); do maybe_kill import "$CLI" import "$TREE"; done; }
writer_reload() {
  while ((SECONDS < END)); do
    if ((RANDOM % 2)); then maybe_kill reload "$CLI" reload "$TREE"; else maybe_kill reload "$CLI" reload --full "$TREE"; fi
  done
}
writer_new() {
  local n=0
  while ((SECONDS < END)); do
    local f="${FILES[RANDOM % ${#FILES[@]}]}"
    maybe_kill new "$CLI" new "$f" 2 --title "New$((n++))x$RANDOM" --type Soak
  done
}
writer_remove() {
  while ((SECONDS < END)); do
    local place
    place="$("$CLI" markers --type Soak 2>/dev/null | shuf -n 1 | cut -d: -f1,2)"
    [[ -n "$place" ]] && maybe_kill remove "$CLI" remove "$place"
    sleep 0.05
  done
}
writer_rename() {
  while ((SECONDS < END)); do
    maybe_kill rename-type "$CLI" rename-type Soak Soaked
    maybe_kill rename-type "$CLI" rename-type Soaked Soak
  done
}
writer_editor() {
  local n=0
  while ((SECONDS < END)); do
    local f="${FILES[RANDOM % ${#FILES[@]}]}"
    local line="int user_edit_$n;"
    echo "$line" >>"$f" && echo "$f|$line" >>"$LOG/appended"
    n=$((n + 1))
    sleep 0.01
  done
}
# (The shell's notices of killed commands are not wanted on the terminal.)
for w in writer_import writer_reload writer_new writer_remove writer_rename writer_editor; do "$w" 2>/dev/null & done
wait

# Leftovers of writes killed between naming and renaming are removed by the
# next scan.
"$CLI" reload "$TREE" >/dev/null 2>&1
lost=0
while IFS='|' read -r f line; do grep -qxF "$line" "$f" || lost=$((lost + 1)); done <"$LOG/appended"
leftovers=$(find "$TREE" -name '.*.pinlore-*' | wc -l)
FRESH="$WORK/fresh"
mkdir -p "$FRESH"
cp "$HOME_DIR/pinlore.INI" "$FRESH/"
PINLORE_HOME="$FRESH" "$CLI" import "$TREE" >/dev/null 2>&1
diffs=$(diff <("$CLI" markers 2>/dev/null) <(PINLORE_HOME="$FRESH" "$CLI" markers 2>/dev/null) | grep -c '^[<>]')
count() { if [[ -f "$LOG/$1" ]]; then grep -c "$2" "$LOG/$1" || true; else echo 0; fi; }
echo "soak: ${SECONDS_TO_RUN} s, ${#FILES[@]} files (failed: the command said why and changed nothing, e.g. a busy library or a file changed meanwhile)"
for w in import reload new remove rename-type; do
  echo "  $w: $(count "$w" run) runs, $(count "$w" kill) killed, $(count "$w" fail) failed"
done
echo "  editor: $(wc -l <"$LOG/appended") lines appended, $lost lost"
echo "  temporary files left: $leftovers"
echo "  library after one reload against a fresh scan: $diffs lines differ"
[[ $lost -eq 0 && $leftovers -eq 0 && $diffs -eq 0 ]]
