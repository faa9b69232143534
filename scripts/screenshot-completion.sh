#!/usr/bin/env bash
# Takes the README's picture of the typing help, docs/completion.png, from the program
# built in build/: a classic page open, "<tr>" typed in a table (its end tag added
# after the caret), then "<t", and the list of element names shown below the caret.
# Runs on a private Xvfb display under openbox; the keys go through the X server.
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
mkdir -p "$work/bin" "$work/config"
cp "$root/build/bin/vorni" "$root/resources/Autoload.htm" "$work/bin/"
printf '%s\r\n' '<html>' '<head>' '<title>わたしのホームページ</title>' '</head>' '<body bgcolor = "#FFFFF0">' \
  '<h1>今週の予定</h1>' '<table border = "1">' '<tr><th>曜日</th><th>予定</th></tr>' \
  '<tr><td>月</td><td>日記の更新</td></tr>' '' '</table>' '<p>先週の予定は<a href="last.htm">こちら</a>。' \
  '</body>' '</html>' | iconv -f UTF-8 -t CP932 >"$work/page.htm"
cd "$work"
XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" ./bin/vorni page.htm &
pid=$!
for _ in $(seq 100); do
  id=$(xdotool search --onlyvisible --name '^Vorni - page.htm$' 2>/dev/null | head -n1) && [ -n "$id" ] && break
  sleep 0.1
done
[ -n "${id:-}" ] || { echo "FAIL: no main window"; exit 1; }
xdotool windowactivate --sync "$id"
xdotool windowsize --sync "$id" 760 520
xdotool windowmove --sync "$id" 20 20
sleep 0.5
# The empty line in the table: the tenth.
xdotool key ctrl+Home Down Down Down Down Down Down Down Down Down
xdotool type --delay 60 '<tr><t'
sleep 0.8
info=$(xwininfo -id "$id")
X=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
Y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
W=$(sed -n 's/.*Width: *//p' <<<"$info")
H=$(sed -n 's/.*Height: *//p' <<<"$info")
read -r l r t b < <(xprop -id "$id" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
import -window root -crop "$((W + l + r))x$((H + t + b))+$((X - l))+$((Y - t))" +repage "$root/docs/completion.png"
echo "wrote docs/completion.png"
