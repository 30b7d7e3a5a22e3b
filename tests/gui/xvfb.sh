# Shared by the window's tests under a private X server: sourced with
# $exe (print-dialog) and $work (a scratch folder) set.  Gives
#   gui_test_begin NAME TOOL...  skips (77) without a tool, fails without
#                         print-dialog, and starts with an empty $work
#   away_from_printers    CUPS_SERVER at a dead socket in $work, HOME there
#   xvfb_start [WxH]      a private Xvfb on a free display (1024x768), DISPLAY set
#   die MESSAGE           fails the test, with print-dialog's stderr
#   start_dialog NAME ARG...  the real window in the background
#   finish_dialog STATUS  waits for it to end with that exit status
#   expect_line TEXT      print-dialog wrote the line TEXT
#   wait_window TITLE [NOT_ID]  the id of a mapped window TITLE (not NOT_ID)
#   is_mapped ID          window ID is on the screen
#   wait_unmapped ID      waits until window ID has left the screen
#   center ID [SCALE]     "X Y", the middle of control ID's bounds in
#                         $work/layout.txt (script mode's show lines), in
#                         window coordinates times SCALE (1)
# and stops both programs when the test ends.  The window is unscaled and
# uses the fixed fonts whatever desktop the tests run in; a case that wants
# a scale or a desktop's font sets it for its own run.
export LANG=C
unset LC_ALL LC_MESSAGES WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_ENABLE_HIGHDPI_SCALING QT_QPA_PLATFORMTHEME GDK_SCALE
unset XDG_CURRENT_DESKTOP KDE_FULL_SESSION KDE_SESSION_VERSION
export PRINT_DIALOG_FONT=fixed

gui_test_begin() {
  local name=$1 tool
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$name: $tool is not installed; skipping" >&2; exit 77; }
  done
  [ -x "$exe" ] || { echo "$name: no program $exe" >&2; exit 1; }
  rm -rf "$work"
  mkdir -p "$work"
}

# Away from this machine's printers and the user's own settings.
away_from_printers() {
  export CUPS_SERVER=$work/no-cups.sock HOME=$work/home
  unset XDG_CONFIG_HOME XDG_CACHE_HOME LPDEST PRINTER
}

xvfb_pid= dialog_pid=
xvfb_cleanup() {
  [ -n "$dialog_pid" ] && kill "$dialog_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
}
trap xvfb_cleanup EXIT

die() {
  echo "FAIL: $*" >&2
  [ -n "${case_name:-}" ] && [ -f "$work/$case_name.err" ] &&
    { echo "--- print-dialog's standard error ---" >&2; cat "$work/$case_name.err" >&2; }
  exit 1
}

xvfb_start() {
  exec 3> "$work/display"
  # -noreset: the server otherwise resets when its last client leaves, and
  # a window that connects in that moment (the next case's, at once) fails.
  Xvfb -displayfd 3 -screen 0 "${1:-1024x768}x24" -nolisten tcp -noreset > "$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || die "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=:$(head -n 1 "$work/display")
}

start_dialog() {
  case_name=$1
  shift
  timeout 90 "$exe" "$@" < /dev/null > "$work/$case_name.out" 2> "$work/$case_name.err" &
  dialog_pid=$!
}

finish_dialog() {
  wait "$dialog_pid"
  local status=$?
  dialog_pid=
  [ "$status" -ne 124 ] || die "[$case_name] print-dialog did not end within 90 seconds"
  [ "$status" -eq "$1" ] || die "[$case_name] print-dialog's exit status: got $status, expected $1"
}

expect_line() {
  grep -qxF "$1" "$work/$case_name.out" || die "[$case_name] no line '$1' in: $(cat "$work/$case_name.out")"
}

wait_window() {
  local id
  for _ in $(seq 200); do
    for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
      [ "$id" != "${2:-}" ] && { echo "$id"; return; }
    done
    sleep 0.1
  done
}

is_mapped() {
  xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'
}

wait_unmapped() {
  for _ in $(seq 200); do is_mapped "$1" || return 0; sleep 0.1; done
  return 1
}

center() {
  sed -n "s/^control $1: .* bounds=\([0-9-]*\),\([0-9-]*\),\([0-9-]*\),\([0-9-]*\) focus=[01]\$/\1 \2 \3 \4/p" \
    "$work/layout.txt" | head -n 1 | {
    read -r top left bottom right || exit 1
    echo $(((left + right) / 2 * ${2:-1})) $(((top + bottom) / 2 * ${2:-1}))
  }
}
