#!/usr/bin/env bash
# Takes docs/statusbar.png: the built program on a private Xvfb display under openbox,
# a sample page open, a few keys typed, the window cropped out with its frame.
# Needs imagemagick (import, convert) besides what scripts/deps.sh installs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" != "--inside" ]; then
  exec bash "$root/tests/support/xsession.sh" bash "$0" --inside
fi
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/config"
cp "$root/build/bin/vorni" "$root/resources/Autoload.htm" "$work/bin/"
printf '%s\r\n' '<html>' '<head>' '<title>わたしのホームページ</title>' '</head>' '<body bgcolor = "#FFFFF0">' \
  '<center><h1>ようこそ</h1></center>' '<p>このページは Vorni で書きました。</p>' '<ul>' \
  '<li><a href="diary.htm">日記</a>' '<li><a href="photo.htm">写真</a>' '</ul>' '</body>' '</html>' |
  iconv -f UTF-8 -t CP932 >"$work/page.htm"
cd "$work"
XDG_CONFIG_HOME="$work/config" ./bin/vorni page.htm &
pid=$!
for _ in $(seq 100); do
  id=$(xdotool search --onlyvisible --name '^Vorni - page.htm$' 2>/dev/null | head -n1) && [ -n "$id" ] && break
  sleep 0.1
done
xdotool windowactivate --sync "$id"
sleep 0.5
xdotool key ctrl+End Up Up Up End
xdotool type --delay 20 '<br>'
sleep 0.7
import -window root "$work/root.png"
info=$(xwininfo -id "$id")
X=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
Y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
WIDTH=$(sed -n 's/.*Width: *//p' <<<"$info")
HEIGHT=$(sed -n 's/.*Height: *//p' <<<"$info")
# left, right, top, bottom of the frame openbox draws around the window
read -r l r t b < <(xprop -id "$id" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
convert "$work/root.png" -crop "$((WIDTH + l + r))x$((HEIGHT + t + b))+$((X - l))+$((Y - t))" +repage \
  "$root/docs/statusbar.png"
echo "wrote docs/statusbar.png"
