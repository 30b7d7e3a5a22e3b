#!/usr/bin/env bash
# print-dialog --agent against the private scheduler of spooler.sh:
#
#   spooler.sh run --held -- agent_test.sh PRINT_DIALOG WORK_DIR
#
# The queue Held (an Orvane printer) and OtherHeld (another maker's) hold
# every new job.  Each case sends jobs with lp, runs the agent with a script
# (or without one, as a session starts it), and reads the jobs back with
# ipptool: released with the codes the pane decided, cancelled, or still
# held.
set -uo pipefail

exe=${1:?usage: agent_test.sh PRINT_DIALOG WORK_DIR}
work=${2:?usage: agent_test.sh PRINT_DIALOG WORK_DIR}
here=$(cd "$(dirname "$0")" && pwd)
: "${CUPS_SERVER:?run through spooler.sh}" "${CUPS_TEST_HELD:?run through spooler.sh --held}"

if ! command -v ipptool >/dev/null || ! command -v lp >/dev/null; then
  echo "agent_test: ipptool or lp is not installed; skipping" >&2
  exit 77
fi
[ -x "$exe" ] || { echo "agent_test: no program $exe" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
held=$CUPS_TEST_HELD otherheld=$CUPS_TEST_OTHER_HELD
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 0700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY
source "$here/cases.sh"
server_uri="ipp://$(printf %s "$CUPS_SERVER" | sed 's|/|%2F|g')"

# submit QUEUE [LP-ARG...]: sends a one-line document; prints the job's number.
submit() {
  local queue=$1
  shift
  echo "a page" > "$work/page.txt"
  lp -d "$queue" "$@" "$work/page.txt" | sed -n "s/^request id is $queue-\([0-9]*\) .*/\1/p"
}

# settings NAME LINE...: a ticket file of the printer's settings.
settings() {
  local file=$work/$1.ticket
  shift
  printf '%s\n' "$@" > "$file"
  chmod 0600 "$file"
  echo "$file"
}

# agent NAME SCRIPT-TEXT ARG...: runs the agent with the script; leaves its
# status in $status, its output in $work/NAME.out and .err.
agent() {
  case_name=$1
  printf '%s\n' "$2" > "$work/$1.script"
  shift 2
  timeout 120 "$exe" --agent --script "$work/$case_name.script" "$@" > "$work/$case_name.out" 2> "$work/$case_name.err"
  status=$?
  [ "$status" -ne 124 ] || fail "the agent did not finish within 120 seconds"
}

# agent_live NAME ARG...: the agent in the background, its script the lines
# the case writes to descriptor 7 as it goes (say LINE); its pid in
# $agent_pid.  agent_end closes the script and waits for the agent.
agent_live() {
  case_name=$1
  shift
  mkfifo "$work/$case_name.fifo"
  timeout 60 "$exe" --agent --script "$work/$case_name.fifo" "$@" > "$work/$case_name.out" 2> "$work/$case_name.err" &
  agent_pid=$!
  exec 7> "$work/$case_name.fifo"
}
say() { echo "$1" >&7; }
agent_end() {
  exec 7>&-
  wait "$agent_pid" 2>/dev/null
  status=$?
}
# wait_out PATTERN: waits (at most 10 s) for a line of the case's output.
wait_out() {
  for _ in $(seq 100); do grep -qE -- "$1" "$work/$case_name.out" && return 0; sleep 0.1; done
  return 1
}

# ipp QUEUE ID TEST VAR=VALUE...: the job through one of the test files.
ipp() {
  local queue=$1 id=$2 test=$3 args=()
  shift 3
  for v in "$@"; do args+=(-d "$v"); done
  if ! ipptool -t -d "job=$id" "${args[@]}" "$server_uri/printers/$queue" "$here/$test" > "$work/$case_name.ipp" 2>&1; then
    fail "job $queue-$id ($test): $(grep -E 'FAIL|EXPECTED|GOT|ipptool:' "$work/$case_name.ipp" | head -n 8)"
  fi
}
# Completed, with exactly these codes (none named: none carried).
expect_printed() { ipp "$1" "$2" get-job.test "${@:3}"; }
expect_held() { ipp "$1" "$2" job-held.test; }
expect_cancelled() { ipp "$1" "$2" job-cancelled.test; }

defaults=$(settings defaults 'com.orvane.Act.jopt.On=3' 'com.orvane.Act.jopt.Prm=0' \
  'com.orvane.Act.jopt.UID="dave"' 'com.orvane.Act.jopt.AID="ops-7"')
missing=$(settings missing 'com.orvane.Act.jopt.On=3' 'com.orvane.Act.jopt.Prm=0' \
  'com.orvane.Act.jopt.UID="dave"' 'com.orvane.Act.jopt.AID=""')
prompt=$(settings prompt 'com.orvane.Act.jopt.On=3' 'com.orvane.Act.jopt.Prm=1' \
  'com.orvane.Act.jopt.CU=0' 'com.orvane.Act.jopt.CA=0')
off=$(settings off 'com.orvane.Act.jopt.On=1' 'com.orvane.Act.jopt.UID="dave"' 'com.orvane.Act.jopt.AID="ops-7"')

# ---- The pane decides, as at a press of Print ----------------------------

# Default codes: set on the job and released, with no window.  The job was
# held before the agent started.
id=$(submit "$held" -t "Quarterly report")
agent defaults 'held
wait-job 10' --no-settings --ticket-file "$defaults"
expect_status 0
expect_out "held: $held-$id \"Quarterly report\"" "released: $held-$id"
expect_printed "$held" "$id" user_code=dave account_code=ops-7 on=3 prm=0 uid=dave aid=ops-7
expect_hidden ops-7

# Accounting off: released as it is, with no code.
id=$(submit "$held")
agent off 'wait-job 10' --no-settings --ticket-file "$off"
expect_status 0
expect_out "released: $held-$id"
expect_printed "$held" "$id" on=1 uid= aid=

# Default codes missing: the pane's notice, then the dialog for the job; the
# person fills the code in and prints.
id=$(submit "$held")
agent missing 'wait-job 10
show 1
type 304 "ops-9"
print' --no-settings --ticket-file "$missing"
expect_status 0
expect_out "released: $held-$id"
grep -q '^notice: ' "$work/missing.out" || fail "no notice in: $(cat "$work/missing.out")"
grep -q '^control 1: popupButton .*enabled=0' "$work/missing.out" || fail "the Printer popup is not fixed: $(grep '^control 1:' "$work/missing.out")"
expect_printed "$held" "$id" user_code=dave account_code=ops-9

# ... or cancels the dialog: the job is cancelled.
id=$(submit "$held")
agent missing-cancel 'wait-job 10
cancel' --no-settings --ticket-file "$missing"
expect_status 0
expect_out "cancelled: $held-$id"
expect_cancelled "$held" "$id"

# Codes asked at Print: the prompt's OK releases the job with the typed
# codes, which are never saved.
id=$(submit "$held")
agent prompt-ok 'wait-job 10
type 501 "alice"
type 503 "proj-42"
click 1000' --settings "$work/prompt.plist" --ticket-file "$prompt"
expect_status 0
expect_out "released: $held-$id"
expect_printed "$held" "$id" user_code=alice account_code=proj-42
expect_hidden proj-42
if grep -qF proj-42 "$work/prompt.plist" 2>/dev/null; then fail "the typed code was saved"; fi

# The prompt's Cancel: the pane's alert, the job cancelled.
id=$(submit "$held")
agent prompt-cancel 'wait-job 10
click 1001' --no-settings --ticket-file "$prompt"
expect_status 0
expect_out 'alert: "The document was not printed, because no accounting codes were entered."' "cancelled: $held-$id"
expect_cancelled "$held" "$id"

# A printer never set up: the dialog for the job; Print releases the job
# with what the person chose and saves the printer's settings, so that the
# next job goes without a window.
id=$(submit "$held")
agent first-time 'wait-job 10
choose 100 3
click 300
type 302 "erin"
type 304 "lab-1"
print' --settings "$work/first.plist"
expect_status 0
expect_out "released: $held-$id"
expect_printed "$held" "$id" user_code=erin account_code=lab-1
id=$(submit "$held")
agent first-time-again 'wait-job 10' --settings "$work/first.plist"
expect_out "released: $held-$id"
expect_printed "$held" "$id" user_code=erin account_code=lab-1

# ---- Which jobs it takes -------------------------------------------------

case_name=others
mine_both=$(submit "$held" -o job-accounting-user-id=own-user -o job-account-id=own-acct)
mine_one=$(submit "$held" -o job-accounting-user-id=own-user)
theirs=$(submit "$held" -U nobody)
other_maker=$(submit "$otherheld")
timed=$(submit "$held" -H 23:59)
not_held=$(submit "$CUPS_TEST_RECORDER")
agent others 'held
wait-job 10
wait-job 10
wait-job 2' --no-settings --ticket-file "$defaults"
# The third wait-job finds nothing more.
expect_status 1
expect_out "held: $held-$mine_both \"page.txt\"" "held: $held-$mine_one \"page.txt\"" \
  "released: $held-$mine_both" "released: $held-$mine_one" 'wait-job: timeout'
expect_no_out "$held-$theirs" "$otherheld-$other_maker" "$held-$timed"
expect_printed "$held" "$mine_both" user_code=own-user account_code=own-acct
expect_printed "$held" "$mine_one" user_code=dave account_code=ops-7
expect_held "$held" "$theirs"
expect_held "$otherheld" "$other_maker"
expect_held "$held" "$timed"
for j in "$theirs" "$timed"; do cancel "$held-$j" 2>/dev/null; done
cancel "$otherheld-$other_maker" 2>/dev/null

# A title of 10,000 characters comes back as more than one job-name value:
# the first is shown, and the job goes as any other.
case_name=long-title
long=$(head -c 10000 /dev/zero | tr '\0' 'x')
id=$(submit "$held" -t "$long")
agent long-title 'wait-job 10' --no-settings --ticket-file "$defaults"
expect_status 0
expect_out "released: $held-$id"
line=$(grep "^held: $held-$id " "$work/long-title.out")
[ -n "$line" ] && [ "${#line}" -lt 400 ] || fail "the held line for a long title: ${#line} bytes"

# A job sent after the agent started is taken as it comes.
case_name=new-job
(sleep 1; submit "$held" -t "Late one" > "$work/late.id") &
agent new-job 'wait-job 20' --no-settings --ticket-file "$defaults"
wait
expect_status 0
expect_out "released: $held-$(cat "$work/late.id")"

# On a private system bus (spooler.sh --bus) the scheduler tells of new jobs
# and nothing is polled; without one the agent asks at an interval.
if [ -n "${DBUS_SYSTEM_BUS_ADDRESS:-}" ]; then
  grep -q "told of new jobs by the print server .* on the system bus" "$work/new-job.err" ||
    fail "the agent does not listen on the bus: $(head -n 1 "$work/new-job.err")"
else
  grep -q "for held jobs every 2000 ms" "$work/new-job.err" || fail "the agent does not poll: $(head -n 1 "$work/new-job.err")"
fi

# A job of two documents comes in three requests (Create-Job, then a
# Send-Document each), and is held before its first document: it is
# released once they are there, and prints both.
case_name=documents
(sleep 1; submit "$held" "$work/page.txt" > "$work/two-docs.id") &
agent documents 'wait-job 20' --no-settings --ticket-file "$defaults"
wait
expect_status 0
expect_out "released: $held-$(cat "$work/two-docs.id")"
ipp "$held" "$(cat "$work/two-docs.id")" job-done.test user_code=dave account_code=ops-7 documents=2

# Pushed, a job the agent has released is not asked about again when the
# scheduler signals its start: nothing more is to be done with it.  (The
# private scheduler logs every request with its URI.)
if [ -n "${DBUS_SYSTEM_BUS_ADDRESS:-}" ]; then
  case_name=released-left-alone
  timeout 60 "$exe" --agent --no-settings --ticket-file "$defaults" > "$work/$case_name.out" 2> "$work/$case_name.err" &
  agent_pid=$!
  for _ in $(seq 100); do grep -q "on the system bus" "$work/$case_name.err" && break; sleep 0.1; done
  id=$(submit "$held")
  for _ in $(seq 100); do grep -q "^released: $held-$id" "$work/$case_name.out" && break; sleep 0.1; done
  expect_printed "$held" "$id" user_code=dave account_code=ops-7
  sleep 0.5
  kill -TERM "$agent_pid"
  wait "$agent_pid"
  expect_out "released: $held-$id"
  grep -q "Set-Job-Attributes ipp://localhost/jobs/$id\$" "$CUPS_TEST_DIR/log/error_log" ||
    fail "the scheduler's log has no release of job $held-$id"
  looks=$(sed -n "\|Set-Job-Attributes ipp://localhost/jobs/$id\$|,\$p" "$CUPS_TEST_DIR/log/error_log" |
    grep -c "Get-Job-Attributes ipp://localhost/jobs/$id\$")
  [ "$looks" -eq 0 ] || fail "job $held-$id was looked at $looks time(s) after its release"
fi

# ---- Faults --------------------------------------------------------------

# Cancelled elsewhere while its prompt is up: the prompt closes with a line,
# nothing is released.
id=$(submit "$held")
agent_live gone --no-settings --ticket-file "$prompt"
say 'wait-job 10'
wait_out "^held: $held-$id"
cancel "$held-$id"
say 'type 501 "late"'
agent_end
expect_out "gone: $held-$id (cancelled elsewhere)"
expect_no_out "^released:"

# The agent killed while a prompt is up: the job stays held, without codes.
id=$(submit "$held")
agent_live killed --no-settings --ticket-file "$prompt"
say 'wait-job 10'
say 'type 501 "half"'
wait_out "^held: $held-$id"
sleep 0.3
pkill -KILL -P "$agent_pid"
kill -KILL "$agent_pid" 2>/dev/null
agent_end
expect_held "$held" "$id"
cancel "$held-$id"

# Two agents: the second says one runs, and ends with status 0.
agent_live two-first --no-settings
for _ in $(seq 50); do ls "$XDG_RUNTIME_DIR"/print-dialog-agent-*.lock > /dev/null 2>&1 && break; sleep 0.1; done
sleep 0.5
case_name=two
timeout 60 "$exe" --agent --script /dev/null --no-settings > "$work/two.out" 2> "$work/two.err"
status=$?
agent_end
[ "$status" -eq 0 ] || fail "the second agent's exit status: $status"
status=0
grep -q "an agent is running already" "$work/two.err" || fail "the second agent said: $(cat "$work/two.err")"

# No display and no script, as a session without one starts it: a job that
# needs the prompt stays held and one line says why; SIGTERM ends the agent
# with status 0.
case_name=no-display
id=$(submit "$held")
PRINT_DIALOG_AGENT_INTERVAL=200 timeout 60 "$exe" --agent --no-settings --ticket-file "$prompt" \
  > "$work/no-display.out" 2> "$work/no-display.err" &
agent_pid=$!
wait_out "^waiting: $held-$id"
kill -TERM "$agent_pid"
wait "$agent_pid"
status=$?
expect_status 0
expect_out "waiting: $held-$id (its codes are asked for at Print, and there is no display)"
expect_held "$held" "$id"
cancel "$held-$id"

# 50 jobs at once: each released once, each with its own codes, the prompts
# one at a time, oldest first.
case_name=fifty
ids=()
for n in $(seq 50); do ids+=("$(submit "$held" -t "doc-$n")"); done
script=""
for n in $(seq 50); do script+="wait-job 10
type 501 \"u$n\"
type 503 \"a$n\"
click 1000
"; done
agent fifty "$script" --no-settings --ticket-file "$prompt"
expect_status 0
released=$(grep -c '^released: ' "$work/fifty.out")
[ "$released" -eq 50 ] || fail "$released jobs released, not 50"
[ "$(grep '^released: ' "$work/fifty.out" | sort -u | wc -l)" -eq 50 ] || fail "a job released twice"
for n in $(seq 50); do
  expect_printed "$held" "${ids[$((n - 1))]}" user_code="u$n" account_code="a$n"
done

# A queue deleted while its job's dialog waits for the person: the dialog
# closes with a line.
lpadmin -p Doomed -E -v "file:///dev/null" -P "$CUPS_TEST_DIR/conf/orvane.ppd" -o job-hold-until-default=indefinite 2>/dev/null
id=$(submit Doomed)
agent_live deleted --no-settings --ticket-file "$missing"
say 'wait-job 10'
wait_out "^notice: "
lpadmin -x Doomed
say 'show 1'
agent_end
grep -q "^gone: Doomed-$id (" "$work/deleted.out" || fail "no gone line in: $(cat "$work/deleted.out")"
expect_no_out "^released:"

# The print server restarts under a waiting agent: it says the server went,
# and takes the jobs found once it is back.
case_name=restart
PRINT_DIALOG_AGENT_INTERVAL=200 PRINT_DIALOG_CUPS_TIMEOUT=2 timeout 90 "$exe" --agent --no-settings \
  --ticket-file "$defaults" > "$work/restart.out" 2> "$work/restart.err" &
agent_pid=$!
sleep 1
scheduler=$(pgrep -f "cupsd -f -c $CUPS_TEST_DIR/conf/cupsd.conf" | head -n 1)
kill -TERM "$scheduler"
for _ in $(seq 50); do kill -0 "$scheduler" 2>/dev/null || break; sleep 0.1; done
# Polled, the agent finds the server gone (pushed, it has nothing to ask).
polled=""
[ -n "${DBUS_SYSTEM_BUS_ADDRESS:-}" ] || polled=1
if [ -n "$polled" ]; then
  for _ in $(seq 100); do grep -q "asking again later" "$work/restart.err" && break; sleep 0.1; done
  grep -q "asking again later" "$work/restart.err" || fail "the agent did not say the server went: $(cat "$work/restart.err")"
fi
/usr/sbin/cupsd -f -c "$CUPS_TEST_DIR/conf/cupsd.conf" -s "$CUPS_TEST_DIR/conf/cups-files.conf" \
  > "$CUPS_TEST_DIR/log/cupsd-again.out" 2>&1 &
restarted=$!
trap 'kill -TERM $restarted 2>/dev/null; wait $restarted 2>/dev/null' EXIT
# (The scheduler takes a moment after its start before it takes jobs.)
id=""
for _ in $(seq 100); do id=$(submit "$held" 2>/dev/null) && [ -n "$id" ] && break; sleep 0.1; done
wait_out "^released: $held-$id"
kill -TERM "$agent_pid"
wait "$agent_pid"
status=$?
expect_status 0
expect_out "released: $held-$id"
[ -z "$polled" ] || grep -q "answers again" "$work/restart.err" ||
  fail "the agent did not say the server is back: $(cat "$work/restart.err")"
expect_printed "$held" "$id" user_code=dave account_code=ops-7

finish agent_test
