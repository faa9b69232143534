#!/usr/bin/env bash
# Takes the README's picture of the checker's pane, docs/checker.png, from the program
# built in build/: a page with faults open, the pane remembered as shown, F8 pressed
# twice. Runs on a private Xvfb display under openbox and crops the window out of the
# screen with its frame, as scripts/screenshot.sh does for the other pictures.
# Needs imagemagick (import, convert) besides what scripts/deps.sh installs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" != "--inside" ]; then
  exec bash "$root/tests/support/xsession.sh" bash "$0" --inside
fi
command -v import >/dev/null || { echo "FAIL: import is missing (Debian: apt-get install imagemagick)"; exit 1; }
work=$(mktemp -d)
pid=""
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/img" "$work/config/Vorni"
cp "$root/build/bin/vorni" "$root/resources/Autoload.htm" "$work/bin/"
touch "$work/img/top.png"
printf '%s\r\n' '<html>' '<head>' '<meta http-equiv="Content-Type" content="text/html; charset=Shift_JIS">' \
  '<title>わたしのホームページ</title>' '</head>' '<body bgcolor="#FFFFF0">' '<center><h1>ようこそ</h1></center>' \
  '<img src="img/top.png" alt="表紙">' '<p>このページは <b>Vorni で書いています。</p>' \
  '<p>更新履歴は<a href="history.htm">こちら</a>&nbsp;と &copy 2024。</p>' '<img src="img/photo.jpg">' \
  '<ul>' '<li><a href="diary.htm">日記</a>' '<li><blink>新着</blink>' '</ul>' '<div id="menu"></div><div id="menu">メニュー</div>' \
  '</body>' '</html>' | iconv -f UTF-8 -t CP932 >"$work/page.htm"
touch "$work/diary.htm"
printf '[Checker]\nShown=true\nHeight=190\n' >"$work/config/Vorni/Vorni.conf"
cd "$work"

XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" ./bin/vorni page.htm &
pid=$!
id=""
for _ in $(seq 100); do
  id=$(xdotool search --onlyvisible --name '^Vorni - page.htm$' 2>/dev/null | head -n1) && [ -n "$id" ] && break
  sleep 0.1
done
[ -n "$id" ] || { echo "FAIL: no window called Vorni - page.htm"; exit 1; }
xdotool windowactivate --sync "$id"
xdotool windowsize --sync "$id" 900 640
sleep 1
xdotool key F8 F8
sleep 0.7
import -window root "$work/root.png"
info=$(xwininfo -id "$id")
X=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
Y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
WIDTH=$(sed -n 's/.*Width: *//p' <<<"$info")
HEIGHT=$(sed -n 's/.*Height: *//p' <<<"$info")
read -r l r t b < <(xprop -id "$id" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
convert "$work/root.png" -crop "$((WIDTH + l + r))x$((HEIGHT + t + b))+$((X - l))+$((Y - t))" +repage "$root/docs/checker.png"
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=""
echo "wrote docs/checker.png"
