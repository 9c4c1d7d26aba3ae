#!/usr/bin/env bash
# Installs the Debian packages (and the one npm package) that building and
# testing Tessellon needs. Idempotent: apt runs only when something is missing.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"

packages=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins
  nlohmann-json3-dev libfmt-dev libsqlite3-dev libcurl4-openssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libxcb1-dev libxcb-ewmh-dev libxcb-icccm4-dev libxcb-randr0-dev
  libxcb-xinput-dev libxcb-keysyms1-dev libxcb-image0-dev
  libxcb-composite0-dev libxcb-screensaver0-dev libxcb-xtest0-dev libxcb-res0-dev
  libxcb-shape0-dev libxcb-xfixes0-dev
  xvfb xauth openbox trayer x11-utils x11-xserver-utils xdotool wmctrl
  fluxbox icewm metacity marco mate-settings-daemon-common xfwm4 dbus dbus-x11
  fonts-dejavu-core
  clang-format clang-tidy jq
)

missing=()
# npm may come from outside Debian (a NodeSource build); only ask apt when absent.
command -v npm >/dev/null 2>&1 || packages+=(npm)
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "[install-deps] installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  # Passed through env: sudo drops the caller's environment, an export included.
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Icon set, pinned; embedded at build time, never committed.
icons="$here/third_party/npm"
if [ ! -f "$icons/node_modules/@phosphor-icons/core/package.json" ]; then
  mkdir -p "$icons"
  if command -v npm >/dev/null 2>&1; then
    (cd "$icons" && npm install --no-audit --no-fund --silent --prefix "$icons" @phosphor-icons/core@2.1.1) \
      || echo "[install-deps] warning: icon package could not be installed; configuring the build will stop until it is"
  fi
fi
