#!/usr/bin/env bash
# print-dialog as a client of the private scheduler of spooler.sh:
#
#   spooler.sh run -- print_dialog_test.sh PRINT_DIALOG WORK_DIR
#
# The scheduler has an Orvane queue (the default destination), another
# maker's queue and a raw queue.  Each case runs the host with a script,
# then reads the job back with ipptool and get-job.test, or checks what the
# host printed and the settings it saved.
set -uo pipefail

exe=${1:?usage: print_dialog_test.sh PRINT_DIALOG WORK_DIR}
work=${2:?usage: print_dialog_test.sh PRINT_DIALOG WORK_DIR}
here=$(cd "$(dirname "$0")" && pwd)
: "${CUPS_SERVER:?run through spooler.sh}" "${CUPS_TEST_QUEUE:?run through spooler.sh}"
: "${CUPS_TEST_RECORDER:?run through spooler.sh}" "${CUPS_TEST_OTHER:?run through spooler.sh}"
: "${CUPS_TEST_RECORDS:?run through spooler.sh}"

if ! command -v ipptool >/dev/null; then
  echo "print_dialog_test: ipptool is not installed (cups-ipp-utils); skipping" >&2
  exit 77
fi
[ -x "$exe" ] || { echo "print_dialog_test: no program $exe" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
orvane=$CUPS_TEST_RECORDER other=$CUPS_TEST_OTHER raw=$CUPS_TEST_QUEUE
# The user's configuration and cache folders, each case's own unless it
# names a settings file.
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
source "$here/cases.sh"


# The job number from the host's "job: QUEUE-ID" line, or nothing.
job_id() {
  sed -n "s/^job: $1-\([0-9][0-9]*\)\$/\1/p" "$work/$case_name.out" | head -n 1
}

# check_job QUEUE ID VAR=VALUE... : the job at the queue, through get-job.test.
check_job() {
  local queue=$1 id=$2 args=()
  shift 2
  for v in "$@"; do args+=(-d "$v"); done
  local uri
  uri="ipp://$(printf %s "$CUPS_SERVER" | sed 's|/|%2F|g')/printers/$queue"
  if ! ipptool -t -d "job=$id" "${args[@]}" "$uri" "$here/get-job.test" > "$work/$case_name.ipp" 2>&1 ||
     ! grep -q "Summary: 2 tests, 2 passed" "$work/$case_name.ipp"; then
    fail "job $id at $queue: $(grep -E 'FAIL|EXPECTED|GOT|ipptool:' "$work/$case_name.ipp" | head -n 8)"
  fi
}

# expect_job QUEUE VAR=VALUE...: the case printed one job to the queue, and
# the job carries what is named.
expect_job() {
  local queue=$1 id
  shift
  id=$(job_id "$queue")
  if [ -z "$id" ]; then
    fail "no \"job: $queue-ID\" line in: $(cat "$work/$case_name.out")"
  else
    check_job "$queue" "$id" "$@"
  fi
}

# settings_of PRINTER FILE: the `ticket` lines that a fresh run on the
# printer shows of the settings file.
settings_of() {
  printf 'ticket\n' | timeout 60 "$exe" --printer "$1" --settings "$2" --script - 2>/dev/null
}

# ---- Choosing the printer ------------------------------------------------

# Without --printer, the dialog opens on the default destination, an Orvane
# printer: the pane is connected.  Switching to another maker's printer
# leaves it inert, and back on the Orvane one it is there again.
run default 'printer
choose 100 3
summary
select-printer "'"$other"'"
printer
summary
select-printer "'"$orvane"'"
summary
choose 1 2
summary' --no-settings
expect_status 0
expect_out 'printer: "Orvane" "Orvane Recorder"' 'printer: "Kestrel" "Kestrel Recorder"'
if [ "$(grep '^summary:' "$work/default.out" | tr '\n' '|')" != \
     'summary: " Accounting" " Enabled"|summary: " Accounting" " Disabled"|summary: " Accounting" " Enabled"|summary: " Accounting" " Disabled"|' ]; then
  fail "the summaries across the printers: $(grep '^summary:' "$work/default.out")"
fi

# The destinations, as the script command and --list-printers give them;
# an instance from lpoptions, a stopped queue that rejects jobs, with its
# location, description and the reason it was given last.
mkdir -p "$HOME/.cups"
printf 'Dest %s/draft copies=2 sides=two-sided-long-edge job-account-id=from-lpoptions\n' "$orvane" > "$HOME/.cups/lpoptions"
lpadmin -p "$raw" -L 'Room 2, "north" wall' -D 'Raw queue' &&
  cupsdisable -r "Paper jam, tray 2" "$raw" && cupsreject -r "Closed for maintenance" "$raw"
want="destination: \"$CUPS_TEST_LOCKED\" maker=\"\" model=\"Local Raw Printer\" state=idle accepting=1 default=0 location=\"\" info=\"$CUPS_TEST_LOCKED\" message=\"\"
destination: \"$orvane\" maker=\"Orvane\" model=\"Orvane Recorder\" state=idle accepting=1 default=1 location=\"\" info=\"$orvane\" message=\"\"
destination: \"$orvane/draft\" maker=\"Orvane\" model=\"Orvane Recorder\" state=idle accepting=1 default=0 location=\"\" info=\"$orvane\" message=\"\"
destination: \"$other\" maker=\"Kestrel\" model=\"Kestrel Recorder\" state=idle accepting=1 default=0 location=\"\" info=\"$other\" message=\"\"
destination: \"$raw\" maker=\"\" model=\"Local Raw Printer\" state=stopped accepting=0 default=0 location=\"Room 2, \\\"north\\\" wall\" info=\"Raw queue\" message=\"Closed for maintenance\""
run printers 'printers' --no-settings
expect_status 0
[ "$(cat "$work/printers.out")" = "$want" ] || fail "printers:
--- got ---
$(cat "$work/printers.out")
--- expected ---
$want"
case_name=list-printers
# Its queues' PPDs are compiled into the user's cache of compiled PPDs, and
# with --no-ppd-cache they are not.
rm -rf "$XDG_CACHE_HOME/print-dialog/compiled"
timeout 60 "$exe" --list-printers --no-ppd-cache > "$work/list.out" 2> "$work/list.err"
[ $? -eq 0 ] || fail "--list-printers --no-ppd-cache failed: $(cat "$work/list.err")"
[ "$(cat "$work/list.out")" = "$want" ] || fail "--list-printers --no-ppd-cache differs from printers: $(cat "$work/list.out")"
[ ! -e "$XDG_CACHE_HOME/print-dialog/compiled" ] || fail "--no-ppd-cache made $XDG_CACHE_HOME/print-dialog/compiled"
timeout 60 "$exe" --list-printers > "$work/list.out" 2> "$work/list.err"
[ $? -eq 0 ] || fail "--list-printers failed: $(cat "$work/list.err")"
[ "$(cat "$work/list.out")" = "$want" ] || fail "--list-printers differs from printers: $(cat "$work/list.out")"
entries=$(find "$XDG_CACHE_HOME/print-dialog/compiled" -name '*.cppd' | wc -l)
[ "$entries" -ge 3 ] || fail "--list-printers left $entries compiled PPDs, not one per queue's PPD"

# The status line under the Printer popup (control 7): the queue's
# location and description, and what stops it.  A queue that refuses jobs
# has Print disabled and says why; a stopped one takes the job, which
# waits.  (printer: the status line, then the Print button.)
status_lines() { grep -E '^(control (6|7):|ignored:|job:)' "$work/$case_name.out" | sed 's/ bounds=.*//'; }
place='Room 2, \"north\" wall \u00B7 Raw queue \u00B7 '
run status-both 'show 7
show 6
print' --printer "$raw" --no-settings
want=$(printf '%b\n' "control 7: staticText visible=1 enabled=1 value=0 text=\"${place}Stopped \u00B7 Not accepting jobs: Closed for maintenance\"" \
  'control 6: pushButton visible=1 enabled=0 value=0 text="Print"' 'ignored: 6')
[ "$(status_lines)" = "$want" ] || fail "stopped and refusing:
$(status_lines)
--- expected ---
$want"
cupsenable "$raw" && cupsaccept "$raw" && cupsdisable -r "Paper jam, tray 2" "$raw"
run status-stopped 'show 7
show 6
print' --printer "$raw" --no-settings
expect_status 0
want=$(printf '%b\n' "control 7: staticText visible=1 enabled=1 value=0 text=\"${place}Stopped: Paper jam, tray 2 \u00B7 Jobs wait until the printer is resumed.\"" \
  'control 6: pushButton visible=1 enabled=1 value=0 text="Print"')
[ "$(status_lines | grep -v '^job:')" = "$want" ] || fail "stopped:
$(status_lines)
--- expected ---
$want"
[ -n "$(job_id "$raw")" ] || fail "no job on the stopped queue: $(cat "$work/status-stopped.out" "$work/status-stopped.err")"
cupsenable "$raw" && cupsreject -r "Closed for maintenance" "$raw"
run status-refusing 'show 7
show 6
print' --printer "$raw" --no-settings
want=$(printf '%b\n' "control 7: staticText visible=1 enabled=1 value=0 text=\"${place}Not accepting jobs: Closed for maintenance\"" \
  'control 6: pushButton visible=1 enabled=0 value=0 text="Print"' 'ignored: 6')
[ "$(status_lines)" = "$want" ] || fail "refusing:
$(status_lines)
--- expected ---
$want"
cupsenable "$raw" && cupsaccept "$raw"

# LPDEST, then PRINTER, choose the default as they do for lp.
for variable in LPDEST PRINTER; do
  case_name=$variable
  got=$(printf 'printer\n' | env "$variable=$other" timeout 60 "$exe" --no-settings --script - 2>/dev/null)
  [ "$got" = 'printer: "Kestrel" "Kestrel Recorder"' ] || fail "$variable=$other opened on: $got"
done

# The raw queue has no PPD: a printer of no maker, the pane inert; it prints.
run raw 'printer
summary
print' --printer "$raw" --no-settings
expect_status 0
expect_out 'printer: "" "Local Raw Printer"' 'summary: " Accounting" " Disabled"' 'print: accepted'
expect_job "$raw" on=1

# --ppd describes the named queue for one run; the next run reads the
# queue's own PPD again.
run override 'printer' --printer "$other" --ppd "$(dirname "$here")/../Host/Resources/Orvane.ppd" --no-settings
expect_out 'printer: "Orvane" "Orvane KVP-2050 PS"'
run own-again 'printer' --printer "$other" --no-settings
expect_out 'printer: "Kestrel" "Kestrel Recorder"'

# A printer CUPS does not have is refused before any dialog.
run missing 'print' --printer NoSuchQueue --no-settings
expect_status 1
grep -qF "no printer \"NoSuchQueue\" on the print server $CUPS_SERVER (it has $CUPS_TEST_LOCKED, $orvane, $orvane/draft, $other, $raw)" \
  "$work/missing.err" || fail "the error: $(cat "$work/missing.err")"

# ---- Jobs ------------------------------------------------------------------

# General accounting with the codes asked for at Print, concealed (the
# defaults): the job and the filter's options carry both codes, the host
# shows neither, and the settings file holds neither.
run prompt 'choose 100 3
print
type 501 "4711"
type 503 "k-42"
click 1000' --settings "$work/prompt.plist"
expect_status 0
expect_out 'print: accepted'
id=$(job_id "$orvane")
if [ -z "$id" ]; then
  fail "no \"job: $orvane-ID\" line in: $(cat "$work/prompt.out")"
else
  check_job "$orvane" "$id" user_code=4711 account_code=k-42 on=3 prm=1 cu=1 ca=1 at=1 uid=4711 aid=k-42
  options=$(cat "$CUPS_TEST_RECORDS/job-$id.options" 2>/dev/null)
  for want in job-accounting-user-id=4711 job-account-id=k-42 com.orvane.Act.jopt.On=3 \
              com.orvane.Act.jopt.UID=4711 com.orvane.Act.jopt.AID=k-42; do
    [[ " $options " == *" $want "* ]] || fail "the filter's options lack $want; got: $options"
  done
fi
expect_hidden 4711 k-42
grep -q 'com.orvane.Act.jopt.On' "$work/prompt.plist" || fail "the settings were not saved"
! grep -q -e 4711 -e k-42 "$work/prompt.plist" || fail "a code typed at print time was saved: $(cat "$work/prompt.plist")"

# The instance's lpoptions go with the job; the pane's account code wins
# over the one lpoptions names.
run instance 'choose 100 3
click 300
type 302 "u-7"
type 304 "acct-9"
print' --printer "$orvane/draft" --no-settings
expect_status 0
expect_job "$orvane" copies=2 sides=two-sided-long-edge user_code=u-7 account_code=acct-9
rm -f "$HOME/.cups/lpoptions"

# A document of our own, byte for byte in the spool.
printf 'plain text document\n' > "$work/own.txt"
run document 'print' --printer "$raw" --document "$work/own.txt" --no-settings
expect_status 0
id=$(job_id "$raw")
if [ -z "$id" ]; then
  fail "no \"job: $raw-ID\" line in: $(cat "$work/document.out")"
else
  spool=$(printf '%s/spool/d%05d-001' "$CUPS_TEST_DIR" "$id")
  cmp -s "$spool" "$work/own.txt" || fail "the spooled document $spool differs from $work/own.txt"
fi

# Two documents as one job, named by --title; each arrives byte for byte.
printf 'first part\n' > "$work/part1.txt"
printf 'second part\n' > "$work/part2.txt"
run two-documents 'print' --printer "$raw" --title "Two parts" --no-settings "$work/part1.txt" "$work/part2.txt"
expect_status 0
id=$(job_id "$raw")
if [ -z "$id" ]; then
  fail "no \"job: $raw-ID\" line in: $(cat "$work/two-documents.out")"
else
  # (The scheduler lists the document attributes once a document, which
  # ipptool's checks refuse; the job's name is read from its listing.)
  uri="ipp://$(printf %s "$CUPS_SERVER" | sed 's|/|%2F|g')/printers/$raw"
  ipptool -tv -d "job=$id" "$uri" "$here/get-job.test" > "$work/two-documents.ipp" 2>&1
  grep -qF 'job-name (nameWithoutLanguage) = Two parts' "$work/two-documents.ipp" ||
    fail "the job's name: $(grep job-name "$work/two-documents.ipp")"
  for n in 1 2; do
    spool=$(printf '%s/spool/d%05d-%03d' "$CUPS_TEST_DIR" "$id" "$n")
    cmp -s "$spool" "$work/part$n.txt" || fail "document $n of the job, $spool, differs from $work/part$n.txt"
  done
fi

# Accounting off: the settings arrive, no accounting attribute does.
run off 'print' --no-settings
expect_status 0
expect_job "$orvane" on=1 prm=1 cu=1 ca=1 at=1

# A queue that stops accepting jobs after the dialog opened: exit status 1,
# one line naming the queue, and the settings saved all the same.
# One-letter codes mask no letter of the server's words.  The script comes
# through a pipe, so that the queue refuses between its lines.
case_name=refused
rm -f "$work/refused.fifo" && mkfifo "$work/refused.fifo"
timeout 60 "$exe" --script "$work/refused.fifo" --settings "$work/refused.plist" \
  > "$work/refused.out" 2> "$work/refused.err" &
host=$!
exec 3> "$work/refused.fifo"
printf 'choose 100 3\nshow 6\n' >&3
for _ in $(seq 100); do grep -q '^control 6:' "$work/refused.out" && break; sleep 0.1; done
grep -q '^control 6: .* enabled=1 ' "$work/refused.out" || fail "Print was not enabled: $(cat "$work/refused.out")"
cupsreject "$orvane"
printf 'print\ntype 501 "e"\ntype 503 "u"\nclick 1000\n' >&3
exec 3>&-
wait "$host"
status=$?
cupsaccept "$orvane"
grep -qF 'the queue is not accepting jobs' "$work/refused.err" || fail "the reason lost letters: $(cat "$work/refused.err")"
expect_status 1
# Besides the error, stderr holds only the pane's diagnostic lines of
# loading the settings.
lines=$(grep -v -E '^(using default conceal (user|accounting) value|conceal (user|accounting) value = -?[0-9]+)$' \
        "$work/refused.err" | grep -c .)
grep -qF "\"$orvane\"" "$work/refused.err" || fail "the error does not name the queue: $(cat "$work/refused.err")"
[ "$lines" -eq 1 ] || fail "expected one error line on stderr, got $lines: $(cat "$work/refused.err")"
grep -q '^job:' "$work/refused.out" && fail "a job was reported: $(grep '^job:' "$work/refused.out")"
grep -q 'com.orvane.Act.jopt.On' "$work/refused.plist" || fail "the settings were not saved"

# The settings file is written while the job's requests go: one that
# cannot be replaced (another user's) is named in one line and the run
# ends with status 1, while the job goes all the same and the file stays
# as it was.
if [ "$(id -u)" -eq 0 ]; then
  run theirs-made 'print' --printer "$orvane" --settings "$work/theirs.plist"
  expect_status 0
  chown 65534 "$work/theirs.plist" && cp "$work/theirs.plist" "$work/theirs.before"
  run theirs 'choose 100 3
print
type 501 "77"
type 503 "a-1"
click 1000' --printer "$orvane" --settings "$work/theirs.plist"
  expect_status 1
  expect_job "$orvane" user_code=77 account_code=a-1 on=3 prm=1 cu=1 ca=1 at=1 uid=77 aid=a-1
  grep -qxF "print-dialog: will not replace $work/theirs.plist: it belongs to another user (uid 65534); nothing is saved" \
    "$work/theirs.err" || fail "the settings file is not named: $(cat "$work/theirs.err")"
  cmp -s "$work/theirs.plist" "$work/theirs.before" || fail "another user's settings file was changed"
fi

# ---- Settings kept per printer ---------------------------------------------

# Default codes saved for the Orvane printer; a print to the other maker's
# printer, in another dialog and in the same one, leaves them as they were.
settings=$work/per-printer.plist
run orvane-codes 'choose 100 3
click 300
type 302 "hal"
type 304 "ops"
print' --settings "$settings"
expect_status 0
before=$(settings_of "$orvane" "$settings")
grep -q '<string>hal</string>' "$settings" || fail "the Orvane printer's codes were not saved: $(cat "$settings")"
run other-print 'print' --printer "$other" --settings "$settings"
expect_status 0
run switched-print 'choose 100 1
select-printer "'"$other"'"
print' --settings "$settings"
expect_status 0
[ "$(settings_of "$orvane" "$settings")" = "$before" ] ||
  fail "a print to $other changed $orvane's settings: $(settings_of "$orvane" "$settings")"

# Accounting off: the saved default codes stay at home; the job carries the
# code keys empty and no accounting attribute.
run off-codes 'choose 100 1
print' --settings "$settings"
expect_status 0
id=$(job_id "$orvane")
if [ -z "$id" ]; then
  fail "no \"job: $orvane-ID\" line in: $(cat "$work/off-codes.out")"
else
  check_job "$orvane" "$id" on=1 uid= aid=
  ! grep -q -e hal -e ops "$CUPS_TEST_RECORDS/job-$id.options" ||
    fail "a saved code reached the filter: $(cat "$CUPS_TEST_RECORDS/job-$id.options")"
fi
grep -q '<string>hal</string>' "$settings" || fail "the saved codes are gone from the settings: $(cat "$settings")"

# Without --settings the settings live in the user's configuration folder:
# default codes typed in one run are in the pane in the next.
run first-run 'choose 100 3
click 300
type 302 "kim"
type 304 "dev"
print'
expect_status 0
[ -f "$XDG_CONFIG_HOME/print-dialog/settings.plist" ] || fail "no settings in $XDG_CONFIG_HOME/print-dialog"
run next-run 'show 302
show 304'
expect_status 0
grep -q '^control 302: .* text="kim"' "$work/next-run.out" || fail "the next run's user code: $(cat "$work/next-run.out")"
grep -q '^control 304: .* text="dev"' "$work/next-run.out" || fail "the next run's account code: $(cat "$work/next-run.out")"

# A settings file of the one-ticket format serves every printer, survives a
# print with every value, and is rewritten per printer.
legacy=$work/legacy.plist
cat > "$legacy" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>FormatVersion</key><integer>1</integer><key>Items</key><dict>
<key>com.orvane.Act.jopt.On</key><dict><key>Type</key><string>Integer</string><key>Value</key><integer>3</integer><key>Client</key><string>com.pmvendor.printingmanager</string><key>Locked</key><false/></dict>
<key>com.orvane.Act.jopt.Prm</key><dict><key>Type</key><string>Integer</string><key>Value</key><integer>0</integer><key>Client</key><string>com.pmvendor.printingmanager</string><key>Locked</key><false/></dict>
<key>com.orvane.Act.jopt.UID</key><dict><key>Type</key><string>String</string><key>Value</key><string>old-user</string><key>Client</key><string>com.pmvendor.printingmanager</string><key>Locked</key><false/></dict>
<key>com.orvane.Act.jopt.AID</key><dict><key>Type</key><string>String</string><key>Value</key><string>old-acct</string><key>Client</key><string>com.pmvendor.printingmanager</string><key>Locked</key><false/></dict>
<key>com.example.other</key><dict><key>Type</key><string>String</string><key>Value</key><string>kept</string><key>Client</key><string>x</string><key>Locked</key><true/></dict>
</dict></dict></plist>
EOF
old_lines=$(settings_of "$orvane" "$legacy")
run legacy 'print' --printer "$other" --settings "$legacy"
expect_status 0
grep -q '<integer>2</integer>' "$legacy" || fail "the file was not rewritten per printer: $(cat "$legacy")"
[ "$(settings_of "$orvane" "$legacy")" = "$old_lines" ] ||
  fail "the old settings did not survive: $(settings_of "$orvane" "$legacy"), before: $old_lines"
[[ "$old_lines" == *'com.example.other = "kept"'* ]] || fail "the old file's other item: $old_lines"

# ---- A queue that asks for a password ---------------------------------------

# The Locked queue takes jobs only from a user of the system who gives the
# password.  The test makes a user of its own for that, which needs root.
if [ "$(id -u)" -eq 0 ] && command -v useradd >/dev/null && command -v chpasswd >/dev/null; then
  user=pdtest$$
  secret='c0rrect horse'
  useradd -M -N -s /usr/sbin/nologin "$user" && printf '%s:%s\n' "$user" "$secret" | chpasswd
  trap 'userdel "$user" 2>/dev/null' EXIT
  locked=$CUPS_TEST_LOCKED
  export CUPS_USER=$user

  run password 'password "'"$secret"'"
print' --printer "$locked" --no-settings
  expect_status 0
  [ -n "$(job_id "$locked")" ] || fail "no job with the password: $(cat "$work/password.out" "$work/password.err")"
  expect_hidden "$secret"

  run wrong-password 'password "not it"
print' --printer "$locked" --no-settings
  expect_status 1
  grep -qF "the print server $CUPS_SERVER did not accept the password of user \"$user\"" "$work/wrong-password.err" ||
    fail "the error: $(cat "$work/wrong-password.err")"
  expect_hidden "not it"

  # No answer: the job fails at once, and the terminal (a pseudo-terminal
  # of the test's) is never asked.
  printf 'print\n' > "$work/no-password.script"
  case_name=no-password
  timeout 60 script -qec "'$exe' --printer '$locked' --no-settings --script '$work/no-password.script'" \
    "$work/no-password.tty" < /dev/null > /dev/null 2>&1
  status=$?
  expect_status 1
  grep -qF "the print server $CUPS_SERVER asks for the password of user \"$user\", and none was given" \
    "$work/no-password.tty" || fail "the error: $(cat "$work/no-password.tty")"
  ! grep -qi 'password for' "$work/no-password.tty" || fail "the terminal was asked: $(cat "$work/no-password.tty")"
  unset CUPS_USER

  # Another account than the one the host runs as: `user` names it for the
  # request the server asks a password of, the job is that user's, and the
  # login user is back for what follows (a second job asks for its
  # password again, under the login name).
  export CUPS_USER=pdlogin$$
  run other-user 'user "'"$user"'"
password "'"$secret"'"
print
dialog
print' --printer "$locked" --no-settings
  expect_status 1
  expect_job "$locked" owner="$user"
  grep -qF "the print server $CUPS_SERVER asks for the password of user \"pdlogin$$\", and none was given" \
    "$work/other-user.err" || fail "the second job was not the login user's: $(cat "$work/other-user.err")"
  expect_hidden "$secret"

  run bad-user 'user "a:b"' --printer "$locked" --no-settings
  expect_status 2
  grep -qF "no control character and no ':'" "$work/bad-user.err" || fail "the error: $(cat "$work/bad-user.err")"
  unset CUPS_USER
else
  echo "print_dialog_test: not root, so no user of the system to log in with: the password cases are skipped" >&2
fi

if [ "$failures" -ne 0 ]; then
  echo "print_dialog_test: $failures failure(s); outputs in $work" >&2
  exit 1
fi
echo "print_dialog_test: all cases passed"
