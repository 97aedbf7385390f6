#!/usr/bin/env bash
# Runs the real ravelo under valgrind with no argument (the usage message),
# on the bundled example (plain, and with both reports printed to a file)
# and on the compile pass's seed inputs, including its hardest ones: any
# invalid access, any use of an undefined value and any leaked block fails
# the run.
# Usage: ravelo_valgrind.sh RAVELO_BINARY SOURCE_DIR
# Exits 77 (skipped) when valgrind is not installed.
set -u
ravelo="$(realpath "$1")"
source_dir="$(realpath "$2")"

if ! command -v valgrind >/dev/null 2>&1; then
  echo "valgrind is not installed: the valgrind run of ravelo is skipped"
  exit 77
fi

work="$(mktemp -d /tmp/ravelo_valgrind.XXXXXX)"
trap 'rm -rf "$work"' EXIT
failed=0

# check NAME EXPECTED_STATUS [ARGS...]: one run in $work.
check() {
  local name="$1" want="$2"
  shift 2
  ( cd "$work" && valgrind -q --error-exitcode=99 --leak-check=full \
      --errors-for-leak-kinds=definite,indirect --track-origins=yes \
      "$ravelo" "$@" </dev/null >"$work/out" 2>"$work/valgrind.log" )
  local status=$?
  if [ "$status" -ne "$want" ] || [ -s "$work/valgrind.log" ]; then
    echo "FAIL $name: status $status (wanted $want)"
    cat "$work/valgrind.log"
    failed=1
  else
    echo "ok   $name"
  fi
}

check "usage message" 1
cp "$source_dir/examples/Texted.txt" "$work/"
check example 0 Texted.txt
RAVELO_PRINTER="$work/report.prn" check "example with both reports" 0 Texted.txt -pu -ps
if [ ! -s "$work/report.prn" ]; then
  echo "FAIL example with both reports: nothing was printed"
  failed=1
fi

# A printer that cannot be opened, and the end of input at its prompt.
RAVELO_PRINTER="$work/no-such-dir/report.prn" check "giving up at the printer prompt" 1 Texted.txt -pu
# Through the spooler, whose destination is looked up in a child process
# that valgrind follows: a server that is not there, and the running
# spooler's default destination (one job) where there is one.
( unset RAVELO_PRINTER; CUPS_SERVER=127.0.0.1:1 check "spooler that is not there" 1 Texted.txt -pu; exit "$failed" ) ||
  failed=1
if lpstat -r 2>/dev/null | grep -q "is running" && lpstat -d 2>/dev/null | grep -q "system default destination:"; then
  ( unset RAVELO_PRINTER; check "report to the spooler" 0 Texted.txt -pu; exit "$failed" ) || failed=1
else
  echo "skip report to the spooler: no spooler with a default destination"
fi

for seed in "$source_dir"/tests/fuzz/corpus/help_scan/*; do
  cp "$seed" "$work/seed.txt"
  want=0
  # More topics than the table holds, or a header error shown.
  case "$(basename "$seed")" in too-many | errors) want=1 ;; esac
  check "seed $(basename "$seed")" "$want" seed.txt
done

# The largest file accepted, full of headers, and the first one refused.
awk 'BEGIN { for (i = 0; i < 250; ++i) printf "{{ Topic %d, %d, %d, %d}\r\n", i, i % 7, i % 100, i % 5 }' \
  >"$work/largest.txt"
head -c $((65535 - $(stat -c %s "$work/largest.txt"))) /dev/zero | tr '\0' 'x' >>"$work/largest.txt"
check "largest help file" 0 largest.txt
printf 'x' >>"$work/largest.txt"
check "help file one byte too large" 1 largest.txt
check "missing help file" 1 missing.txt

exit "$failed"
