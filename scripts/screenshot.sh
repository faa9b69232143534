#!/usr/bin/env bash
# Takes the README's pictures of the main window from the program built in build/:
# docs/screenshot.png (a new page from the template), docs/statusbar.png (a sample
# page open, a few keys typed) and docs/preview.png (a page beside its preview). Each runs on a private Xvfb display under openbox and is
# cropped out of the screen with its frame.
# Needs imagemagick (import, convert; Debian: apt-get install imagemagick) besides what
# scripts/deps.sh installs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" != "--inside" ]; then
  exec bash "$root/tests/support/xsession.sh" bash "$0" --inside
fi
command -v import >/dev/null || { echo "FAIL: import is missing (Debian: apt-get install imagemagick)"; exit 1; }
work=$(mktemp -d)
pid=""
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
mkdir -p "$work/bin"
cp "$root/build/bin/vorni" "$root/build/bin/libvorni-preview.so" "$root/resources/Autoload.htm" "$work/bin/"
printf '%s\r\n' '<html>' '<head>' '<title>わたしのホームページ</title>' '</head>' '<body bgcolor = "#FFFFF0">' \
  '<center><h1>ようこそ</h1></center>' '<p>このページは Vorni で書きました。</p>' '<ul>' \
  '<li><a href="diary.htm">日記</a>' '<li><a href="photo.htm">写真</a>' '</ul>' '</body>' '</html>' |
  iconv -f UTF-8 -t CP932 >"$work/page.htm"
printf '%s\r\n' '<html>' '<head>' '<meta charset="Shift_JIS">' '<title>わたしのホームページ</title>' '</head>' \
  '<body bgcolor = "#FFFFF0">' '<h1>ようこそ！</h1>' '<p>このページは <b>Vorni</b> で書いています。<br>' \
  '右のプレビューは、打つそばから描き直されます。</p>' '<hr size = "2" width = "80%">' '<ul>' '<li>日記' '<li>写真' \
  '<li><a href="links.htm">リンク集</a>' '</ul>' '<table border = "1">' '<tr><th>曜日</th><th>予定</th></tr>' \
  '<tr><td>月</td><td>更新</td></tr>' '<tr><td>金</td><td>掲示板の返事</td></tr>' '</table>' \
  '<p><font color = "#FF0000">赤い文字</font>と<i>斜体</i>の行。</p>' '<!-- 注釈 &amp; 文字参照 -->' '</body>' '</html>' |
  iconv -f UTF-8 -t CP932 >"$work/sample.htm"
cd "$work"

# shoot OUTPUT TITLE [ARGUMENT...]: starts the program with the arguments, waits for the
# window called TITLE, runs the function keys if it is defined, and saves the window.
shoot() {
  local out=$1 title=$2 id=""
  shift 2
  # Settings of its own each time: the window at its first-run size.
  rm -rf "$work/config" "$work/data" && mkdir -p "$work/config"
  if declare -F settings >/dev/null; then settings; fi
  XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" ./bin/vorni "$@" &
  pid=$!
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n1) && [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || { echo "FAIL: no window called $title"; exit 1; }
  xdotool windowactivate --sync "$id"
  sleep 0.5
  if declare -F keys >/dev/null; then keys; fi
  sleep 0.7
  import -window root "$work/root.png"
  local info X Y WIDTH HEIGHT l r t b
  info=$(xwininfo -id "$id")
  X=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  Y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  WIDTH=$(sed -n 's/.*Width: *//p' <<<"$info")
  HEIGHT=$(sed -n 's/.*Height: *//p' <<<"$info")
  # left, right, top, bottom of the frame openbox draws around the window
  read -r l r t b < <(xprop -id "$id" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  convert "$work/root.png" -crop "$((WIDTH + l + r))x$((HEIGHT + t + b))+$((X - l))+$((Y - t))" +repage "$root/$out"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
  echo "wrote $out"
}

shoot docs/screenshot.png 'Vorni - NoName.htm'

keys() {
  xdotool key ctrl+End Up Up Up End
  xdotool type --delay 20 '<br>'
}
shoot docs/statusbar.png 'Vorni - page.htm' page.htm

# The pane remembered as shown; the engine is given time to draw the page.
unset -f keys
settings() {
  mkdir -p "$work/config/Vorni"
  printf '[Preview]\nShown=true\n' >"$work/config/Vorni/Vorni.conf"
}
keys() {
  xdotool windowsize --sync "$id" 980 600
  sleep 3
}
shoot docs/preview.png 'Vorni - sample.htm' sample.htm
