#!/usr/bin/env bash
# Holding jobs for their codes, against the private scheduler of spooler.sh:
#
#   spooler.sh run -- hold_jobs_test.sh PRINT_DIALOG WORK_DIR
#
# The queues Held (an Orvane printer) and OtherHeld (another maker's) hold
# every new job by default.  The cases: the Print dialog's own jobs to them;
# a time of day named in lpoptions or an instance; --hold-jobs and
# --no-hold-jobs, seen through lp's jobs and the user's lpoptions.  Jobs are
# read back with ipptool (get-job.test, get-held-job.test).
set -uo pipefail

exe=${1:?usage: hold_jobs_test.sh PRINT_DIALOG WORK_DIR}
work=${2:?usage: hold_jobs_test.sh PRINT_DIALOG WORK_DIR}
here=$(cd "$(dirname "$0")" && pwd)
: "${CUPS_SERVER:?run through spooler.sh}" "${CUPS_TEST_HELD:?run through spooler.sh}"
: "${CUPS_TEST_OTHER_HELD:?run through spooler.sh}" "${CUPS_TEST_RECORDER:?run through spooler.sh}"

for tool in ipptool lp cancel; do
  if ! command -v "$tool" >/dev/null; then
    echo "hold_jobs_test: $tool is not installed (cups-client, cups-ipp-utils); skipping" >&2
    exit 77
  fi
done
[ -x "$exe" ] || { echo "hold_jobs_test: no program $exe" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
held=$CUPS_TEST_HELD other_held=$CUPS_TEST_OTHER_HELD orvane=$CUPS_TEST_RECORDER
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
# The user's lpoptions, which libcups reads and writes (HOME is the
# spooler's own).
lpoptions=$HOME/.cups/lpoptions
mkdir -p "$HOME/.cups"
printf 'plain text document\n' > "$work/doc.txt"
source "$here/cases.sh"

# run NAME ARG...: print-dialog with ARG (and the script in $work/NAME.script,
# when there is one); its status in $status, its output in $work/NAME.out
# and $work/NAME.err.
run() {
  case_name=$1
  shift
  local script=()
  [ -f "$work/$case_name.script" ] && script=(--script "$work/$case_name.script")
  timeout 60 "$exe" "${script[@]}" "$@" > "$work/$case_name.out" 2> "$work/$case_name.err" < /dev/null
  status=$?
  [ "$status" -ne 124 ] || fail "print-dialog did not finish within 60 seconds"
}

# dialog_print NAME DEST: the Print dialog prints to DEST; the job number in $id.
dialog_print() {
  printf 'print\n' > "$work/$1.script"
  run "$1" --printer "$2" --no-settings
  [ "$status" -eq 0 ] || fail "print-dialog failed ($status): $(head -c 600 "$work/$case_name.err")"
  id=$(sed -n "s/^job: ${2%%/*}-\([0-9][0-9]*\)\$/\1/p" "$work/$case_name.out" | head -n 1)
  [ -n "$id" ] || fail "no \"job: ${2%%/*}-ID\" line in: $(cat "$work/$case_name.out")"
}

# lp_print NAME DEST: lp prints to DEST; the job number in $id.
lp_print() {
  case_name=$1
  local said
  said=$(lp -d "$2" "$work/doc.txt" 2>&1)
  id=$(printf '%s\n' "$said" | sed -n 's/^request id is [^ ]*-\([0-9][0-9]*\) .*/\1/p')
  [ -n "$id" ] || fail "lp -d $2: $said"
}

uri_of() { printf 'ipp://%s/printers/%s' "$(printf %s "$CUPS_SERVER" | sed 's|/|%2F|g')" "$1"; }

# expect_completed QUEUE: job $id at the queue completes (not held), with
# job-hold-until HOLD when one is named.
expect_completed() {
  [ -n "$id" ] || return
  if ! ipptool -t -d "job=$id" "$(uri_of "$1")" "$here/get-job.test" > "$work/$case_name.ipp" 2>&1 ||
     ! grep -q "Summary: 2 tests, 2 passed" "$work/$case_name.ipp"; then
    fail "job $id at $1 did not complete: $(grep -E 'FAIL|EXPECTED|GOT|ipptool:' "$work/$case_name.ipp" | head -n 6)"
  fi
  [ -z "${2:-}" ] || expect_state "$1" completed "$2"
}

# expect_state QUEUE STATE HOLD: job $id at the queue is in STATE
# (pending-held, completed) with job-hold-until HOLD.  (The values are read
# from what ipptool shows: a time of day comes back as a keyword, as lp
# sends it, which ipptool's own checks refuse.)
expect_state() {
  [ -n "$id" ] || return
  ipptool -t -d "job=$id" "$(uri_of "$1")" "$here/get-held-job.test" > "$work/$case_name.held" 2>&1
  if ! grep -qE "^ *job-state \(enum\) = $2\$" "$work/$case_name.held" ||
     ! grep -qE "^ *job-hold-until \((keyword|name)\) = $3\$" "$work/$case_name.held"; then
    fail "job $id at $1, expected $2 with job-hold-until $3: $(grep -E 'job-state|job-hold|ipptool:' "$work/$case_name.held" | head -n 6)"
  fi
}

# expect_held QUEUE HOLD: job $id is held with job-hold-until HOLD; it is
# cancelled then, so that it leaves the queue.
expect_held() {
  expect_state "$1" pending-held "$2"
  [ -z "$id" ] || cancel "$1-$id" 2>/dev/null
}

# expect_line NAME DEST TOKEN...: the user's lpoptions have a line for
# "Dest DEST" (or "Default DEST" when NAME is Default) with each TOKEN;
# a TOKEN !OPTION says that it has no OPTION=.
expect_line() {
  local kind=$1 dest=$2 line
  shift 2
  line=$(grep -E "^$kind $dest( |\$)" "$lpoptions" 2>/dev/null)
  [ -n "$line" ] || { fail "no line \"$kind $dest\" in lpoptions: $(cat "$lpoptions" 2>/dev/null)"; return; }
  for token in "$@"; do
    if [ "${token#!}" != "$token" ]; then
      [[ " $line " != *" ${token#!}="* ]] || fail "the line of $dest has ${token#!}=: $line"
    else
      [[ " $line " == *" $token "* ]] || fail "the line of $dest lacks $token: $line"
    fi
  done
}

# ---- The Print dialog's own jobs ------------------------------------------

# A job of the dialog to the Orvane queue that holds its jobs went through
# the pane: it is not held again, it prints, and says no-hold.
rm -f "$lpoptions"
dialog_print dialog-held "$held"
expect_completed "$held" no-hold

# Another maker's queue gets its jobs held as lp's are: the pane was not
# asked, so the queue's hold stays.
dialog_print dialog-other-held "$other_held"
expect_held "$other_held" indefinite

# A time of day in lpoptions or in the instance stays with the job, as with
# lp: twelve hours from now (the scheduler reads it as UTC), so it never
# comes during the test.
later=$(date -u -d '+12 hours' +%H:%M)
printf 'Dest %s job-hold-until=%s\nDest %s/late job-hold-until=%s\n' "$held" "$later" "$orvane" "$later" > "$lpoptions"
dialog_print dialog-time "$held"
expect_held "$held" "$later"
dialog_print dialog-instance-time "$orvane/late"
expect_held "$orvane" "$later"
rm -f "$lpoptions"

# ---- --hold-jobs and --no-hold-jobs -----------------------------------------

# Other destinations, options, instances and the default stay as they were;
# LPDEST does not become the lpoptions default.
printf 'Default %s\nDest %s copies=2 sides=two-sided-long-edge\nDest %s/draft number-up=2\nDest %s media=A4\n' \
  "$CUPS_TEST_OTHER" "$orvane" "$orvane" "$CUPS_TEST_QUEUE" > "$lpoptions"
LPDEST=$CUPS_TEST_QUEUE run hold-jobs --hold-jobs "$orvane"
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/hold-jobs.err")"
[ "$(wc -l < "$work/hold-jobs.out")" -eq 1 ] || fail "expected one line, got: $(cat "$work/hold-jobs.out")"
grep -qF "hold-jobs: \"$orvane\": held from now on: the jobs of lp and of applications that take the hold from lpoptions (GTK's print dialog does); an application that sets its own hold, or prints without a dialog, is not held this way, so for every client's jobs the queue's default is the way (lpadmin -p $orvane -o job-hold-until-default=indefinite, by its administrator)" \
  "$work/hold-jobs.out" || fail "the line: $(cat "$work/hold-jobs.out")"
expect_line Default "$CUPS_TEST_OTHER"
expect_line Dest "$orvane" copies=2 sides=two-sided-long-edge job-hold-until=indefinite
expect_line Dest "$orvane/draft" number-up=2 job-hold-until=indefinite
expect_line Dest "$CUPS_TEST_QUEUE" media=A4 '!job-hold-until'

# lp's jobs are held now, the instance's too; the dialog's are not.
lp_print lp-held "$orvane"
expect_held "$orvane" indefinite
lp_print lp-held-instance "$orvane/draft"
expect_held "$orvane" indefinite
dialog_print dialog-after-hold "$orvane"
expect_completed "$orvane" no-hold

# The instance alone goes without the hold, its destination keeps it (lp
# reads an instance's line of lpoptions, not its destination's).
run no-hold-instance --no-hold-jobs "$orvane/draft"
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/no-hold-instance.err")"
[ "$(cat "$work/no-hold-instance.out")" = "no-hold-jobs: \"$orvane/draft\": your lpoptions no longer hold its jobs" ] ||
  fail "the line: $(cat "$work/no-hold-instance.out")"
expect_line Dest "$orvane/draft" number-up=2 '!job-hold-until'
expect_line Dest "$orvane" job-hold-until=indefinite
lp_print lp-instance-not-held "$orvane/draft"
expect_completed "$orvane"
lp_print lp-base-still-held "$orvane"
expect_held "$orvane" indefinite
run hold-instance-again --hold-jobs "$orvane/draft"
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/hold-instance-again.err")"

# --no-hold-jobs: lp's jobs print again, the instance's too; the rest is kept.
run no-hold-jobs --no-hold-jobs "$orvane"
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/no-hold-jobs.err")"
[ "$(cat "$work/no-hold-jobs.out")" = "no-hold-jobs: \"$orvane\": your lpoptions no longer hold its jobs" ] ||
  fail "the line: $(cat "$work/no-hold-jobs.out")"
expect_line Default "$CUPS_TEST_OTHER"
expect_line Dest "$orvane" copies=2 sides=two-sided-long-edge '!job-hold-until'
expect_line Dest "$orvane/draft" number-up=2 '!job-hold-until'
expect_line Dest "$CUPS_TEST_QUEUE" media=A4
lp_print lp-not-held "$orvane"
expect_completed "$orvane"
lp_print lp-not-held-instance "$orvane/draft"
expect_completed "$orvane"

# An instance alone: its destination's jobs are not held.
run hold-instance --hold-jobs "$orvane/draft"
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/hold-instance.err")"
lp_print lp-instance-held "$orvane/draft"
expect_held "$orvane" indefinite
lp_print lp-base-not-held "$orvane"
expect_completed "$orvane"
expect_line Dest "$orvane" '!job-hold-until'

# The queue's own default is not the user's to remove, and the line says so.
run no-hold-queue --no-hold-jobs "$held"
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/no-hold-queue.err")"
grep -qF "no-hold-jobs: \"$held\": your lpoptions no longer hold its jobs, but they are held all the same, by the queue's default or the system's lpoptions (the administrator's)" \
  "$work/no-hold-queue.out" || fail "the line: $(cat "$work/no-hold-queue.out")"

# A destination the server does not have is refused in one line, and the
# lpoptions are left alone.
cp "$lpoptions" "$work/lpoptions.before"
for option in --hold-jobs --no-hold-jobs; do
  run "missing$option" "$option" NoSuchQueue
  [ "$status" -eq 1 ] || fail "exit status $status, expected 1"
  [ "$(grep -c . "$work/$case_name.err")" -eq 1 ] || fail "expected one line on stderr: $(cat "$work/$case_name.err")"
  grep -qF "print-dialog: no printer \"NoSuchQueue\" on the print server $CUPS_SERVER (it has " "$work/$case_name.err" ||
    fail "the error: $(cat "$work/$case_name.err")"
  [ ! -s "$work/$case_name.out" ] || fail "standard output: $(cat "$work/$case_name.out")"
  cmp -s "$lpoptions" "$work/lpoptions.before" || fail "the lpoptions changed: $(cat "$lpoptions")"
done

# lpoptions that cannot be written: one line naming the destination and the
# reason, exit 1.
mkdir -p "$work/badhome" && : > "$work/badhome/.cups"
HOME=$work/badhome run unwritable --hold-jobs "$orvane"
[ "$status" -eq 1 ] || fail "exit status $status, expected 1"
[ "$(cat "$work/unwritable.err")" = "print-dialog: cannot save the lpoptions of \"$orvane\": Not a directory" ] ||
  fail "the error: $(cat "$work/unwritable.err")"

if [ "$failures" -ne 0 ]; then
  echo "hold_jobs_test: $failures failure(s); outputs in $work" >&2
  exit 1
fi
echo "hold_jobs_test: all cases passed"
