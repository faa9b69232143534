#!/usr/bin/env bash
# Runs one command on a private Xvfb display with the openbox window manager, for the
# tests that need real stacking, focus and key events; offscreen shows none of them.
# Usage: xsession.sh COMMAND [ARG...]
set -euo pipefail

for tool in Xvfb openbox; do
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

# -displayfd hands back a free display once the server accepts clients, so tests run
# side by side without choosing display numbers.
: >"$tmp/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
# Every wait here lasts as long as the process waited on runs: on a loaded machine a
# server or manager may take any time to come up, and the test's limit is the clock.
until [ -s "$tmp/display" ]; do
  kill -0 "$xvfb_pid" 2>/dev/null || { echo "FAIL: Xvfb did not start: $(cat "$tmp/xvfb.log")"; exit 1; }
  sleep 0.1
done
export DISPLAY=:$(head -n1 "$tmp/display")
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$tmp/runtime
export XDG_CONFIG_HOME=$tmp/config
mkdir -m 700 "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"

# With many sessions starting side by side the display may be named a moment before
# it takes clients: wait until it answers.
until xprop -root >/dev/null 2>&1; do
  kill -0 "$xvfb_pid" 2>/dev/null || { echo "FAIL: Xvfb stopped: $(cat "$tmp/xvfb.log")"; exit 1; }
  sleep 0.1
done

# The manager announces itself on the root window once it manages windows. A manager
# that could not connect and ended is started again.
for attempt in 1 2 3; do
  openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
  wm_pid=$!
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    kill -0 "$wm_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$wm_pid" 2>/dev/null && break
  wm_pid=""
  [ "$attempt" = 3 ] && { echo "FAIL: openbox did not start: $(cat "$tmp/openbox.log")"; exit 1; }
  sleep 0.5
done

# The session has no message bus. Naming one that is not there keeps libdbus from
# launching one through the X display, which could outlive the session.
export DBUS_SESSION_BUS_ADDRESS=unix:path=$tmp/no-bus

status=0
"$@" || status=$?
exit $status
