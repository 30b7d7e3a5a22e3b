#!/usr/bin/env bash
# PRINT_DIALOG_CUPS_TIMEOUT: a value that is not a whole number of seconds
# from 1 to 3600 is named on standard error with the range, exit status 2,
# before the print server is asked anything; a good one is taken.
#
#   timeout_values_test.sh PRINT_DIALOG
set -uo pipefail
exe=${1:?usage: timeout_values_test.sh PRINT_DIALOG}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work CUPS_SERVER=$work/no-cups.sock CUPS_SERVERROOT=$work
failures=0
for value in 0 abc -1 3601 1.5 '' ' 5' 5s; do
  PRINT_DIALOG_CUPS_TIMEOUT=$value "$exe" --list-printers > "$work/out" 2> "$work/err"
  status=$?
  expected="print-dialog: PRINT_DIALOG_CUPS_TIMEOUT=\"$value\" is not a whole number of seconds from 1 to 3600"
  if [ "$status" -ne 2 ] || [ "$(cat "$work/err")" != "$expected" ] || [ -s "$work/out" ]; then
    echo "FAIL [$value]: status $status, stderr: $(cat "$work/err")" >&2
    failures=$((failures + 1))
  fi
done
for value in 1 3600 0030; do
  PRINT_DIALOG_CUPS_TIMEOUT=$value "$exe" --list-printers > "$work/out" 2> "$work/err"
  status=$?
  # Taken: the run goes on to the server, which is not there.
  if [ "$status" -ne 1 ] || ! grep -q "cannot be reached" "$work/err"; then
    echo "FAIL [$value]: status $status, stderr: $(cat "$work/err")" >&2
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "timeout_values_test: all cases passed"
