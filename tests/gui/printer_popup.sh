#!/usr/bin/env bash
# The Printer popup in the real window on a private X server, beside the
# private scheduler of tests/cups/spooler.sh:
#
#   spooler.sh run -- printer_popup.sh PRINT_DIALOG WORK_DIR
#
# filled:  the window maps with the printer it opened on and lists the
#          others on a thread: opened while the server's socket is not
#          there, its popup has the example printer alone; once the socket
#          is there, every queue; a queue added with lpadmin while the
#          window is up appears in it; a listing the stopped scheduler
#          (SIGSTOP) does not answer leaves the window working.
# a thousand queues: the popup's menu fits the 1280x1024 screen in one
#          column; typing a name's first letters in the open menu, and in
#          the closed popup, chooses it (the job goes to that queue).
# The number of items is read from the menu's height: every item is as
# high as the next.
set -uo pipefail

exe=${1:?usage: printer_popup.sh PRINT_DIALOG WORK_DIR}
work=${2:?usage: printer_popup.sh PRINT_DIALOG WORK_DIR}
: "${CUPS_TEST_DIR:?run through spooler.sh}"
source "$(dirname "$0")/xvfb.sh"
gui_test_begin printer_popup Xvfb xdotool xwininfo
export XDG_CACHE_HOME=$work/cache XDG_CONFIG_HOME=$work/config
cupsd_pid=${CUPS_TEST_PID:?run through spooler.sh}
trap 'kill -CONT "$cupsd_pid" 2>/dev/null; xvfb_cleanup' EXIT
ppd=$(cd "$(dirname "$0")/../../Host/Resources" && pwd)/Orvane.ppd

# Where the Printer popup is, from script mode.
printf 'show 1\n' | timeout 30 "$exe" --script - --no-settings > "$work/layout.txt" 2>/dev/null ||
  die "script mode could not list the controls"
[ -n "$(center 1)" ] || die "no bounds of the Printer popup in script mode's show"
xvfb_start 1280x1024

geometry() { # ID: "X Y W H"
  xwininfo -id "$1" | sed -n 's/^ *Absolute upper-left X: *//p; s/^ *Absolute upper-left Y: *//p; s/^ *Width: *//p; s/^ *Height: *//p' |
    tr '\n' ' '
}
# menu_height DIALOG: opens the Printer popup's menu, gives its height and
# closes it again (Escape).
menu_height() {
  xdotool mousemove --window "$1" $(center 1) click 1
  local menu
  menu=$(wait_window 'popup 1')
  [ -n "$menu" ] || die "[$case_name] the Printer popup's menu did not open"
  set -- $(geometry "$menu")
  echo "$4"
  xdotool key Escape
  wait_unmapped "$menu" || die "[$case_name] the menu did not close"
}
queues() { lpstat -e | wc -l; }

# ---- filled: the window opens while the server cannot be reached (its
# socket is not there yet), on the example printer alone; the socket then
# appears, and the listing thread fills the popup.
server=$CUPS_SERVER
CUPS_SERVER=$work/late.sock start_dialog filled --no-settings --gui
dialog=$(wait_window Print)
[ -n "$dialog" ] || die "[filled] the Print dialog's window did not appear"
one=$(menu_height "$dialog")
ln -s "$server" "$work/late.sock"
want=$(($(queues) + 1))
for _ in $(seq 100); do
  now=$(menu_height "$dialog")
  [ "$now" -gt "$one" ] && break
  sleep 0.2
done
[ "$now" -gt "$one" ] || die "[filled] the popup kept its one item ($one pixels high)"
lpadmin -p Added -E -v file:///dev/null -m raw 2>/dev/null || die "lpadmin could not add a queue"
for _ in $(seq 100); do
  more=$(menu_height "$dialog")
  [ "$more" -gt "$now" ] && break
  sleep 0.3
done
[ "$more" -gt "$now" ] || die "[filled] the queue added with lpadmin did not appear ($now pixels high still)"
# Every item as high as the next: the example printer and every queue.
item=$((more - now))
[ $((now - one)) -eq $(((want - 1) * item)) ] ||
  die "[filled] the popup is $now pixels high with $want items, $one with one, $item an item"
# A listing the server does not answer holds up its thread, not the
# window: the scheduler stopped past the next listing, the menu opens.
kill -STOP "$cupsd_pid"
sleep 4
[ "$(menu_height "$dialog")" -eq "$more" ] || die "[filled] the menu changed while the scheduler was stopped"
kill -CONT "$cupsd_pid"
xdotool windowfocus --sync "$dialog"
xdotool key Escape
finish_dialog 0

# ---- a thousand queues
for i in $(seq 1 1000); do lpadmin -p "Q$i" -E -v file:///dev/null -m raw 2>/dev/null || die "lpadmin: Q$i"; done
# chosen NAME KEYS...: the dialog on Orvane, the keys typed (xdotool
# type), Return for Print; the job went to NAME.
start_dialog open --printer Orvane --no-settings --gui
dialog=$(wait_window Print)
[ -n "$dialog" ] || die "[open] the Print dialog's window did not appear"
# The list comes from the thread: the menu is opened until it is long.
for _ in $(seq 100); do
  xdotool mousemove --window "$dialog" $(center 1) click 1
  menu=$(wait_window 'popup 1')
  [ -n "$menu" ] || die "[open] the Printer popup's menu did not open"
  set -- $(geometry "$menu")
  [ "$4" -gt 600 ] && break
  xdotool key Escape
  wait_unmapped "$menu"
  sleep 0.2
done
x=$1 y=$2 w=$3 h=$4
[ "$h" -gt 600 ] || die "[open] the menu of $(queues) queues is $h pixels high"
[ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 1280 ] && [ $((y + h)) -le 1024 ] ||
  die "[open] the menu ($w x $h at $x,$y) does not fit the 1280x1024 screen"
[ "$w" -le 640 ] || die "[open] the menu is $w pixels wide: more than one column"
xdotool type --delay 40 q507
xdotool key Return
wait_unmapped "$menu" || die "[open] the menu did not close"
xdotool windowfocus --sync "$dialog"
xdotool key Return
finish_dialog 0
grep -q '^job: Q507-[0-9]*$' "$work/open.out" || die "[open] no job to Q507: $(grep -v '^ticket' "$work/open.out")"

# The closed popup: Tab gives it the focus; the letters choose.
start_dialog closed --printer Orvane --no-settings --gui
dialog=$(wait_window Print)
[ -n "$dialog" ] || die "[closed] the Print dialog's window did not appear"
sleep 0.1
for _ in $(seq 100); do
  [ "$(menu_height "$dialog")" -gt 600 ] && break
  sleep 0.2
done
xdotool windowfocus --sync "$dialog"
xdotool key Tab
xdotool type --delay 40 Q42
xdotool key Return
finish_dialog 0
grep -q '^job: Q42-[0-9]*$' "$work/closed.out" || die "[closed] no job to Q42: $(grep -v '^ticket' "$work/closed.out")"
echo "printer_popup: ok"
