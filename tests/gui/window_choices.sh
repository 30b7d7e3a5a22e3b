#!/usr/bin/env bash
# Pages 2 to 3 of a PDF, twice, two-sided, on A4, chosen in the real window
# with the pointer and the keyboard on a private X server, beside the
# private scheduler of tests/cups/spooler.sh:
#
#   spooler.sh run -- window_choices.sh PRINT_DIALOG WORK_DIR
#
# The queue "Features" is an Orvane printer with two paper sizes (Letter
# the default) and a duplex option; the dialog starts one-sided (-o, as lp
# takes it), so every one of the four choices is the person's.  The job is
# read back with ipptool: exactly those attributes reach it.
set -uo pipefail

exe=${1:?usage: window_choices.sh PRINT_DIALOG WORK_DIR}
work=${2:?usage: window_choices.sh PRINT_DIALOG WORK_DIR}
here=$(cd "$(dirname "$0")" && pwd)
: "${CUPS_SERVER:?run through spooler.sh}" "${CUPS_TEST_DIR:?run through spooler.sh}"
source "$here/xvfb.sh"
gui_test_begin window_choices Xvfb xdotool ipptool
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
mkdir -p "$HOME"
unset LPDEST PRINTER

queue=Features
pdf=$here/../fixtures/document/three-pages.pdf
lpadmin=$(command -v lpadmin || echo /usr/sbin/lpadmin)
sed -e "s|@FILTER@|$CUPS_TEST_DIR/filter/record|g" "$here/../cups/features.ppd.in" > "$work/features.ppd"
"$lpadmin" -p "$queue" -E -v "file://$CUPS_TEST_DIR/out/$queue" -P "$work/features.ppd" > "$work/lpadmin.out" 2>&1 ||
  die "could not add the queue $queue: $(cat "$work/lpadmin.out")"

start=(--printer "$queue" --no-settings -o sides=one-sided)
# Where every control is, and the pane the dialog opens on, from script
# mode on the same printer and document.
printf 'show 8\npane copies\nshow\npane layout\nshow\npane paper\nshow\n' |
  timeout 30 "$exe" "${start[@]}" --script - "$pdf" > "$work/layout.txt" 2>/dev/null ||
  die "script mode could not list the controls"
for id in 8 22 26 27 29 44 61 6; do [ -n "$(center $id)" ] || die "no bounds of control $id in script mode's show"; done
pane=$(sed -n 's/^control 8: .* value=\([0-9]*\) .*/\1/p' "$work/layout.txt" | head -n 1)
[ -n "$pane" ] || die "no pane in script mode's show 8"

xvfb_start

click() {
  xdotool mousemove --window "$dialog" $(center "$1") click 1
}
# menu ID FROM TO: opens popup ID with a click and moves from item FROM to
# item TO with the arrow keys, then Return.
menu() {
  local keys=() n menu
  click "$1"
  menu=$(wait_window "popup $1")
  [ -n "$menu" ] || die "the menu of popup $1 did not open"
  for ((n = $2; n < $3; n++)); do keys+=(Down); done
  for ((n = $2; n > $3; n--)); do keys+=(Up); done
  xdotool key --delay 40 "${keys[@]}" Return
  # The next click only once the choice is taken and the menu gone.
  wait_unmapped "$menu" || die "the menu of popup $1 did not close"
}
# field ID TEXT: the field's text replaced by TEXT, typed.
field() {
  click "$1"
  xdotool key --delay 20 End BackSpace BackSpace BackSpace BackSpace
  xdotool type --delay 30 "$2"
}

start_dialog done "${start[@]}" "$pdf"
dialog=$(wait_window Print)
[ -n "$dialog" ] || die "the Print dialog's window did not appear"
xdotool windowfocus --sync "$dialog"

menu 8 "$pane" 1 # Copies & Pages
field 22 2
click 26 # Range
field 27 2
field 29 3
menu 8 1 2   # Layout
menu 44 1 2  # One-sided -> Long-Edge Binding
menu 8 2 3   # Paper Handling
menu 61 1 2  # Letter -> A4
click 6
finish_dialog 0

id=$(sed -n "s/^job: $queue-\([0-9][0-9]*\)\$/\1/p" "$work/done.out" | head -n 1)
[ -n "$id" ] || die "no \"job: $queue-ID\" line in: $(cat "$work/done.out")"
uri="ipp://$(printf %s "$CUPS_SERVER" | sed 's|/|%2F|g')/printers/$queue"
ipptool -tv -d "job=$id" -d "user=$(id -un)" "$uri" "$here/../cups/get-job-attributes.test" > "$work/job.ipp" 2>&1 ||
  die "job $id at $queue: $(head -n 8 "$work/job.ipp")"
sed -n '/The job.s attributes/,$s/^        \([^ ]* ([^)]*) = .*\)$/\1/p' "$work/job.ipp" > "$work/job.txt"
for line in 'page-ranges (rangeOfInteger) = 2-3' 'copies (integer) = 2' 'sides (keyword) = two-sided-long-edge' \
  'media (keyword) = A4'; do
  grep -qxF -- "$line" "$work/job.txt" || die "the job has no '$line': $(grep -F -- "${line%% *} (" "$work/job.txt")"
  [ "$(grep -c -- "^${line%% *} (" "$work/job.txt")" -eq 1 ] || die "the job has ${line%% *} more than once"
done
echo "window_choices: ok"
