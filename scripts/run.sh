#!/usr/bin/env bash
# Starts Tessellon on the current X display. With none, it starts a virtual X
# server (Xvfb) with a window manager (openbox) and a tray host (trayer) for
# the status item, and runs the program there. Either way it says which.
set -euo pipefail
bin="$1"; shift || true

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  echo "Running Tessellon on the current display $DISPLAY."
  exec "$bin" "$@"
fi

# Let Xvfb pick a free display and tell us which (-displayfd).
fdfile="$(mktemp)"
exec 3<>"$fdfile"
rm -f "$fdfile"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
pids=("$xvfb")
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

number=""
for _ in $(seq 100); do
  number="$(head -n1 /proc/$$/fd/3 2>/dev/null || true)"
  [ -n "$number" ] && break
  sleep 0.05
done
if [ -z "$number" ]; then
  echo "Could not start a virtual X server (Xvfb)." >&2
  exit 1
fi
export DISPLAY=":$number"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

openbox >/dev/null 2>&1 &
pids+=("$!")
# The program reads the window manager's features and looks for a tray once, at start.
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 &
pids+=("$!")
for _ in $(seq 50); do
  xwininfo -root -tree 2>/dev/null | grep -qi 'panel' && break
  sleep 0.1
done
echo "No X display found: running Tessellon on a virtual X server at $DISPLAY (Xvfb) with openbox and a tray (trayer)."
"$bin" "$@" &
pids+=("$!")
wait "$!"
