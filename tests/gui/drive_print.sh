#!/usr/bin/env bash
# One whole print in print-dialog's real window, driven like a person would
# with synthetic mouse and key events on a private X server:
#
#   drive_print.sh PRINT_DIALOG WORK_DIR
#
# Xvfb gives the display (no window manager: windows stay where the program
# puts them, and the keyboard focus is set with xdotool), xdotool the input.
# The pane is switched to general accounting through its popup menu, "conceal
# user ID" is turned off, Print opens the prompt, the codes are typed (one
# typing mistake undone with Backspace, Tab to the second field) and Return
# presses OK.  The settings file that the print wrote is then checked.
# Every wait has a time limit, so a hang fails instead of blocking.
set -uo pipefail

exe=${1:?usage: drive_print.sh PRINT_DIALOG WORK_DIR}
work=${2:?usage: drive_print.sh PRINT_DIALOG WORK_DIR}
for tool in Xvfb xdotool; do
  command -v $tool >/dev/null || { echo "drive_print: $tool is not installed; skipping" >&2; exit 77; }
done
[ -x "$exe" ] || { echo "drive_print: no program $exe" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
export LANG=C
unset LC_ALL LC_MESSAGES WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb

xvfb_pid= dialog_pid=
cleanup() {
  [ -n "$dialog_pid" ] && kill "$dialog_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT

die() {
  echo "FAIL: $*" >&2
  [ -f "$work/dialog.err" ] && { echo "--- print-dialog's standard error ---" >&2; cat "$work/dialog.err" >&2; }
  exit 1
}

# Where every control is, from script mode in the same states: the pane
# under general accounting, then the prompt.
printf 'choose 100 3\nclick 202\nshow\nprint\nshow\nclick 1001\n' |
  timeout 30 "$exe" --script - > "$work/layout.txt" 2>/dev/null || die "script mode could not list the controls"

# center ID: "X Y", the middle of control ID's bounds (window coordinates).
center() {
  sed -n "s/^control $1: .* bounds=\([0-9-]*\),\([0-9-]*\),\([0-9-]*\),\([0-9-]*\)\$/\1 \2 \3 \4/p" \
    "$work/layout.txt" | head -n 1 | { read -r top left bottom right || exit 1; echo $(((left + right) / 2)) $(((top + bottom) / 2)); }
}
for id in 100 202 6 501 503; do [ -n "$(center $id)" ] || die "no bounds of control $id in script mode's show"; done

# A private X server on a free display number.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || die "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(head -n 1 "$work/display")

# The real window: no --script and a display means the GUI.
timeout 90 "$exe" --settings "$work/settings.plist" < /dev/null > "$work/dialog.out" 2> "$work/dialog.err" &
dialog_pid=$!

# wait_window TITLE: the id of the window named TITLE once it is mapped.
wait_window() {
  timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1
}
# click WINDOW ID: a left click in the middle of control ID.
click() {
  xdotool mousemove --window "$1" $(center "$2") click 1
}

dialog=$(wait_window Print)
[ -n "$dialog" ] || die "the Print dialog's window did not appear"
click "$dialog" 100
[ -n "$(wait_window 'popup 100')" ] || die "the accounting popup's menu did not open"
# The hidden Tallybox item is not in the menu: one Down from Off is general accounting.
xdotool key Down Return
click "$dialog" 202
click "$dialog" 6

prompt=$(wait_window Accounting)
[ -n "$prompt" ] || die "the prompt did not appear after Print"
xdotool windowfocus --sync "$prompt"
click "$prompt" 501
xdotool type --delay 30 alicex
xdotool key BackSpace Tab
xdotool type --delay 30 4711
xdotool key Return

wait "$dialog_pid"
status=$?
dialog_pid=
[ "$status" -ne 124 ] || die "print-dialog did not end within 90 seconds"
[ "$status" -eq 0 ] || die "print-dialog's exit status: got $status, expected 0"
grep -qx 'print: accepted' "$work/dialog.out" || die "no 'print: accepted' in: $(cat "$work/dialog.out")"

# The ticket the print saved, read back through print-dialog itself.
printf 'ticket\n' | timeout 30 "$exe" --settings "$work/settings.plist" --script - > "$work/ticket.txt" 2>/dev/null ||
  die "the saved settings could not be read back"
bullet=$(printf '\342\200\242')
want="ticket: com.orvane.Act.jopt.AID = \"$bullet$bullet$bullet$bullet\"
ticket: com.orvane.Act.jopt.AT = 1
ticket: com.orvane.Act.jopt.CA = 1
ticket: com.orvane.Act.jopt.CU = 0
ticket: com.orvane.Act.jopt.On = 3
ticket: com.orvane.Act.jopt.Prm = 1
ticket: com.orvane.Act.jopt.UID = \"alice\""
got=$(cat "$work/ticket.txt")
[ "$got" = "$want" ] || die "the saved ticket:
--- got ---
$got
--- expected ---
$want"
# The concealed account code is shown as bullets; the file holds it.
grep -q '<string>4711</string>' "$work/settings.plist" || die "the settings file lacks the account code 4711"
echo "drive_print: ok"
