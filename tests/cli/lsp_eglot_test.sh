#!/usr/bin/env bash
# pinlore-cli lsp with a second real client: Emacs with eglot, in batch, on
# an imported tree. Exit 77 (skipped) when emacs is not installed.
set -euo pipefail
CLI="$1"
HERE="$(cd "$(dirname "$0")" && pwd)"
if ! command -v emacs >/dev/null; then
  echo "SKIPPED: emacs is not installed (scripts/setup.sh installs emacs-nox and elpa-eglot)"
  exit 77
fi
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
# The tree is a repository's: the server imports it unasked.
mkdir -p "$WORK/home" "$WORK/tree/.git" "$WORK/user"
cp "$HERE/../../resources/pinlore.INI" "$WORK/home/"
FILE="$WORK/tree/main.c"
printf '%s\n' 'int main(void) {' '//<-M-><-C->Loop</-C-><-T->Flow\</-T-><-H->runs twice</-H-></-M->' \
  '  for (int i = 0; i < 2; ++i) {}' '  return 0;' '}' >"$FILE"

export PINLORE_HOME="$WORK/home" PINLORE_CLI="$CLI" LSP_TREE="$WORK/tree" LSP_FILE="$FILE"
# Emacs's own files stay in the work folder.
export HOME="$WORK/user" XDG_CONFIG_HOME="$WORK/user/config" XDG_DATA_HOME="$WORK/user/data" \
  XDG_STATE_HOME="$WORK/user/state" XDG_CACHE_HOME="$WORK/user/cache"
if ! timeout 150 emacs --batch -l "$HERE/lsp_eglot_test.el"; then
  echo "FAILED: the Emacs session (see above)"
  exit 1
fi
# The marker written in the editor is in the file, saved with the right
# bytes around it, and in the library.
expected="$(printf '%s\n' 'int main(void) {' '//<-M-><-C->Loop</-C-><-T->Flow\</-T-><-H->runs twice</-H-></-M->')"
[[ "$(head -n 2 "$FILE")" == "$expected" ]] || { echo "FAILED: the file begins"; head -n 2 "$FILE"; exit 1; }
grep -q '^//<-M-><-C->Written in emacs</-C->' <(sed -n 3p "$FILE") || { echo "FAILED: line 3 is $(sed -n 3p "$FILE")"; exit 1; }
[[ "$(sed -n '4,$p' "$FILE")" == "$(printf '%s\n' '  for (int i = 0; i < 2; ++i) {}' '  return 0;' '}')" ]] ||
  { echo "FAILED: the file ends"; sed -n '4,$p' "$FILE"; exit 1; }
listed="$("$CLI" markers --key 'written in')"
echo "$listed"
[[ "$listed" == "$FILE:3: Written in emacs ["* ]] || { echo "FAILED: pinlore-cli markers lists: $listed"; exit 1; }
listed="$("$CLI" markers --file "$FILE")"
[[ "$(wc -l <<<"$listed")" == 2 ]] || { echo "FAILED: the library holds: $listed"; exit 1; }
echo "PASSED"
