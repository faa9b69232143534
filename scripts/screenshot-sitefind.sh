#!/usr/bin/env bash
# Takes the README's picture of the search in a folder, docs/sitefind.png, from the
# program built in build/: a small site of pages in two encodings, one of them open,
# 編集 › フォルダ内を検索 / 置換 (Ctrl+Shift+F), a search run, the dialog over the
# window with the results pane. Runs on a private Xvfb display under openbox.
# Needs imagemagick's import (Debian: apt-get install imagemagick).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" != "--inside" ]; then
  exec bash "$root/tests/support/xsession.sh" bash "$0" --inside
fi
command -v import >/dev/null || { echo "FAIL: import is missing (Debian: apt-get install imagemagick)"; exit 1; }
work=$(mktemp -d)
pid=""
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/homepage/diary" "$work/config"
cp "$root/build/bin/vorni" "$root/resources/Autoload.htm" "$work/bin/"
page() { # page FILE ENCODING LINE...
  local file=$1 encoding=$2
  shift 2
  printf '%s\r\n' "$@" | iconv -f UTF-8 -t "$encoding" >"$work/homepage/$file"
}
page index.htm CP932 '<html>' '<head><title>わたしのホームページ</title></head>' '<body>' \
  '<h1>ようこそ</h1>' '<ul>' '<li><a href="diary.htm">日記</a>' '<li><a href="photo.htm">写真</a>' \
  '</ul>' '<p><a href="diary.htm#new">最新の日記</a></p>' '</body>' '</html>'
page photo.htm CP932 '<html>' '<body>' '<h1>写真</h1>' '<p><a href="index.htm">トップ</a> | <a href="diary.htm">日記</a></p>' \
  '</body>' '</html>'
page diary/2024.html UTF-8 '<!DOCTYPE html>' '<meta charset="UTF-8">' '<h1>日記 2024</h1>' \
  '<p>前の日記は <a href="../diary.htm">こちら</a> です。</p>' '<footer><a href="../diary.htm">日記の目次</a></footer>'
page links.css UTF-8 'a[href="diary.htm"] { font-weight: bold; }'
printf '\x89PNG\r\n\x1a\n\0\0\0\rIHDR' >"$work/homepage/logo.txt"
cd "$work"
XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" ./bin/vorni homepage/index.htm &
pid=$!
for _ in $(seq 100); do
  id=$(xdotool search --onlyvisible --name '^Vorni - .*index.htm$' 2>/dev/null | head -n1) && [ -n "$id" ] && break
  sleep 0.1
done
[ -n "${id:-}" ] || { echo "FAIL: no main window"; exit 1; }
xdotool windowactivate --sync "$id"
xdotool windowsize --sync "$id" 900 640
xdotool windowmove --sync "$id" 20 20
sleep 0.5
xdotool key ctrl+shift+f
for _ in $(seq 100); do
  form=$(xdotool search --onlyvisible --name '^フォルダ内を検索 / 置換$' 2>/dev/null | head -n1) && [ -n "$form" ] && break
  sleep 0.1
done
[ -n "${form:-}" ] || { echo "FAIL: no dialog"; exit 1; }
xdotool windowactivate --sync "$form"
xdotool type --delay 20 'diary.htm'
xdotool key Tab
xdotool type --delay 20 'nikki.htm'
xdotool key alt+s
sleep 1.5
xdotool windowmove --sync "$form" 330 95
sleep 0.7
geometry() { # X Y W H of a window with its frame
  local info X Y W H l r t b
  info=$(xwininfo -id "$1")
  X=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  Y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  W=$(sed -n 's/.*Width: *//p' <<<"$info")
  H=$(sed -n 's/.*Height: *//p' <<<"$info")
  read -r l r t b < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  echo "$((X - l)) $((Y - t)) $((W + l + r)) $((H + t + b))"
}
read -r x1 y1 w1 h1 < <(geometry "$id")
read -r x2 y2 w2 h2 < <(geometry "$form")
left=$((x1 < x2 ? x1 : x2)); top=$((y1 < y2 ? y1 : y2))
right=$((x1 + w1 > x2 + w2 ? x1 + w1 : x2 + w2)); bottom=$((y1 + h1 > y2 + h2 ? y1 + h1 : y2 + h2))
import -window root -crop "$((right - left))x$((bottom - top))+${left}+${top}" +repage "$root/docs/sitefind.png"
echo "wrote docs/sitefind.png"
