#!/usr/bin/env bash
# A real application's job: a GTK 3 print operation (gtk_print.py, no
# dialog) prints one page to the holding Orvane queue of
# tests/cups/spooler.sh, and the agent releases it with the printer's
# default codes:
#
#   spooler.sh run --held -- agent_gtk.sh PRINT_DIALOG WORK_DIR
#
# GTK 3 (3.24 on Debian 12) sends the page with Print-Job as PDF, with no
# document-format (the server detects application/pdf).  It sends no
# job-hold-until, neither no-hold nor a hold: with no dialog, as here, none
# of the destination's lpoptions either, so only the queue's default
# (job-hold-until-default=indefinite) holds the job, as the first case
# shows with no agent running.  (Its dialog sends job-hold-until only when
# its "Print at" is not "now", which it takes from lpoptions: a
# job-hold-until=indefinite there comes as indefinite.)  The queue's PPD
# takes the PDF through cups-filters (pdftopdf, pdftops) into PostScript
# for the recording filter, which writes the options the job printed with.
set -uo pipefail

exe=${1:?usage: agent_gtk.sh PRINT_DIALOG WORK_DIR}
work=${2:?usage: agent_gtk.sh PRINT_DIALOG WORK_DIR}
: "${CUPS_TEST_HELD:?run through spooler.sh --held}" "${CUPS_TEST_RECORDS:?run through spooler.sh}"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xvfb.sh"
gui_test_begin agent_gtk Xvfb ipptool lpstat cancel
# GTK's Python bindings are built for Debian's own Python, whatever
# python3 comes first on the PATH.
python=/usr/bin/python3
if ! "$python" -c 'import gi; gi.require_version("Gtk", "3.0"); gi.require_foreign("cairo"); from gi.repository import Gtk' \
  2>/dev/null; then
  echo "agent_gtk: GTK 3's Python bindings (python3-gi, python3-gi-cairo, gir1.2-gtk-3.0) are not installed; skipping" >&2
  exit 77
fi
if ! ls /usr/lib/*/gtk-3.0/3.0.0/printbackends/libprintbackend-cups.so > /dev/null 2>&1; then
  echo "agent_gtk: GTK 3's CUPS print backend is not installed; skipping" >&2
  exit 77
fi
xvfb_start
export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data
mkdir -p "$XDG_RUNTIME_DIR" && chmod 0700 "$XDG_RUNTIME_DIR"
# GTK keeps its settings in memory and leaves the accessibility bus alone.
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 GDK_BACKEND=x11
held=$CUPS_TEST_HELD
uri="ipp://$(printf %s "$CUPS_SERVER" | sed 's|/|%2F|g')/printers/$held"

# gtk_print NAME TITLE: the GTK program prints to the holding queue; its
# output in $work/NAME.out and .err.
gtk_print() {
  timeout 90 "$python" "$here/gtk_print.py" "$held" "$2" > "$work/$1.out" 2> "$work/$1.err" ||
    die "the GTK print ($1) failed: $(grep -v WARNING "$work/$1.err" | head -n 5)"
}

# The numbers of the queue's jobs, all of them, one a line.
jobs_of_queue() { lpstat -W all -o "$held" | sed -n "s/^$held-\([0-9]*\) .*/\1/p" | sort -n; }

# ---- With no agent, GTK's job is held by the queue's default -------------
gtk_print no-agent "GTK held"
grep -qxF 'gtk_print: sent (pending)' "$work/no-agent.out" ||
  die "GTK did not see its job waiting: $(cat "$work/no-agent.out")"
first=$(jobs_of_queue | tail -n 1)
[ -n "$first" ] || die "no job on $held after the GTK print"
ipptool -t -d "job=$first" -d hold=indefinite -d "name=GTK held" -d format=application/pdf "$uri" \
  "$here/../cups/job-held.test" > "$work/no-agent.ipp" 2>&1 ||
  die "GTK's job is not held: $(grep -E 'FAIL|GOT|EXPECTED' "$work/no-agent.ipp")"
cancel "$held-$first" || die "could not cancel $held-$first"
ipptool -t -d "job=$first" "$uri" "$here/../cups/job-cancelled.test" > "$work/cancel.ipp" 2>&1 ||
  die "the held job was not cancelled: $(grep -E 'FAIL|GOT|EXPECTED' "$work/cancel.ipp")"

# ---- The agent releases it with the printer's default codes --------------
printf '%s\n' 'com.orvane.Act.jopt.On=3' 'com.orvane.Act.jopt.Prm=0' 'com.orvane.Act.jopt.UID="dave"' \
  'com.orvane.Act.jopt.AID="ops-7"' > "$work/defaults.ticket"
chmod 0600 "$work/defaults.ticket"
start_dialog agent --agent --no-settings --ticket-file "$work/defaults.ticket"

gtk_print with-agent "GTK page"
id=
for _ in $(seq 300); do
  id=$(sed -n "s/^held: $held-\([0-9]*\) \"GTK page\"\$/\1/p" "$work/agent.out" | head -n 1)
  [ -n "$id" ] && grep -qxF "released: $held-$id" "$work/agent.out" && break
  id=
  sleep 0.1
done
[ -n "$id" ] || die "the agent did not release GTK's job: $(cat "$work/agent.out")"
[ "$id" -gt "$first" ] || die "the agent released $held-$id, not the new job"
ipptool -t -d "job=$id" -d user_code=dave -d account_code=ops-7 -d "name=GTK page" -d format=application/pdf \
  "$uri" "$here/../cups/get-job.test" > "$work/job.ipp" 2>&1 ||
  die "GTK's job did not complete with the default codes: $(grep -E 'FAIL|GOT|EXPECTED' "$work/job.ipp")"
options=$(cat "$CUPS_TEST_RECORDS/job-$id.options" 2>/dev/null)
for want in job-accounting-user-id=dave job-account-id=ops-7; do
  [[ " $options " == *" $want "* ]] || die "the filter's options lack $want; got: $options"
done
# The PDF came to the recording filter as PostScript, through cups-filters.
head -c 4 "$CUPS_TEST_DIR/out/$held" 2>/dev/null | grep -qxF '%!PS' ||
  die "the queue's output is not PostScript: $(head -c 40 "$CUPS_TEST_DIR/out/$held" 2>/dev/null | od -c | head -n 2)"

kill -TERM "$dialog_pid"
finish_dialog 0
if grep -qF ops-7 "$work/agent.out" "$work/agent.err"; then die "the code shows in the agent's output"; fi
echo "agent_gtk: ok"
