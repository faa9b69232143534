#!/usr/bin/env bash
# Takes the README's picture of the typing help, docs/completion.png, from the program
# built in build/: a classic page open, "<tr>" typed in a table (its end tag added
# after the caret), then "<t", and the list of element names shown below the caret.
# The keys go through the X server (scripts/shotlib.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/shotlib.sh"
shot_begin "$@"
printf '%s\r\n' '<html>' '<head>' '<title>わたしのホームページ</title>' '</head>' '<body bgcolor = "#FFFFF0">' \
  '<h1>今週の予定</h1>' '<table border = "1">' '<tr><th>曜日</th><th>予定</th></tr>' \
  '<tr><td>月</td><td>日記の更新</td></tr>' '' '</table>' '<p>先週の予定は<a href="last.htm">こちら</a>。' \
  '</body>' '</html>' | iconv -f UTF-8 -t CP932 >"$work/page.htm"
shot_start '^Vorni - page.htm$' page.htm
xdotool windowsize --sync "$id" 760 520
xdotool windowmove --sync "$id" 20 20
sleep 0.5
# The empty line in the table: the tenth.
xdotool key ctrl+Home Down Down Down Down Down Down Down Down Down
xdotool type --delay 60 '<tr><t'
sleep 0.8
shot_save docs/completion.png "$id"
