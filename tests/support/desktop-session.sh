#!/usr/bin/env bash
# Runs a command in a desktop session of its own: Xvfb on a free display with openbox
# managing the windows, so that focus, stacking and real key events behave as on a
# user's desktop. The command's exit status is the script's.
# Usage: desktop-session.sh COMMAND [ARG...]
set -euo pipefail

for tool in Xvfb openbox xprop; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/deps.sh installs it)"; exit 1; }
done

tmp=$(mktemp -d)
xvfb_pid=""
wm_pid=""
cleanup() {
  set +e
  if [ -n "$wm_pid" ]; then kill "$wm_pid"; wait "$wm_pid"; fi 2>/dev/null
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid"; wait "$xvfb_pid"; fi 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# -displayfd hands back a free display once the server accepts clients.
: >"$tmp/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$tmp/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
  sleep 0.1
done
[ -s "$tmp/display" ] || fail "Xvfb gave no display"
export DISPLAY=:$(head -n1 "$tmp/display")
export XDG_RUNTIME_DIR=$tmp/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
wm_pid=$!
# The window manager is up once it has announced itself on the root window.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  kill -0 "$wm_pid" 2>/dev/null || fail "openbox did not start: $(cat "$tmp/openbox.log")"
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || fail "openbox did not take the display"

export QT_QPA_PLATFORM=xcb
# The session has no message bus. Naming one that is not there keeps libdbus from
# launching one through the X display, which could outlive the session.
export DBUS_SESSION_BUS_ADDRESS=unix:path=$tmp/no-bus
set +e
"$@"
status=$?
set -e
exit "$status"
