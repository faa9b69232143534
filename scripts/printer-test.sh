#!/usr/bin/env bash
# Runs a command against a private CUPS server whose default printer is a PDF queue
# (cups-pdf), then stops the server again. The system's own CUPS set-up is not
# touched: the server keeps its configuration, spool and logs in a temporary folder
# and listens on its own socket, which CUPS_SERVER hands to the command.
#
#   scripts/printer-test.sh COMMAND [ARG...]
#
# The command sees VORNI_PRINTER_PDF_DIR, the folder the printed PDF lands in.
# Exits 77 (a skip for CTest) when CUPS or cups-pdf is missing or not run as root.
set -euo pipefail
skip() { echo "printer test skipped: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "cupsd and the cups-pdf backend need root"
cupsd=$(command -v cupsd || echo /usr/sbin/cupsd)
[ -x "$cupsd" ] || skip "cupsd is not installed (scripts/deps.sh installs it)"
ppd=$(ls /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd 2>/dev/null || true)
[ -n "$ppd" ] || skip "printer-driver-cups-pdf is not installed"
command -v pdftotext >/dev/null || skip "pdftotext (poppler-utils) is not installed"

work=$(mktemp -d /tmp/vorni-cups.XXXXXX)
chmod 755 "$work"
pid=""
cleanup() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work"/{etc/ppd,etc/ssl,spool/tmp,cache,state,log}
chmod 1777 "$work/spool/tmp"
socket=$work/cups.sock
cat >"$work/etc/cupsd.conf" <<CONF
Listen $socket
LogLevel warn
WebInterface No
Browsing No
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
CONF
cat >"$work/etc/cups-files.conf" <<CONF
SystemGroup root
FileDevice Yes
ServerRoot $work/etc
RequestRoot $work/spool
TempDir $work/spool/tmp
CacheDir $work/cache
StateDir $work/state
ErrorLog $work/log/error_log
AccessLog $work/log/access_log
PageLog $work/log/page_log
CONF
cp /etc/cups/mime.types /etc/cups/mime.convs "$work/etc/" 2>/dev/null || true
cp /usr/share/cups/mime/* "$work/etc/" 2>/dev/null || true

"$cupsd" -f -c "$work/etc/cupsd.conf" -s "$work/etc/cups-files.conf" &
pid=$!
export CUPS_SERVER=$socket
running() { lpstat -r 2>/dev/null | grep -q 'scheduler is running'; }
for _ in $(seq 100); do
  running && break
  sleep 0.2
done
running || { cat "$work/log/error_log" 2>/dev/null; echo "cupsd did not start"; exit 1; }
# The queue is a PDF printer: cups-pdf's PPD, told that the printer takes PDF, so that
# CUPS runs its own PDF filter (pdftopdf) and writes the job into a file. Through
# cups-pdf's backend the text would not survive: it sends the job through PostScript
# and Ghostscript, which keeps the glyphs of Qt's CID fonts but not their Unicode
# mapping, so pdftotext would read no Japanese back.
out=$work/out
mkdir -p "$out"
chmod 777 "$out"
sed 's/^\*PCFileName:.*/&\n*cupsFilter2: "application\/vnd.cups-pdf application\/pdf 0 -"/' "$ppd" >"$work/vorni-pdf.ppd"
lpadmin -p VorniPDF -v "file://$out/job.pdf" -P "$work/vorni-pdf.ppd" -E 2>&1 | grep -v 'deprecated' || true
lpadmin -d VorniPDF
lpstat -d

export VORNI_PRINTER_PDF_DIR=$out
status=0
"$@" || status=$?
if [ $status -ne 0 ]; then
  echo "--- cupsd error log"
  cat "$work/log/error_log" 2>/dev/null || true
fi
exit $status
