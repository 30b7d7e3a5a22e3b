#!/usr/bin/env bash
# print-dialog printing through the private scheduler of spooler.sh:
#
#   spooler.sh run -- print_dialog_test.sh PRINT_DIALOG WORK_DIR
#
# Each case runs the host with a script, then reads the job back with
# ipptool and get-job.test, or checks the error and the saved settings.
set -uo pipefail

exe=${1:?usage: print_dialog_test.sh PRINT_DIALOG WORK_DIR}
work=${2:?usage: print_dialog_test.sh PRINT_DIALOG WORK_DIR}
here=$(cd "$(dirname "$0")" && pwd)
: "${CUPS_SERVER:?run through spooler.sh}" "${CUPS_TEST_QUEUE:?run through spooler.sh}"
: "${CUPS_TEST_RECORDER:?run through spooler.sh}" "${CUPS_TEST_RECORDS:?run through spooler.sh}"

if ! command -v ipptool >/dev/null; then
  echo "print_dialog_test: ipptool is not installed (cups-ipp-utils); skipping" >&2
  exit 77
fi
[ -x "$exe" ] || { echo "print_dialog_test: no program $exe" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
queue=$CUPS_TEST_QUEUE
printer_uri="ipp://$(printf %s "$CUPS_SERVER" | sed 's|/|%2F|g')/printers/$queue"
failures=0

fail() {
  echo "FAIL [$case_name]: $*" >&2
  failures=$((failures + 1))
}

# run NAME SCRIPT-TEXT ARG... : runs the host; leaves its status in $status
# and its output in $work/NAME.out and $work/NAME.err.
run() {
  case_name=$1
  printf '%s\n' "$2" > "$work/$1.script"
  shift 2
  # A watchdog: a host that hangs fails its case instead of the whole run.
  timeout 60 "$exe" --script "$work/$case_name.script" "$@" > "$work/$case_name.out" 2> "$work/$case_name.err"
  status=$?
  [ "$status" -ne 124 ] || fail "print-dialog did not finish within 60 seconds"
}

expect_status() {
  [ "$status" -eq "$1" ] || fail "exit status: got $status, expected $1; stderr: $(head -c 600 "$work/$case_name.err")"
}

# The job number from the host's "job: QUEUE-ID" line, or nothing.
job_id() {
  sed -n "s/^job: $queue-\([0-9][0-9]*\)\$/\1/p" "$work/$case_name.out" | head -n 1
}

# check_job ID VAR=VALUE... : the job at the queue, through get-job.test.
check_job() {
  local id=$1 args=()
  shift
  for v in "$@"; do args+=(-d "$v"); done
  if ! ipptool -t -d "job=$id" "${args[@]}" "$printer_uri" "$here/get-job.test" > "$work/$case_name.ipp" 2>&1 ||
     ! grep -q "Summary: 2 tests, 2 passed" "$work/$case_name.ipp"; then
    fail "job $id at $queue: $(grep -E 'FAIL|EXPECTED|GOT|ipptool:' "$work/$case_name.ipp" | head -n 8)"
  fi
}

# The codes must never show in the clear in what the host writes.
expect_hidden() {
  for code in "$@"; do
    if grep -qF -- "$code" "$work/$case_name.out" "$work/$case_name.err"; then
      fail "the code \"$code\" shows in the host's output: $(grep -hF -- "$code" "$work/$case_name.out" "$work/$case_name.err" | head -n 2)"
    fi
  done
}

expect_settings_saved() {
  if [ ! -s "$1" ] || ! grep -q "com.orvane.Act.jopt.On" "$1"; then
    fail "the settings file $1 was not written"
  fi
}

# General accounting with the codes asked for at Print, concealed (the
# defaults), printed to the queue with the recording filter: the job and
# the filter's options carry both codes, the host shows neither.
queue=$CUPS_TEST_RECORDER
printer_uri="ipp://$(printf %s "$CUPS_SERVER" | sed 's|/|%2F|g')/printers/$queue"
run prompt 'choose 100 3
print
type 501 "4711"
type 503 "k-42"
click 1000' --cups "$queue" --settings "$work/prompt.plist"
expect_status 0
grep -qx "print: accepted" "$work/prompt.out" || fail "no \"print: accepted\" in: $(cat "$work/prompt.out")"
id=$(job_id)
if [ -z "$id" ]; then
  fail "no \"job: $queue-ID\" line in: $(cat "$work/prompt.out")"
else
  check_job "$id" user_code=4711 account_code=k-42 on=3 prm=1 cu=1 ca=1 at=1 uid=4711 aid=k-42
  options=$(cat "$CUPS_TEST_RECORDS/job-$id.options" 2>/dev/null)
  for want in job-accounting-user-id=4711 job-account-id=k-42 com.orvane.Act.jopt.On=3 \
              com.orvane.Act.jopt.UID=4711 com.orvane.Act.jopt.AID=k-42; do
    [[ " $options " == *" $want "* ]] || fail "the filter's options lack $want; got: $options"
  done
fi
expect_hidden 4711 k-42
expect_settings_saved "$work/prompt.plist"
queue=$CUPS_TEST_QUEUE
printer_uri="ipp://$(printf %s "$CUPS_SERVER" | sed 's|/|%2F|g')/printers/$queue"

# A document of our own, byte for byte in the spool.
printf 'plain text document\n' > "$work/own.txt"
run document 'print' --cups "$queue" --document "$work/own.txt"
expect_status 0
id=$(job_id)
if [ -z "$id" ]; then
  fail "no \"job: $queue-ID\" line in: $(cat "$work/document.out")"
else
  spool=$(printf '%s/spool/d%05d-001' "$CUPS_TEST_DIR" "$id")
  cmp -s "$spool" "$work/own.txt" || fail "the spooled document $spool differs from $work/own.txt"
fi

# Accounting off: the settings arrive, no accounting attribute does.
run off 'print' --cups "$queue"
expect_status 0
id=$(job_id)
if [ -z "$id" ]; then
  fail "no \"job: $queue-ID\" line in: $(cat "$work/off.out")"
else
  check_job "$id" on=1 prm=1 cu=1 ca=1 at=1
fi

# No such queue, and no server: exit status 1, one line naming the queue,
# and the settings still saved.
for c in queue server; do
  if [ $c = queue ]; then
    target=NoSuchQueue
    run missing-$c 'choose 100 3
print
type 501 "4711"
type 503 "k-42"
click 1000' --cups "$target" --settings "$work/missing-$c.plist"
  else
    target=$queue
    CUPS_SERVER=$work/no-server.sock run missing-$c 'choose 100 3
print
type 501 "4711"
type 503 "k-42"
click 1000' --cups "$target" --settings "$work/missing-$c.plist"
  fi
  expect_status 1
  # Besides the error, stderr holds only the pane's diagnostic lines of
  # loading the settings.
  lines=$(grep -v -E '^(using default conceal (user|accounting) value|conceal (user|accounting) value = -?[0-9]+)$' \
          "$work/missing-$c.err" | grep -c .)
  grep -qF "\"$target\"" "$work/missing-$c.err" ||
    fail "the error does not name the queue $target: $(cat "$work/missing-$c.err")"
  [ "$lines" -eq 1 ] || fail "expected one error line on stderr, got $lines: $(cat "$work/missing-$c.err")"
  grep -q '^job:' "$work/missing-$c.out" && fail "a job was reported: $(grep '^job:' "$work/missing-$c.out")"
  expect_hidden 4711 k-42
  expect_settings_saved "$work/missing-$c.plist"
done

if [ "$failures" -ne 0 ]; then
  echo "print_dialog_test: $failures failure(s); outputs in $work" >&2
  exit 1
fi
echo "print_dialog_test: all cases passed"
