#!/usr/bin/env bash
# Takes the README's picture of the line numbers, docs/linenumbers.png, from the program
# built in build/: 表示 › 行番号 on and a fixed-pitch font (both as the settings keep
# them), a page whose table is one minified line of more than 4,096 characters (held in
# pieces, numbered once), the caret on line 4 (scripts/shotlib.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/shotlib.sh"
shot_begin "$@"
printf '[View]\nLineNumbers=true\nEditorFont="IPAGothic,11,-1,5,400,0,0,0,0,0,0,0,0,0,0,1"\n' >"$work/config/Vorni/Vorni.conf"
table=""
for i in $(seq 1 118); do table+="<tr><td>$i</td><td>品目 $i</td></tr>"; done
printf '%s\r\n' '<!DOCTYPE html>' '<html lang="ja">' '<head>' '<meta charset="UTF-8">' '<title>価格表</title>' \
  '</head>' '<body>' '<h1>価格表</h1>' "<table>$table</table>" '<p>表は一行に詰めてあります。</p>' '</body>' '</html>' \
  >"$work/prices.htm"
shot_start '^Vorni - prices.htm$' prices.htm
xdotool windowsize --sync "$id" 900 970
xdotool windowmove --sync "$id" 10 30
sleep 0.5
xdotool key ctrl+Home Down Down Down End
sleep 0.7
shot_save docs/linenumbers.png "$id"
