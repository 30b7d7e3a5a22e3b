#!/usr/bin/env bash
# The agent in a real session on a private X server, beside the private
# scheduler of tests/cups/spooler.sh with its holding queues:
#
#   spooler.sh run --held -- agent_prompt.sh PRINT_DIALOG WORK_DIR
#
# A job sent with lp to the holding Orvane queue, whose printer asks for the
# codes at Print, brings up the pane's prompt alone (no Print dialog), titled
# with the job's title and queue; the codes typed and Return release the
# job with them, and it completes.
set -uo pipefail

exe=${1:?usage: agent_prompt.sh PRINT_DIALOG WORK_DIR}
work=${2:?usage: agent_prompt.sh PRINT_DIALOG WORK_DIR}
: "${CUPS_TEST_HELD:?run through spooler.sh --held}"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xvfb.sh"
gui_test_begin agent_prompt Xvfb xdotool xwininfo ipptool
xvfb_start
export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
mkdir -p "$XDG_RUNTIME_DIR" && chmod 0700 "$XDG_RUNTIME_DIR"

printf '%s\n' 'com.orvane.Act.jopt.On=3' 'com.orvane.Act.jopt.Prm=1' 'com.orvane.Act.jopt.CU=0' \
  'com.orvane.Act.jopt.CA=0' > "$work/prompt.ticket"
chmod 0600 "$work/prompt.ticket"
start_dialog agent --agent --no-settings --ticket-file "$work/prompt.ticket"

# Idle, with a display, the agent has loaded no window library (unless
# the program links the window in, as the sanitizer build does).
sleep 0.5
agent_pid=$(pgrep -P "$dialog_pid" | head -n 1)
[ -n "$agent_pid" ] || die "the agent is not running"
if ! readelf -d "$exe" | grep -q 'NEEDED.*libQt6' && grep -q libQt6 "/proc/$agent_pid/maps"; then
  die "the idle agent has loaded Qt"
fi

# held_job TITLE: lp sends a page to the holding queue; prints its number.
held_job() {
  lp -d "$CUPS_TEST_HELD" -t "$1" "$work/page.txt" | sed -n "s/^request id is $CUPS_TEST_HELD-\([0-9]*\) .*/\1/p"
}
# window_named TEXT: the id of a visible window whose title holds TEXT,
# waited for at most 20 seconds.
window_named() {
  for _ in $(seq 200); do
    xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 | grep . && return
    sleep 0.1
  done
}

echo "a page" > "$work/page.txt"
id=$(held_job "Budget 2027")
[ -n "$id" ] || die "lp did not take the job"

prompt=$(window_named "Budget 2027")
[ -n "$prompt" ] || die "no window for the held job"
title=$(xdotool getwindowname "$prompt")
case "$title" in *"$CUPS_TEST_HELD-$id"*) ;; *) die "the prompt's title does not name the job: $title" ;; esac
[ -z "$(xdotool search --onlyvisible --name '^Print$' 2>/dev/null)" ] || die "the Print dialog came up beside the prompt"

xdotool windowfocus --sync "$prompt"
xdotool type --delay 20 "alice"
xdotool key Tab
xdotool type --delay 20 "proj-7"
xdotool key Return
wait_unmapped "$prompt" || die "the prompt did not go"

uri="ipp://$(printf %s "$CUPS_SERVER" | sed 's|/|%2F|g')/printers/$CUPS_TEST_HELD"
ipptool -t -d "job=$id" -d user_code=alice -d account_code=proj-7 "$uri" "$here/../cups/get-job.test" \
  > "$work/job.ipp" 2>&1 || die "the job did not complete with the typed codes: $(grep -E 'FAIL|GOT|EXPECTED' "$work/job.ipp")"

# SIGTERM while the next job's prompt is up: the agent ends with status 0,
# and the job stays held for the next agent.
id2=$(held_job "Second one")
second=$(window_named "Second one")
[ -n "$second" ] || die "no prompt for the second job"
kill -TERM "$dialog_pid"
finish_dialog 0
ipptool -t -d "job=$id2" "$uri" "$here/../cups/job-held.test" > "$work/held.ipp" 2>&1 ||
  die "the second job is not held after the agent ended: $(grep -E 'FAIL|GOT|EXPECTED' "$work/held.ipp")"
expect_line "released: $CUPS_TEST_HELD-$id"
if grep -qF proj-7 "$work/agent.out" "$work/agent.err"; then die "the typed code shows in the agent's output"; fi
echo "agent_prompt: ok"
