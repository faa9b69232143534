#!/usr/bin/env bash
# Takes the README's picture of the search in a folder, docs/sitefind.png, from the
# program built in build/: a small site of pages in two encodings, one of them open,
# 編集 › フォルダ内を検索 / 置換 (Ctrl+Shift+F), a search run, the dialog over the
# window with the results pane (scripts/shotlib.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/shotlib.sh"
shot_begin "$@"
mkdir -p "$work/homepage/diary"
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
shot_start '^Vorni - .*index.htm$' homepage/index.htm
xdotool windowsize --sync "$id" 900 640
xdotool windowmove --sync "$id" 20 20
sleep 0.5
xdotool key ctrl+shift+f
form=$(shot_window '^フォルダ内を検索 / 置換$')
xdotool windowactivate --sync "$form"
xdotool type --delay 20 'diary.htm'
xdotool key Tab
xdotool type --delay 20 'nikki.htm'
xdotool key alt+s
sleep 1.5
xdotool windowmove --sync "$form" 330 95
sleep 0.7
shot_save docs/sitefind.png "$id" "$form"
