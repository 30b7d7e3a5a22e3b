#!/usr/bin/env bash
# print-dialog's real window as a desktop scales it and names its font, on
# a private X server:
#
#   desktop.sh PRINT_DIALOG WORK_DIR
#
# scale:  under QT_SCALE_FACTOR=2 the dialog and the prompt are twice their
#         nib's size on the screen, and clicks at the doubled middles of
#         the controls script mode's show lists reach them: the accounting
#         popup's menu, "conceal user ID", Print, the prompt's fields and
#         OK make a print whose ticket holds the codes typed.  The alert
#         after Cancel in the prompt is twice as wide as unscaled.
# font:   a desktop that names its font (Qt's KDE platform theme reading
#         kdeglobals from XDG_CONFIG_HOME names DejaVu Sans Mono) changes
#         the dialog's pixels; PRINT_DIALOG_FONT=fixed gives the pixels of
#         a plain X server again; a value that is neither fixed nor
#         desktop is named on standard error and the desktop's font used.
# Every wait has a time limit, so a hang fails instead of blocking.
set -uo pipefail

exe=${1:?usage: desktop.sh PRINT_DIALOG WORK_DIR}
work=${2:?usage: desktop.sh PRINT_DIALOG WORK_DIR}
source "$(dirname "$0")/xvfb.sh"
gui_test_begin desktop Xvfb xdotool xwd
away_from_printers

# Where every control is, from script mode: the pane under general
# accounting, then the prompt.
printf 'choose 100 3\nshow\nprint\nshow\nclick 1001\n' |
  timeout 30 "$exe" --script - > "$work/layout.txt" 2>/dev/null || die "script mode could not list the controls"
for id in 100 202 6 501 503 1000 1001; do [ -n "$(center $id)" ] || die "no bounds of control $id in script mode's show"; done

# The dialog at twice its size needs more than the usual screen.
xvfb_start 2048x1536

# size ID: "WIDTH HEIGHT" of window ID on the screen.
size() {
  xwininfo -id "$1" | sed -n 's/^ *Width: \([0-9]*\)$/\1/p; s/^ *Height: \([0-9]*\)$/\1/p' | paste -sd ' '
}
# click2 WINDOW ID: a left click in the middle of control ID, at scale 2.
click2() {
  xdotool mousemove --window "$1" $(center "$2" 2) click 1
}

# ---- scale
QT_SCALE_FACTOR=2 start_dialog scale --no-settings
dialog=$(wait_window Print)
[ -n "$dialog" ] || die "[scale] the Print dialog's window did not appear"
[ "$(size "$dialog")" = "1000 676" ] || die "[scale] the dialog is $(size "$dialog") on the screen, not 1000 676"
click2 "$dialog" 100
[ -n "$(wait_window 'popup 100')" ] || die "[scale] a click at the accounting popup opened no menu"
xdotool key Down Return
click2 "$dialog" 202
click2 "$dialog" 6
prompt=$(wait_window Accounting)
[ -n "$prompt" ] || die "[scale] a click at Print brought no prompt"
read -r width height <<< "$(size "$prompt")"
read -r _ _ ok_bottom ok_right <<< "$(sed -n 's/^control 1000: .* bounds=\([0-9,-]*\) .*/\1/p' "$work/layout.txt" | tr , ' ')"
((width % 2 == 0 && width > 2 * ok_right && height > 2 * ok_bottom)) ||
  die "[scale] the prompt is $width $height on the screen, its OK button ends at $ok_right $ok_bottom"
xdotool windowfocus --sync "$prompt"
click2 "$prompt" 501
xdotool type --delay 30 alice
click2 "$prompt" 503
xdotool type --delay 30 4711
click2 "$prompt" 1000
finish_dialog 0
expect_line 'print: accepted'
expect_line 'ticket: com.orvane.Act.jopt.CU = 0'
expect_line 'ticket: com.orvane.Act.jopt.UID = "alice"'
expect_line 'ticket: com.orvane.Act.jopt.AID = "••••"'

# alert_width SCALE: the width of the alert that Cancel in the prompt brings.
alert_width() {
  QT_SCALE_FACTOR=$1 start_dialog "alert-$1" --no-settings --ticket-int com.orvane.Act.jopt.On=3
  local dialog prompt alert
  dialog=$(wait_window Print)
  [ -n "$dialog" ] || die "[alert at $1] the Print dialog's window did not appear"
  xdotool windowfocus --sync "$dialog"
  xdotool key Return
  prompt=$(wait_window Accounting)
  [ -n "$prompt" ] || die "[alert at $1] Return brought no prompt"
  xdotool windowfocus --sync "$prompt"
  xdotool key Escape
  alert=$(wait_window Accounting "$prompt")
  [ -n "$alert" ] || die "[alert at $1] no alert after Escape in the prompt"
  size "$alert" | cut -d ' ' -f 1 > "$work/alert-$1.width"
  xdotool windowfocus --sync "$alert"
  xdotool key Return
  wait_unmapped "$alert" || die "[alert at $1] Return did not close the alert"
  xdotool windowfocus --sync "$dialog"
  xdotool key Escape
  finish_dialog 0
  cat "$work/alert-$1.width"
}
one=$(alert_width 1) || exit 1
two=$(alert_width 2) || exit 1
((two >= 2 * one - 4 && two <= 2 * one + 4)) || die "[scale] the alert is $two wide at scale 2, $one unscaled"

# ---- font
# shot NAME [VAR=VALUE...]: the dialog's pixels once they are steady, in
# $work/NAME.xwd, with the variables set for that run.
shot() {
  local name=$1 dialog
  shift
  case_name=$name
  env "$@" timeout 90 "$exe" --no-settings < /dev/null > "$work/$name.out" 2> "$work/$name.err" &
  dialog_pid=$!
  dialog=$(wait_window Print)
  [ -n "$dialog" ] || die "[$name] the Print dialog's window did not appear"
  xwd -silent -id "$dialog" > "$work/$name.xwd"
  for _ in $(seq 50); do
    sleep 0.2
    xwd -silent -id "$dialog" > "$work/$name.next.xwd"
    cmp -s "$work/$name.xwd" "$work/$name.next.xwd" && break
    mv "$work/$name.next.xwd" "$work/$name.xwd"
  done
  xdotool windowfocus --sync "$dialog"
  xdotool key Escape
  finish_dialog 0
}
mkdir -p "$work/kde"
printf '[General]\nfont=DejaVu Sans Mono,10,-1,5,50,0,0,0,0,0\n' > "$work/kde/kdeglobals"
kde=(XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5 XDG_CONFIG_HOME="$work/kde")
shot plain -u PRINT_DIALOG_FONT
shot desktop "${kde[@]}" PRINT_DIALOG_FONT=bogus
shot fixed "${kde[@]}" PRINT_DIALOG_FONT=fixed
! cmp -s "$work/plain.xwd" "$work/desktop.xwd" || die "[font] the desktop's font did not change the dialog"
cmp -s "$work/plain.xwd" "$work/fixed.xwd" || die "[font] PRINT_DIALOG_FONT=fixed did not give the fixed fonts"
grep -qF 'print-dialog: PRINT_DIALOG_FONT is "bogus", neither "fixed" nor "desktop": the desktop'"'"'s font is used' \
  "$work/desktop.err" || die "[font] no word about PRINT_DIALOG_FONT=bogus: $(cat "$work/desktop.err")"
echo "desktop: ok"
