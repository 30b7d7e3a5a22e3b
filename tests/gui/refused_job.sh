#!/usr/bin/env bash
# A job the queue refuses, in the real window on a private X server, beside
# the private scheduler of tests/cups/spooler.sh:
#
#   spooler.sh run -- refused_job.sh PRINT_DIALOG WORK_DIR
#
# The Orvane queue stops accepting jobs once the dialog is open (so Print is
# still enabled); Print in the window shows a message box that names the
# queue and the reason, and the dialog stays open behind it.  Once the
# queue accepts again, Print sends the job, and the window goes.
set -uo pipefail

exe=${1:?usage: refused_job.sh PRINT_DIALOG WORK_DIR}
work=${2:?usage: refused_job.sh PRINT_DIALOG WORK_DIR}
: "${CUPS_TEST_RECORDER:?run through spooler.sh}"
source "$(dirname "$0")/xvfb.sh"
gui_test_begin refused_job Xvfb xdotool xwininfo
xvfb_start

queue=$CUPS_TEST_RECORDER
start_dialog refused --printer "$queue" --no-settings
dialog=$(wait_window Print)
[ -n "$dialog" ] || die "the Print dialog's window did not appear"
cupsreject "$queue"
xdotool windowfocus --sync "$dialog"
xdotool key Return
# The message box is titled like the dialog: the other window of that name.
box=$(wait_window Print "$dialog")
[ -n "$box" ] || die "no message box after a refused job"
is_mapped "$dialog" || die "the dialog went with the refused job"
xdotool windowfocus --sync "$box"
xdotool key Return
wait_unmapped "$box" || die "the message box did not go"

# Accepting again: the next Print goes, and the window goes after showing it.
cupsaccept "$queue"
xdotool windowfocus --sync "$dialog"
xdotool key Return
finish_dialog 1
grep -qF "print-dialog: cannot print to queue \"$queue\": the queue is not accepting jobs" "$work/refused.err" ||
  die "the refusal was not told: $(cat "$work/refused.err")"
grep -q "^job: $queue-[0-9]*\$" "$work/refused.out" || die "no job after the second Print: $(cat "$work/refused.out")"
echo "refused_job: ok"
