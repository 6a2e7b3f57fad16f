#!/usr/bin/env bash
# pinlore-cli lsp with a real client: Neovim's built-in one, headless, on an
# imported tree. Exit 77 (skipped) when nvim is not installed.
set -euo pipefail
CLI="$1"
HERE="$(cd "$(dirname "$0")" && pwd)"
if ! command -v nvim >/dev/null; then
  echo "SKIPPED: nvim is not installed (scripts/setup.sh installs neovim)"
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
# Neovim's own files (its LSP log among them) stay in the work folder.
export HOME="$WORK/user" XDG_CONFIG_HOME="$WORK/user/config" XDG_DATA_HOME="$WORK/user/data" \
  XDG_STATE_HOME="$WORK/user/state" XDG_CACHE_HOME="$WORK/user/cache"
if ! timeout 120 nvim --headless --clean -u "$HERE/lsp_nvim_test.lua"; then
  echo "FAILED: the Neovim session (see above)"
  find "$WORK/user" -name 'lsp.log' -exec tail -n 40 {} \; || true
  exit 1
fi
echo
# The marker written in the editor is in the file and in the library.
grep -q '^//<-M-><-C->Written in nvim</-C->' <(sed -n 3p "$FILE") || { echo "FAILED: line 3 is $(sed -n 3p "$FILE")"; exit 1; }
listed="$("$CLI" markers --key 'written in')"
echo "$listed"
[[ "$listed" == "$FILE:3: Written in nvim ["* ]] || { echo "FAILED: pinlore-cli markers lists: $listed"; exit 1; }
echo "PASSED"
