#!/usr/bin/env bash
# Takes the README's picture of the line numbers, docs/linenumbers.png, from the program
# built in build/: 表示 › 行番号 on and a fixed-pitch font (both as the settings keep
# them), a page whose table is one minified line of more than 4,096 characters (held in
# pieces, numbered once), the caret on line 4. Runs on a private Xvfb display under
# openbox. Needs imagemagick's import (Debian: apt-get install imagemagick).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" != "--inside" ]; then
  exec bash "$root/tests/support/xsession.sh" bash "$0" --inside
fi
command -v import >/dev/null || { echo "FAIL: import is missing (Debian: apt-get install imagemagick)"; exit 1; }
work=$(mktemp -d)
pid=""
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/config/Vorni"
cp "$root/build/bin/vorni" "$root/resources/Autoload.htm" "$work/bin/"
printf '[View]\nLineNumbers=true\nEditorFont="IPAGothic,11,-1,5,400,0,0,0,0,0,0,0,0,0,0,1"\n' >"$work/config/Vorni/Vorni.conf"
table=""
for i in $(seq 1 118); do table+="<tr><td>$i</td><td>品目 $i</td></tr>"; done
printf '%s\r\n' '<!DOCTYPE html>' '<html lang="ja">' '<head>' '<meta charset="UTF-8">' '<title>価格表</title>' \
  '</head>' '<body>' '<h1>価格表</h1>' "<table>$table</table>" '<p>表は一行に詰めてあります。</p>' '</body>' '</html>' \
  >"$work/prices.htm"
cd "$work"
XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" ./bin/vorni prices.htm &
pid=$!
for _ in $(seq 100); do
  id=$(xdotool search --onlyvisible --name '^Vorni - prices.htm$' 2>/dev/null | head -n1) && [ -n "$id" ] && break
  sleep 0.1
done
[ -n "${id:-}" ] || { echo "FAIL: no main window"; exit 1; }
xdotool windowactivate --sync "$id"
xdotool windowsize --sync "$id" 900 970
xdotool windowmove --sync "$id" 10 30
sleep 0.5
xdotool key ctrl+Home Down Down Down End
sleep 0.7
info=$(xwininfo -id "$id")
X=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
Y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
W=$(sed -n 's/.*Width: *//p' <<<"$info")
H=$(sed -n 's/.*Height: *//p' <<<"$info")
read -r l r t b < <(xprop -id "$id" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
import -window root -crop "$((W + l + r))x$((H + t + b))+$((X - l))+$((Y - t))" +repage "$root/docs/linenumbers.png"
echo "wrote docs/linenumbers.png"
