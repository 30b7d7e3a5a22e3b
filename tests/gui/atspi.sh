#!/usr/bin/env bash
# print-dialog's window as a screen reader sees it, over AT-SPI on a
# private X server and a private session bus:
#
#   atspi.sh PRINT_DIALOG WORK_DIR
#
# A session bus of its own (dbus-daemon), whose accessibility bus
# (at-spi-bus-launcher, at-spi2-registryd) it starts on demand; Qt's bridge
# on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON); then atspi_walk.py reads the tree
# and drives the window with xdotool: the accounting popup's chosen item
# and its items, hidden controls not showing and under their own names,
# the popup's change heard, state-changed:checked on Space in a focused
# check box, the prompt a dialog with its request as description, a plain
# field's text, caret and typed insertions, an insertion through the
# editable-text interface filtered as a paste, no concealed code anywhere
# in the tree or the events, the alert after the prompt's Cancel; the
# standard panes' controls named and showing on their panes (Copies &
# Pages, Layout, Paper Handling, the Summary's text), the Preview button
# in the tab order, and its preview a dialog whose pages are named, which
# Escape closes back to the dialog's pane.  Skips
# (77) without Xvfb, xdotool, dbus-daemon, the bus launcher or Python's
# AT-SPI bindings.
set -uo pipefail

exe=${1:?usage: atspi.sh PRINT_DIALOG WORK_DIR}
work=${2:?usage: atspi.sh PRINT_DIALOG WORK_DIR}
here=$(dirname "$0")
source "$here/xvfb.sh"
gui_test_begin atspi Xvfb xdotool dbus-daemon
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || { echo "atspi: at-spi2-core is not installed; skipping" >&2; exit 77; }
# Debian's own Python, which has the GObject bindings.
python=/usr/bin/python3
"$python" -c 'import gi; gi.require_version("Atspi", "2.0"); from gi.repository import Atspi' 2>/dev/null ||
  { echo "atspi: Python's AT-SPI bindings (python3-gi, gir1.2-atspi-2.0) are not installed; skipping" >&2; exit 77; }
away_from_printers
mkdir -p "$HOME" "$work/runtime"
chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data

xvfb_start

# The session bus in a session of its own, so that it and the services it
# starts (the accessibility bus and its registry) are stopped together.
bus_group=
bus_cleanup() {
  [ -n "$bus_group" ] && kill -- "-$bus_group" 2>/dev/null
  xvfb_cleanup
}
trap bus_cleanup EXIT
exec 4> "$work/bus"
setsid dbus-daemon --config-file=/usr/share/dbus-1/session.conf --nofork --print-address=4 \
  > "$work/dbus.log" 2>&1 &
bus_group=$!
exec 4>&-
for _ in $(seq 100); do [ -s "$work/bus" ] && break; sleep 0.1; done
[ -s "$work/bus" ] || die "the session bus did not start: $(cat "$work/dbus.log")"
export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
unset AT_SPI_BUS_ADDRESS
timeout 30 "$python" "$here/atspi_walk.py" ready || die "the accessibility bus did not start"

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
start_dialog walk --gui "$here/../fixtures/document/three-pages.pdf"
timeout 120 "$python" "$here/atspi_walk.py" check 2> "$work/walk.err"
status=$?
cat "$work/walk.err" >&2
[ "$status" -eq 0 ] || die "what a screen reader meets (above)"
finish_dialog 0
expect_line 'dialog: cancelled'
echo "atspi: passed"
