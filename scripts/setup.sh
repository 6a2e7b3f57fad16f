#!/usr/bin/env bash
# Installs the Debian packages Pinlore needs to build, run and test, when missing.
set -euo pipefail
PACKAGES=(build-essential cmake pkg-config libsqlite3-dev googletest libgtest-dev libgmock-dev
          qt6-base-dev qt6-svg-dev libqscintilla2-qt6-dev libgl-dev xvfb
          git python3 nlohmann-json3-dev neovim libutf8proc-dev time bc emacs-nox elpa-eglot)
# One query for all of them: a start with nothing missing costs no more.
installed="$(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)"
missing=()
for p in "${PACKAGES[@]}"; do
  grep -qx "$p install ok installed" <<<"$installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
