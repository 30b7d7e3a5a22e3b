#!/usr/bin/env bash
# What a start of print-dialog asks the print server, counted in the
# private scheduler's log (LogLevel debug logs each IPP operation):
#
#   spooler.sh run -- start_path_test.sh PRINT_DIALOG WORK_DIR
#
# A start looks up the printer it opens on alone: with --printer (an
# instance of lpoptions too) one Get-Printer-Attributes, without it the
# default (LPDEST, else CUPS-Get-Default); never a listing of every queue
# (CUPS-Get-Printers), which only `printers`, `select-printer` and a choice
# in the Printer popup make.  A --printer print asks what lp asks, and the
# PPD's requests besides; the PPD's GET goes beside the lookup and is made
# once.
set -uo pipefail

exe=${1:?usage: start_path_test.sh PRINT_DIALOG WORK_DIR}
work=${2:?usage: start_path_test.sh PRINT_DIALOG WORK_DIR}
here=$(cd "$(dirname "$0")" && pwd)
: "${CUPS_TEST_DIR:?run through spooler.sh}" "${CUPS_TEST_RECORDER:?run through spooler.sh}"
[ -x "$exe" ] || { echo "start_path_test: no program $exe" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
source "$here/cases.sh"
log=$CUPS_TEST_DIR/log/error_log
orvane=$CUPS_TEST_RECORDER other=$CUPS_TEST_OTHER

# The requests the scheduler took while COMMAND ran, one "COUNT NAME" line
# each (IPP operations by name, HTTP requests as "GET /PATH"), in
# $work/$case_name.ops.
count_requests() {
  local from
  from=$(wc -l < "$log")
  "$@"
  # The scheduler logs a request once it has read it; the client has its
  # answer by then, so the lines are there.
  tail -n +$((from + 1)) "$log" |
    sed -nE 's/.*\[Client [0-9]+\] [0-9]\.[0-9] ([A-Za-z-]+) [0-9]+$/\1/p; s/.*\[Client [0-9]+\] (GET [^ ]+) HTTP.*/\1/p' |
    sort | uniq -c | awk '{ $1 = $1; print }' > "$work/$case_name.ops"
}

# How often the case made request NAME.
requests() { awk -v name="$1" '{ n = $1; $1 = ""; sub(/^ /, ""); if ($0 == name) print n }' "$work/$case_name.ops" | grep . || echo 0; }

# Every case without settings.
run_case() {
  local name=$1 script=$2
  shift 2
  run "$name" "$script" --no-settings "$@"
}

expect_requests() {
  local name=$1 want=$2 got
  got=$(requests "$name")
  [ "$got" -eq "$want" ] || fail "$name: $got requests, expected $want ($(tr '\n' ';' < "$work/$case_name.ops"))"
}

# What lp asks for the same print, for the comparison.
case_name=lp
printf 'lp\n' > "$work/doc.txt"
count_requests lp -d "$orvane" "$work/doc.txt" > /dev/null
cp "$work/lp.ops" "$work/lp-reference.ops"

# name | script | arguments | environment | the printer line | listings | defaults asked
cases=(
  "named|printer|--printer $orvane||printer: \"Orvane\" \"Orvane Recorder\"|0|0"
  "named-other|printer|--printer $other||printer: \"Kestrel\" \"Kestrel Recorder\"|0|0"
  "default|printer|||printer: \"Orvane\" \"Orvane Recorder\"|0|1"
  "lpdest|printer||LPDEST=$other|printer: \"Kestrel\" \"Kestrel Recorder\"|0|0"
  "instance|printer|--printer $orvane/draft||printer: \"Orvane\" \"Orvane Recorder\"|0|0"
  "printers|printers|--printer $other||destination: \"$orvane\" maker=\"Orvane\" model=\"Orvane Recorder\" state=idle accepting=1 default=1 location=\"\" info=\"$orvane\" message=\"\"|2|2"
)
mkdir -p "$HOME/.cups"
printf 'Dest %s/draft copies=2\n' "$orvane" > "$HOME/.cups/lpoptions"
for entry in "${cases[@]}"; do
  IFS='|' read -r name script args environment line listings defaults <<< "$entry"
  [ -z "$environment" ] || export "${environment?}"
  # shellcheck disable=SC2086
  count_requests run_case "$name" "$script" $args
  unset LPDEST
  expect_status 0
  expect_out "$line"
  expect_requests CUPS-Get-Printers "$listings"
  expect_requests CUPS-Get-Default "$defaults"
done

# An instance lpoptions do not name, and a queue the server does not
# have: refused with the names there are, as before.
for missing in "$orvane/nodraft" NoSuchQueue; do
  run_case missing print --printer "$missing"
  expect_status 1
  grep -qxF "print-dialog: no printer \"$missing\" on the print server $CUPS_SERVER (it has $CUPS_TEST_LOCKED, $orvane, $orvane/draft, $other, $CUPS_TEST_QUEUE)" \
    "$work/missing.err" || fail "$missing: $(cat "$work/missing.err")"
done

# The Printer popup keeps its order (the default first, then by name):
# from the other maker's printer, item 1 is the default, item 4 the other
# (after Locked and the instance Orvane/draft).
run_case choose 'choose 1 1
printer
choose 1 4
printer
select-printer "'"$orvane"'"
printer' --printer "$other"
expect_status 0
[ "$(grep '^printer:' "$work/choose.out" | tr '\n' ';')" = \
  'printer: "Orvane" "Orvane Recorder";printer: "Kestrel" "Kestrel Recorder";printer: "Orvane" "Orvane Recorder";' ] ||
  fail "the choices: $(cat "$work/choose.out")"

# A --printer print asks what lp asks, and the PPD's requests besides (a
# Get-Printer-Attributes for its place and the GET): no request more often.
case_name=print
count_requests run_case print print --printer "$orvane"
expect_status 0
grep -q "^job: $orvane-[0-9]*\$" "$work/print.out" || fail "no job: $(cat "$work/print.out")"
while read -r count request; do
  allowed=$(case_name=lp-reference requests "$request")
  [ "$request" = Get-Printer-Attributes ] && allowed=$((allowed + 1))
  [ "$request" = "GET /printers/$orvane.ppd" ] && allowed=1
  [ "$count" -le "$allowed" ] ||
    fail "$request: $count requests, lp makes $(case_name=lp-reference requests "$request") ($(tr '\n' ';' < "$work/print.ops"))"
done < "$work/print.ops"
expect_requests Create-Job 1
expect_requests Send-Document 1

# The PPD is asked for beside the printer's lookup, and taken from that one
# answer: a queue whose PPD changed on the server since the last print is
# read anew (one GET, the new model in the dialog and in the cached copy).
sleep 1  # the server's times have whole seconds
sed -e 's|"Orvane Recorder"|"Orvane Changed"|' "$CUPS_TEST_DIR/conf/orvane.ppd" > "$work/changed.ppd"
lpadmin -p "$orvane" -P "$work/changed.ppd" || fail "lpadmin could not change the PPD"
case_name=changed
count_requests run_case changed 'printer
print' --printer "$orvane"
expect_status 0
expect_out 'printer: "Orvane" "Orvane Changed"'
expect_requests "GET /printers/$orvane.ppd" 1
copy=$(find "$XDG_CACHE_HOME/print-dialog/ppd" -name "$orvane.ppd")
grep -qF '"Orvane Changed"' "$copy" || fail "the cached copy is not the new PPD: $copy"
[ -s "${copy%.ppd}.record" ] || fail "no record beside the new copy"
lpadmin -p "$orvane" -P "$CUPS_TEST_DIR/conf/orvane.ppd"

finish start_path_test
