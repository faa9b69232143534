#!/usr/bin/env bash
# Takes the README's picture of the checker's pane, docs/checker.png, from the program
# built in build/: a page with faults open, the pane remembered as shown, F8 pressed
# twice (scripts/shotlib.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/shotlib.sh"
shot_begin "$@"
mkdir -p "$work/img"
touch "$work/img/top.png"
printf '%s\r\n' '<html>' '<head>' '<meta http-equiv="Content-Type" content="text/html; charset=Shift_JIS">' \
  '<title>わたしのホームページ</title>' '</head>' '<body bgcolor="#FFFFF0">' '<center><h1>ようこそ</h1></center>' \
  '<img src="img/top.png" alt="表紙">' '<p>このページは <b>Vorni で書いています。</p>' \
  '<p>更新履歴は<a href="history.htm">こちら</a>&nbsp;と &copy 2024。</p>' '<img src="img/photo.jpg">' \
  '<ul>' '<li><a href="diary.htm">日記</a>' '<li><blink>新着</blink>' '</ul>' '<div id="menu"></div><div id="menu">メニュー</div>' \
  '</body>' '</html>' | iconv -f UTF-8 -t CP932 >"$work/page.htm"
touch "$work/diary.htm"
printf '[Checker]\nShown=true\nHeight=190\n' >"$work/config/Vorni/Vorni.conf"
shot_start '^Vorni - page.htm$' page.htm
xdotool windowsize --sync "$id" 900 640
sleep 1
xdotool key F8 F8
sleep 0.7
shot_save docs/checker.png "$id"
