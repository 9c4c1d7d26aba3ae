#!/usr/bin/env bash
# Starts Tessellon on the current X display; with none, in a virtual X server
# with a window manager, so the program has windows to arrange.
set -euo pipefail
bin="$1"; shift || true

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$bin" "$@"
fi

display=":$(( 90 + RANDOM % 100 ))"
echo "No X display found: starting a virtual X server on $display (Xvfb) with openbox."
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $wm $xvfb 2>/dev/null || true' EXIT INT TERM
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
wm=$!
"$bin" "$@"
