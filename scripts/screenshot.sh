#!/usr/bin/env bash
# Takes the README's pictures of the main window from the program built in build/:
# docs/screenshot.png (a new page from the template), docs/statusbar.png (a sample
# page open, a few keys typed) and docs/preview.png (a page beside its preview), each
# cropped out of the screen with its frame (scripts/shotlib.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/shotlib.sh"
shot_begin "$@"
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
# shoot OUTPUT TITLE [ARGUMENT...]: starts the program with the arguments, waits for the
# window called TITLE, runs the function keys if it is defined, and saves the window.
shoot() {
  local out=$1 title=$2
  shift 2
  # Settings of its own each time: the window at its first-run size.
  rm -rf "$work/config" "$work/data" && mkdir -p "$work/config"
  if declare -F settings >/dev/null; then settings; fi
  shot_start "^${title}\$" "$@"
  sleep 0.5
  if declare -F keys >/dev/null; then keys; fi
  sleep 0.7
  shot_save "$out" "$id"
  shot_stop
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
