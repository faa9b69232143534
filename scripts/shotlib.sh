# Sourced by the screenshot scripts, after they set root. Each takes pictures of the
# program built in build/ on a private Xvfb display under openbox; the program runs in a
# folder of its own ($work) with settings and recovery files of its own.
# Needs imagemagick's import (Debian: apt-get install imagemagick).

# shot_begin "$@": runs the calling script again inside the X session, then makes $work
# with the program, its preview module and the template in $work/bin.
shot_begin() {
  if [ "${1:-}" != "--inside" ]; then
    exec bash "$root/tests/support/xsession.sh" bash "$0" --inside
  fi
  command -v import >/dev/null || { echo "FAIL: import is missing (Debian: apt-get install imagemagick)"; exit 1; }
  work=$(mktemp -d)
  pid=""
  trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
  mkdir -p "$work/bin" "$work/config/Vorni"
  cp "$root/build/bin/vorni" "$root/resources/Autoload.htm" "$work/bin/"
  if [ -f "$root/build/bin/libvorni-preview.so" ]; then cp "$root/build/bin/libvorni-preview.so" "$work/bin/"; fi
}

# shot_window PATTERN: waits for a shown window whose name matches PATTERN and prints its id.
shot_window() {
  local found=""
  for _ in $(seq 100); do
    found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1) && [ -n "$found" ] && break
    sleep 0.1
  done
  [ -n "$found" ] || { echo "FAIL: no window called $1" >&2; return 1; }
  echo "$found"
}

# shot_start PATTERN [ARGUMENT...]: starts the program in $work with the arguments and
# waits for its main window, whose name matches PATTERN; sets pid and id.
shot_start() {
  local pattern=$1
  shift
  (cd "$work" && XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" exec ./bin/vorni "$@") &
  pid=$!
  id=$(shot_window "$pattern") || exit 1
  xdotool windowactivate --sync "$id"
}

# shot_stop: ends the program started last.
shot_stop() {
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
}

# shot_frame ID: prints X Y W H of the window with the frame openbox draws around it.
shot_frame() {
  local info X Y W H l r t b
  info=$(xwininfo -id "$1")
  X=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  Y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  W=$(sed -n 's/.*Width: *//p' <<<"$info")
  H=$(sed -n 's/.*Height: *//p' <<<"$info")
  read -r l r t b < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  echo "$((X - l)) $((Y - t)) $((W + l + r)) $((H + t + b))"
}

# shot_save OUT ID...: saves the smallest part of the screen holding the windows, with
# their frames, to $root/OUT.
shot_save() {
  local out=$1 left="" top="" right="" bottom="" x y w h
  shift
  for window in "$@"; do
    read -r x y w h < <(shot_frame "$window")
    if [ -z "$left" ] || [ "$x" -lt "$left" ]; then left=$x; fi
    if [ -z "$top" ] || [ "$y" -lt "$top" ]; then top=$y; fi
    if [ -z "$right" ] || [ $((x + w)) -gt "$right" ]; then right=$((x + w)); fi
    if [ -z "$bottom" ] || [ $((y + h)) -gt "$bottom" ]; then bottom=$((y + h)); fi
  done
  import -window root -crop "$((right - left))x$((bottom - top))+${left}+${top}" +repage "$root/$out"
  echo "wrote $out"
}
