#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the desktop entry and the
# metainfo there with the freedesktop and AppStream validators (offline).
# Usage: desktop_entry.sh BUILD_DIR
set -euo pipefail
build=$1

for tool in desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/deps.sh installs it)"; exit 1; }
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
entry=$prefix/share/applications/vorni.desktop
[ -f "$entry" ] || fail "vorni.desktop is not installed"

# Clean means not even a hint.
report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"

key() { sed -n "s/^$1=//p" "$entry"; }
# A file manager hands the document over only through a field code for one file.
[ "$(key Exec)" = "vorni %f" ] || fail "Exec is '$(key Exec)'"
[ -x "$prefix/bin/$(key Exec | cut -d' ' -f1)" ] || fail "Exec names no installed launcher"
[ -f "$prefix/share/icons/hicolor/scalable/apps/$(key Icon).svg" ] || fail "Icon names no installed icon"
for type in text/html text/plain; do
  key MimeType | tr ';' '\n' | grep -qx "$type" || fail "MimeType lacks $type"
done
for k in 'Name\[ja\]' 'Comment\[ja\]'; do
  [ -n "$(key "$k")" ] || fail "no $k"
done

# validate-tree also checks that the metainfo's launchable is the installed entry.
appstreamcli validate-tree --no-net --pedantic "$prefix" || fail "appstreamcli validate-tree"

echo "ok: desktop entry and metainfo are valid"
