#!/usr/bin/env bash
# The window comes and goes like a desktop dialog, in the real window on a
# private X server, beside the private scheduler of tests/cups/spooler.sh:
#
#   spooler.sh run -- window_place.sh PRINT_DIALOG WORK_DIR
#
# The Print dialog is centred on the screen.  Print sends the job, and the
# window is gone before the "Sent to" message reaches the desktop's
# notifications: a notification server of the test's own, on a session bus
# of its own, records each Notify call and whether the window was still on
# the screen then.  Without a notification server, and without a session
# bus, the job goes all the same.
set -uo pipefail

exe=${1:?usage: window_place.sh PRINT_DIALOG WORK_DIR}
work=${2:?usage: window_place.sh PRINT_DIALOG WORK_DIR}
: "${CUPS_TEST_RECORDER:?run through spooler.sh}"
source "$(dirname "$0")/xvfb.sh"
gui_test_begin window_place Xvfb xdotool xwininfo dbus-daemon
/usr/bin/python3 -c 'from gi.repository import Gio' 2>/dev/null ||
  { echo "window_place: python3-gi is not installed; skipping" >&2; exit 77; }
xvfb_start 1024x768
queue=$CUPS_TEST_RECORDER
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

bus_pid= notifier_pid=
stop_bus() {
  [ -n "$notifier_pid" ] && kill "$notifier_pid" 2>/dev/null
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
  notifier_pid= bus_pid=
}
trap 'stop_bus; xvfb_cleanup' EXIT

# A session bus on a socket of the test's own.
start_bus() {
  dbus-daemon --session --nofork --address="unix:path=$work/bus" --print-address=4 4> "$work/bus.address" \
    > "$work/bus.log" 2>&1 &
  bus_pid=$!
  for _ in $(seq 100); do [ -s "$work/bus.address" ] && break; sleep 0.1; done
  [ -s "$work/bus.address" ] || die "dbus-daemon did not start: $(cat "$work/bus.log")"
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/bus
}

# print_once NAME: the dialog on the queue, checked to be centred, then
# Print; the job must have gone.
print_once() {
  start_dialog "$1" --printer "$queue" --no-settings
  local dialog
  dialog=$(wait_window Print)
  [ -n "$dialog" ] || die "[$1] the Print dialog's window did not appear"
  echo "$dialog" > "$work/window"
  local x y w h
  x=$(xwininfo -id "$dialog" | sed -n 's/^ *Absolute upper-left X: *//p')
  y=$(xwininfo -id "$dialog" | sed -n 's/^ *Absolute upper-left Y: *//p')
  w=$(xwininfo -id "$dialog" | sed -n 's/^ *Width: *//p')
  h=$(xwininfo -id "$dialog" | sed -n 's/^ *Height: *//p')
  local cx=$(((1024 - w) / 2)) cy=$(((768 - h) / 2))
  [ $((x - cx)) -ge -1 ] && [ $((x - cx)) -le 1 ] && [ $((y - cy)) -ge -1 ] && [ $((y - cy)) -le 1 ] ||
    die "[$1] the dialog (${w}x$h) is at $x,$y, not centred at $cx,$cy"
  xdotool windowfocus --sync "$dialog"
  xdotool key Return
  finish_dialog 0
  grep -q "^job: $queue-[0-9]*\$" "$work/$1.out" || die "[$1] no job: $(cat "$work/$1.out")"
}

# With a notification server: one notification, after the window went.
start_bus
/usr/bin/python3 "$(dirname "$0")/notifier.py" "$work/notified" "$work/window" > "$work/notifier.out" 2>&1 &
notifier_pid=$!
for _ in $(seq 100); do grep -q ready "$work/notifier.out" 2>/dev/null && break; sleep 0.1; done
grep -q ready "$work/notifier.out" || die "the notification server did not start: $(cat "$work/notifier.out")"
print_once notified
job=$(sed -n 's/^job: //p' "$work/notified.out")
[ "$(wc -l < "$work/notified")" -eq 1 ] || die "not one notification: $(cat "$work/notified")"
printf 'Print\tSent to %s as job %s.\t0\n' "$queue" "$job" | cmp -s - "$work/notified" ||
  die "the notification: got '$(cat "$work/notified")', expected 'Sent to $queue as job $job.' after the window went"

# A bus without a notification server, then no bus at all.
kill "$notifier_pid"
wait "$notifier_pid" 2>/dev/null
notifier_pid=
print_once no_server
stop_bus
unset DBUS_SESSION_BUS_ADDRESS
print_once no_bus
echo "window_place: ok"
