#!/usr/bin/env bash
# Lays out the C++ sources by .clang-format.
#   scripts/format.sh           rewrites the files that git tracks
#   scripts/format.sh --check   lists the files that differ; fails if any does
#                               (exit 77 when clang-format 14 is missing)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"
command -v clang-format >/dev/null || { echo "format: clang-format is not installed" >&2; exit 77; }
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [[ "${1:-}" == "--check" ]]; then
  # The layout was made with clang-format 14; other versions break some
  # lines elsewhere, so only that one is asked.
  clang-format --version | grep -q 'version 14\.' ||
    { echo "format: the check needs clang-format 14" >&2; exit 77; }
  status=0
  for f in "${files[@]}"; do
    clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || { echo "format: $f differs from .clang-format's layout" >&2; status=1; }
  done
  exit $status
fi
printf '%s\0' "${files[@]}" | xargs -0 clang-format -i
