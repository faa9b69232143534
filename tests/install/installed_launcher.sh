#!/usr/bin/env bash
# Installs the build into a temporary prefix and starts the installed copy under Xvfb
# through its launcher: once from a prefix the user owns, once with the program folder
# read-only, as after a system-wide install.
# Usage: installed_launcher.sh BUILD_DIR
set -euo pipefail
build=$1

for tool in Xvfb xdotool xwininfo xprop; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/deps.sh installs it)"; exit 1; }
done

tmp=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  # A failing wait must not stop the cleanup half-way and leave Xvfb running.
  set +e
  if [ -n "$app_pid" ]; then kill "$app_pid"; wait "$app_pid"; fi 2>/dev/null
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid"; wait "$xvfb_pid"; fi 2>/dev/null
  chmod -R u+w "$tmp" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
programdir=$prefix/lib/vorni
for f in bin/vorni lib/vorni/vorni lib/vorni/Autoload.htm share/applications/vorni.desktop \
         share/icons/hicolor/scalable/apps/vorni.svg share/metainfo/org.vorni.vorni.metainfo.xml; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
[ -x "$prefix/bin/vorni" ] || fail "the launcher is not executable"

# -displayfd hands back a free display once the server accepts clients.
: >"$tmp/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
# Waited for as long as Xvfb runs: the test's own time limit is the only clock.
until [ -s "$tmp/display" ]; do
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
  sleep 0.1
done
export DISPLAY=:$(head -n1 "$tmp/display")
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$tmp/runtime
# Recovery files of its own: the program this test ends must leave none for the user.
export XDG_DATA_HOME=$tmp/data
mkdir -m 700 "$XDG_RUNTIME_DIR"

# Prints the id of the first mapped window whose name matches the pattern, waiting
# while the program runs; fails when it has gone.
wait_for_window() {
  local pattern=$1 id
  # Said first, so that a run stopped by the time limit tells what it waited for.
  echo "   waiting for a window named $pattern" >&2
  while :; do
    id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    if ! kill -0 "$app_pid" 2>/dev/null; then
      echo "the program ended without a window named $pattern" >&2
      xwininfo -root -tree >&2 || true
      return 1
    fi
    sleep 0.1
  done
}

stop_program() {
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended by itself"
  kill "$app_pid"
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}

# Two blanks in a row survive only if the launcher hands the name on as one argument.
mkdir "$tmp/docs"
doc="$tmp/docs/my  page.htm"
printf '<p>installed</p>\r\n' >"$doc"

echo "-- started from the PATH, prefix owned by the user"
PATH="$prefix/bin:$PATH" vorni "$doc" &
app_pid=$!
main=$(wait_for_window "^Vorni - $tmp/docs/my  page\\.htm\$") || fail "no caption with the file's name"
# The caption can reach the server a moment before the icon does.
echo "   waiting for the main window's icon"
until xprop -id "$main" _NET_WM_ICON 2>/dev/null | grep -q 'Icon ('; do
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended before its window had an icon"
  sleep 0.1
done
stop_program
[ "$(cat "$programdir/VorniR.Dat")" = "$doc"$'\r' ] || fail "VorniR.Dat does not hold the opened file"
rm "$programdir/VorniR.Dat"

echo "-- program folder read-only, started through a link to the launcher"
mkdir "$tmp/links"
ln -s "$prefix/bin/vorni" "$tmp/links/vorni"
if [ "$(id -u)" -ne 0 ]; then
  chmod a-w "$programdir"
  "$tmp/links/vorni" "$doc" &
elif unshare -m true 2>/dev/null; then
  # Root writes through permissions; a read-only bind mount in a private mount
  # namespace holds it back and vanishes with the program.
  unshare -m sh -c 'mount --bind -o ro "$1" "$1" && exec "$2" "$3"' sh "$programdir" "$tmp/links/vorni" "$doc" &
else
  fail "running as root without mount namespaces: cannot make the program folder read-only"
fi
app_pid=$!
# The failed list write is reported before the main window shows.
box=$(wait_for_window '^Vorni$') || fail "no message about the list that cannot be written"
xdotool windowfocus --sync "$box" key Return
wait_for_window "^Vorni - $tmp/docs/my  page\\.htm\$" >/dev/null || fail "the document did not open after the message"
[ ! -e "$programdir/VorniR.Dat" ] || fail "VorniR.Dat was written into a read-only folder"
stop_program

echo "ok: the installed copy starts and reports an unwritable program folder"
