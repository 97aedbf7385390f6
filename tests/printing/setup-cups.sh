#!/usr/bin/env bash
# Sets up a local print spooler for the printing tests: installs it, starts
# its daemon, and makes a queue "PDF" that prints plain text into PDF files
# in $RAVELO_PDF_DIR (default /var/spool/cups-pdf/ravelo) the default
# destination. The daemon keeps each job's document file in /var/spool/cups,
# so that the tests can compare it with what ravelo sent. Run as root.
set -euo pipefail

pdf_dir=${RAVELO_PDF_DIR:-/var/spool/cups-pdf/ravelo}
packages=(cups cups-client cups-bsd printer-driver-cups-pdf libcups2-dev poppler-utils)

export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null ||
  { apt-get update -qq && apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null; }

# Sets "Key value" in a configuration file, replacing an active line.
set_option() {
  local file=$1 key=$2 value=$3
  if grep -q "^${key}[[:space:]]" "$file"; then
    sed -i "s|^${key}[[:space:]].*|${key} ${value}|" "$file"
  else
    printf '%s %s\n' "$key" "$value" >>"$file"
  fi
}

set_option /etc/cups/cupsd.conf PreserveJobFiles Yes
set_option /etc/cups/cupsd.conf PreserveJobHistory Yes
mkdir -p "$pdf_dir"
chmod 1777 "$pdf_dir"
set_option /etc/cups/cups-pdf.conf Out "$pdf_dir"
set_option /etc/cups/cups-pdf.conf AnonDirName "$pdf_dir"

# The package scripts cannot start the daemon on a machine without an init
# system, so start it here; a daemon that already runs rereads its settings.
if lpstat -r 2>/dev/null | grep -q 'is running'; then
  if [ -s /run/cups/cupsd.pid ]; then kill -HUP "$(cat /run/cups/cupsd.pid)"; fi
  sleep 1
else
  mkdir -p /run/cups
  /usr/sbin/cupsd
fi
# lpstat's exit code says nothing; its words do.
for _ in $(seq 1 100); do
  lpstat -r 2>/dev/null | grep -q 'is running' && break
  sleep 0.1
done
lpstat -r | grep -q 'is running' || { echo "setup-cups: the spooler did not start" >&2; exit 1; }

# 12 characters per inch and half-inch margins: 64 lines of 80 columns.
lpadmin -p PDF -E -v cups-pdf:/ -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd \
  -o TitlePref=1 -o cpi-default=12 \
  -o page-left-default=36 -o page-right-default=36 \
  -o page-top-default=36 -o page-bottom-default=36
lpadmin -d PDF
cupsenable PDF
cupsaccept PDF
echo "setup-cups: queue PDF is the default; PDFs go to $pdf_dir"
