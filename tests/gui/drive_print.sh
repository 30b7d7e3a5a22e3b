#!/usr/bin/env bash
# print-dialog's real window, driven like a person would with synthetic
# mouse and key events on a private X server:
#
#   drive_print.sh PRINT_DIALOG WORK_DIR
#
# Xvfb gives the display (no window manager: windows stay where the program
# puts them, and the keyboard focus is set with xdotool), xdotool the input.
#
# print:  the pane is switched to general accounting through its popup menu,
#         "conceal user ID" is turned off, Print opens the prompt, the codes
#         are typed (one typing mistake undone with Backspace, Tab to the
#         second field) and Return presses OK; the job's ticket holds the
#         codes, the settings file that the print wrote holds the choices
#         and none of the codes.
# keyboard: the same print with the keyboard alone: Tab to the accounting
#         popup, Down to general accounting, Return for Print, the codes
#         typed into the prompt with Tab between them, Return for OK; the
#         settings file shows the choice.
# cancel: the prompt is transient for the dialog (WM_TRANSIENT_FOR); help
#         opened from its "?" takes input while the prompt is up (Escape
#         closes it); Cancel in the prompt brings the alert, titled
#         "Accounting", only once the prompt is unmapped; Return closes
#         it, the dialog stays, Help opens the help window, and Escape
#         cancels the dialog; nothing is saved.
# wm:     under a window manager (openbox, when it is installed) the prompt
#         is a dialog window transient for the Print dialog, and a request
#         to minimise it never leaves the dialog on the screen without it
#         (the window manager minimises the two together).
# Every wait has a time limit, so a hang fails instead of blocking.
set -uo pipefail

exe=${1:?usage: drive_print.sh PRINT_DIALOG WORK_DIR}
work=${2:?usage: drive_print.sh PRINT_DIALOG WORK_DIR}
source "$(dirname "$0")/xvfb.sh"
gui_test_begin drive_print Xvfb xdotool
away_from_printers

# Where every control is, from script mode in the same states: the pane
# under general accounting, then the prompt.
printf 'choose 100 3\nclick 202\nshow\nprint\nshow\nclick 1001\n' |
  timeout 30 "$exe" --script - > "$work/layout.txt" 2>/dev/null || die "script mode could not list the controls"

for id in 100 202 4 6 501 503 1001 1002; do [ -n "$(center $id)" ] || die "no bounds of control $id in script mode's show"; done

xvfb_start

# transient_for ID: the window WM_TRANSIENT_FOR names, as a decimal id.
transient_for() {
  local hex
  hex=$(xprop -id "$1" WM_TRANSIENT_FOR 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p')
  [ -n "$hex" ] && echo $((hex))
}
# click WINDOW ID: a left click in the middle of control ID.
click() {
  xdotool mousemove --window "$1" $(center "$2") click 1
}

# ---- print
start_dialog print --settings "$work/settings.plist"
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
finish_dialog 0
expect_line 'print: accepted'
expect_line 'ticket: com.orvane.Act.jopt.UID = "alice"'

# The ticket the print saved, read back through print-dialog itself.
printf 'ticket\n' | timeout 30 "$exe" --settings "$work/settings.plist" --script - > "$work/ticket.txt" 2>/dev/null ||
  die "the saved settings could not be read back"
# The codes typed in the prompt went with the job; the settings keep the choices.
want="ticket: com.orvane.Act.jopt.AT = 1
ticket: com.orvane.Act.jopt.CA = 1
ticket: com.orvane.Act.jopt.CU = 0
ticket: com.orvane.Act.jopt.On = 3
ticket: com.orvane.Act.jopt.Prm = 1"
got=$(cat "$work/ticket.txt")
[ "$got" = "$want" ] || die "the saved ticket:
--- got ---
$got
--- expected ---
$want"
! grep -q -e alice -e 4711 "$work/settings.plist" || die "the settings file holds a code typed in the prompt"

# ---- keyboard
start_dialog keyboard --settings "$work/keyboard.plist"
dialog=$(wait_window Print)
[ -n "$dialog" ] || die "[keyboard] the Print dialog's window did not appear"
xdotool windowfocus --sync "$dialog"
# The Printer popup first, then the popup of panes, then the accounting
# popup; the hidden Tallybox item is passed over.
xdotool key --delay 60 Tab Tab Tab Down Return
prompt=$(wait_window Accounting)
[ -n "$prompt" ] || die "[keyboard] Return did not press Print"
xdotool windowfocus --sync "$prompt"
xdotool type --delay 30 bob
xdotool key Tab
xdotool type --delay 30 42
xdotool key Return
finish_dialog 0
expect_line 'print: accepted'
expect_line 'ticket: com.orvane.Act.jopt.On = 3'
printf 'ticket\n' | timeout 30 "$exe" --settings "$work/keyboard.plist" --script - > "$work/keyboard-ticket.txt" 2>/dev/null ||
  die "[keyboard] the saved settings could not be read back"
grep -qxF 'ticket: com.orvane.Act.jopt.On = 3' "$work/keyboard-ticket.txt" &&
  grep -qxF 'ticket: com.orvane.Act.jopt.Prm = 1' "$work/keyboard-ticket.txt" ||
  die "[keyboard] the settings file does not show general accounting with the prompt: $(cat "$work/keyboard-ticket.txt")"

# ---- cancel
start_dialog cancel --settings "$work/cancel.plist" --ticket-int com.orvane.Act.jopt.On=3
dialog=$(wait_window Print)
[ -n "$dialog" ] || die "[cancel] the Print dialog's window did not appear"
click "$dialog" 6
prompt=$(wait_window Accounting)
[ -n "$prompt" ] || die "[cancel] the prompt did not appear after Print"
[ "$(transient_for "$prompt")" = "$dialog" ] || die "[cancel] the prompt is not transient for the dialog"
click "$prompt" 1002
help=$(wait_window 'Help: Printer Features Help')
[ -n "$help" ] || die "[cancel] the prompt's ? opened no help window"
xdotool windowfocus --sync "$help"
xdotool key Escape
wait_unmapped "$help" || die "[cancel] the help window took no input while the prompt was up"
click "$prompt" 1001
alert=$(wait_window Accounting "$prompt")
[ -n "$alert" ] || die "[cancel] no alert after Cancel in the prompt"
! is_mapped "$prompt" || die "[cancel] the alert appeared while the prompt was still on the screen"
[ "$(transient_for "$alert")" = "$dialog" ] || die "[cancel] the alert is not transient for the dialog"
xdotool windowfocus --sync "$alert"
xdotool key Return
wait_unmapped "$alert" || die "[cancel] Return did not close the alert"
click "$dialog" 4
[ -n "$(wait_window 'Help: Printer Features Help')" ] || die "[cancel] Help opened no help window"
xdotool windowfocus --sync "$dialog"
xdotool key Escape
finish_dialog 0
expect_line 'alert: "The document was not printed, because no accounting codes were entered."'
expect_line 'help: "Printer Features Help" "Mac_topics/M_accounting_dialog.htm"'
expect_line 'dialog: cancelled'
[ ! -e "$work/cancel.plist" ] || die "[cancel] a cancelled dialog saved its settings"

# ---- wm
if command -v openbox >/dev/null; then
  openbox --sm-disable > "$work/openbox.log" 2>&1 &
  wm_pid=$!
  sleep 1
  start_dialog wm --no-settings --ticket-int com.orvane.Act.jopt.On=3
  dialog=$(wait_window Print)
  [ -n "$dialog" ] || die "[wm] the Print dialog's window did not appear"
  xdotool windowactivate --sync "$dialog" 2>/dev/null || xdotool windowfocus --sync "$dialog"
  xdotool key Return
  prompt=$(wait_window Accounting)
  [ -n "$prompt" ] || die "[wm] Return did not bring the prompt"
  [ "$(transient_for "$prompt")" = "$dialog" ] || die "[wm] the prompt is not transient for the dialog"
  xprop -id "$prompt" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG ||
    die "[wm] the prompt is not a dialog window"
  xdotool windowminimize "$prompt"
  sleep 1
  if ! is_mapped "$prompt" && is_mapped "$dialog"; then die "[wm] the prompt was minimised apart from the dialog"; fi
  kill "$dialog_pid" 2>/dev/null
  wait "$dialog_pid" 2>/dev/null
  dialog_pid=
  kill "$wm_pid" 2>/dev/null
  wait "$wm_pid" 2>/dev/null
else
  echo "drive_print: openbox is not installed; the window-manager case is skipped" >&2
fi
echo "drive_print: ok"
