#!/usr/bin/env bash
# The scheduler of 1,000 queues that many_bench measures on, as
# spooler.sh --queues writes it (many-queues.sh):
#
#   spooler.sh run --queues 1000 -- many_queues_test.sh PRINT_DIALOG WORK_DIR
#
# The server lists every queue, with "Office" its default; the makers are
# as the benchmark's description says; lp and print-dialog --printer print
# to Office and to another maker's queue, and each job reaches its queue's
# device.  Nothing here is timed.
set -uo pipefail

exe=${1:?usage: many_queues_test.sh PRINT_DIALOG WORK_DIR}
work=${2:?usage: many_queues_test.sh PRINT_DIALOG WORK_DIR}
here=$(cd "$(dirname "$0")" && pwd)
: "${CUPS_SERVER:?run through spooler.sh}" "${CUPS_TEST_QUEUES:?run through spooler.sh --queues N}"
[ -x "$exe" ] || { echo "many_queues_test: no program $exe" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
source "$here/cases.sh"
document=$here/../../Host/Resources/Document.ps

case_name=queues
lpstat -e > "$work/queues.out" 2> "$work/queues.err" || fail "lpstat -e: $(cat "$work/queues.err")"
[ "$(wc -l < "$work/queues.out")" -eq "$CUPS_TEST_QUEUES" ] ||
  fail "lpstat -e lists $(wc -l < "$work/queues.out") queues, not $CUPS_TEST_QUEUES"
expect_out Office Floor-0001 "$(printf 'Floor-%04d' $((CUPS_TEST_QUEUES - 1)))"
[ "$(lpstat -d)" = "system default destination: Office" ] || fail "the default: $(lpstat -d)"

# The makers, as the host lists them from each queue's PPD: every 25th
# Floor queue another maker's, in turn.
case_name=makers
timeout 120 "$exe" --list-printers > "$work/makers.out" 2> "$work/makers.err"
status=$?
expect_status 0
expect_out 'destination: "Office" maker="Orvane" model="Orvane KVP-2050 PS" state=idle accepting=1 default=1 location="Floor 0" info="Office" message=""' \
  'destination: "Floor-0025" maker="Kestrel" model="Kestrel Jet 40 PS" state=idle accepting=1 default=0 location="Floor 0" info="Floor-0025" message=""' \
  'destination: "Floor-0050" maker="Pellham" model="Pellham Jet 40 PS" state=idle accepting=1 default=0 location="Floor 1" info="Floor-0050" message=""' \
  'destination: "Floor-0075" maker="Tarrow" model="Tarrow Jet 40 PS" state=idle accepting=1 default=0 location="Floor 1" info="Floor-0075" message=""'
counts=$(sed -n 's/.* maker="\([^"]*\)".*/\1/p' "$work/makers.out" | sort | uniq -c | awk '{printf "%s=%s ", $2, $1}')
others=$(((CUPS_TEST_QUEUES - 1) / 25))
want="Kestrel=$(((others + 2) / 3)) Orvane=$((CUPS_TEST_QUEUES - others)) Pellham=$(((others + 1) / 3)) Tarrow=$((others / 3)) "
[ "$counts" = "$want" ] || fail "the makers: got $counts, expected $want"

# A job to Office with lp, and one with the host to another maker's queue
# (the pane inert) and to Office: each completes and its document reaches
# the queue's device, the file out/QUEUE.
case_name=print
lp -d Office "$document" > "$work/print.out" 2> "$work/print.err" || fail "lp -d Office: $(cat "$work/print.err")"
for queue in Floor-0025 Office; do
  case_name=print-$queue
  printf 'print\n' > "$work/print.script"
  timeout 60 "$exe" --printer "$queue" --script "$work/print.script" "$document" > "$work/$case_name.out" 2> "$work/$case_name.err"
  status=$?
  expect_status 0
  grep -qE "^job: $queue-[0-9]+\$" "$work/$case_name.out" || fail "no job line: $(cat "$work/$case_name.out")"
done
case_name=printed
for _ in $(seq 300); do
  [ -z "$(lpstat -o)" ] && break
  sleep 0.1
done
[ -z "$(lpstat -o)" ] || fail "jobs not done after 30 s: $(lpstat -o)"
[ "$(lpstat -W completed -o | wc -l)" -eq 3 ] || fail "completed jobs: $(lpstat -W completed -o)"
for queue in Floor-0025 Office; do
  grep -q '^%!PS' "$CUPS_TEST_DIR/out/$queue" 2>/dev/null || fail "no PostScript in out/$queue"
done

finish many_queues_test
