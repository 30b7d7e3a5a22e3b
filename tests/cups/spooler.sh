#!/usr/bin/env bash
# Runs a command beside a private CUPS scheduler of its own.
#
#   spooler.sh run [--queue NAME] [--held] [--queues N] [--port N] [--bus] [--log-level LEVEL] -- COMMAND [ARG...]
#
# Makes a temporary folder with the scheduler's configuration, spool, state
# and logs, starts cupsd on a local socket in that folder, adds four queues
# (six with --held)
# whose devices are files in the folder, and runs COMMAND with:
#   CUPS_SERVER         the scheduler's socket (libcups and the command-line
#                       tools talk to it, never to the system's scheduler)
#   CUPS_SERVERROOT     an empty client folder of its own, so that neither
#                       the system's lpoptions nor its PPDs are read
#   HOME                a home folder of its own (~/.cups/lpoptions, the
#                       user's configuration and cache folders)
#   CUPS_TEST_DIR       the temporary folder
#   CUPS_TEST_QUEUE     a raw queue (default name "Test")
#   CUPS_TEST_RECORDER  the queue "Orvane", an Orvane printer (the default
#                       destination) whose filter records the options
#                       string and environment it is given, in
#   CUPS_TEST_RECORDS   as job-ID.options and job-ID.env
#   CUPS_TEST_OTHER     the queue "Other", another maker's printer, recorded
#                       the same way
#   CUPS_TEST_LOCKED    a raw queue "Locked" that asks for the password of a
#                       user of the system before it takes a job
#   CUPS_TEST_HELD      with --held: the queue "Held", an Orvane printer recorded the same
#                       way, that holds every new job until it is released
#                       (job-hold-until-default=indefinite)
#   CUPS_TEST_OTHER_HELD  the queue "OtherHeld", another maker's printer that
#                       holds its jobs the same way
#   CUPS_TEST_PID       the scheduler's process (a test may stop it a while)
#   CUPS_TEST_PORT      with --port N: N, where the scheduler also listens on
#                       localhost (CUPS_SERVER=localhost:N reaches it), so
#                       that two schedulers on one host differ by the port
# With --bus, a private system bus (dbus-daemon, system-bus.conf.in) is
# started first on a socket in the folder, and the scheduler and COMMAND get
#   DBUS_SYSTEM_BUS_ADDRESS  that bus, so the scheduler's signals
#                       (com.redhat.PrinterSpooler) and its dbus:// notifier
#                       (org.cups.cupsd.Notifier) go there
# Without it the scheduler uses whatever system bus there is, if any.
# With --queues N, the scheduler has instead N queues written into its
# printers.conf and ppd/ folder before it starts (many-queues.sh): "Office",
# an Orvane printer (the default destination), and Floor-0001 to
# Floor-(N-1), mostly Orvane printers, every 25th another maker's, all
# PostScript printers whose jobs go to files in the folder; CUPS_TEST_QUEUES
# is N, CUPS_TEST_RECORDER is unset with the names of the queues above,
# which are not there.
# --log-level sets the scheduler's LogLevel (the tests' is debug; the
# benchmarks run it at Debian's default, warn, since each logged line costs
# the scheduler time).
# The scheduler is stopped and the folder removed however COMMAND ends
# (set CUPS_TEST_KEEP=1 to keep the folder for a look at the logs).  The
# exit status is COMMAND's; 77 means the scheduler (or, with --bus,
# dbus-daemon) is not installed and 1 that it could not be started.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
queue=Test
held=""
port=""
queues=""

bus=""
log_level=""
usage() { echo "usage: $0 run [--queue NAME] [--held] [--queues N] [--port N] [--bus] [--log-level LEVEL] -- COMMAND [ARG...]" >&2; exit 2; }
[ "${1:-}" = run ] || usage
shift
while [ $# -gt 0 ]; do
  case "$1" in
    --queue) queue=${2:?}; shift 2 ;;
    --held) held=1; shift ;;
    --queues) queues=${2:?}; shift 2; [[ $queues =~ ^[1-9][0-9]{0,4}$ ]] || usage ;;
    --port) port=${2:?}; shift 2; [[ $port =~ ^[1-9][0-9]{0,4}$ ]] || usage ;;
    --bus) bus=1; shift ;;
    --log-level) log_level=${2:?}; shift 2; [[ $log_level =~ ^[a-z]+$ ]] || usage ;;
    --) shift; break ;;
    *) usage ;;
  esac
done
[ $# -gt 0 ] || usage

cupsd=$(command -v cupsd || echo /usr/sbin/cupsd)
lpadmin=$(command -v lpadmin || echo /usr/sbin/lpadmin)
if [ ! -x "$cupsd" ] || [ ! -x "$lpadmin" ]; then
  echo "spooler: cupsd or lpadmin is not installed; skipping" >&2
  exit 77
fi
dbus_daemon=""
if [ -n "$bus" ]; then
  dbus_daemon=$(command -v dbus-daemon || echo /usr/bin/dbus-daemon)
  [ -x "$dbus_daemon" ] || { echo "spooler: dbus-daemon is not installed; skipping" >&2; exit 77; }
fi

# The system's programs (backends, filters, cups-exec) and data (MIME
# types, banners); a private ServerBin would be refused when running as root.
serverbin=/usr/lib/cups
datadir=/usr/share/cups
for d in "$serverbin" "$datadir"; do
  [ -d "$d" ] || { echo "spooler: $d is missing; skipping" >&2; exit 77; }
done

# Socket paths are limited to about 100 bytes, so stay short and in /tmp.
dir=$(mktemp -d /tmp/cupstest.XXXXXX) || exit 1
pid=""
bus_pid=""
stop() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  fi
  if [ -n "$bus_pid" ] && kill -0 "$bus_pid" 2>/dev/null; then
    kill -TERM "$bus_pid" 2>/dev/null
    wait "$bus_pid" 2>/dev/null
  fi
  if [ -n "${CUPS_TEST_KEEP:-}" ]; then
    echo "spooler: kept $dir" >&2
  else
    rm -rf "$dir"
  fi
}
trap stop EXIT
trap 'exit 130' INT TERM HUP

# As root the scheduler runs its helpers as an unprivileged user, which must
# be able to reach the spool; otherwise everything runs as the caller.
if [ "$(id -u)" -eq 0 ]; then
  user=lp; group=lp; sysgroup=root
  id lp >/dev/null 2>&1 || { user=daemon; group=daemon; }
else
  user=$(id -un); group=$(id -gn); sysgroup=$group
fi
chmod 0755 "$dir"
mkdir -p "$dir"/{conf,state,cache,spool,tmp,log,out,records,filter,client,home}
chmod 0755 "$dir/out" "$dir/records" "$dir/filter"
[ "$(id -u)" -eq 0 ] && chown "$user:$group" "$dir/out" "$dir/records"
chmod 1777 "$dir/tmp"

subst() {
  sed -e "s|@DIR@|$dir|g" -e "s|@SERVERBIN@|$serverbin|g" -e "s|@DATADIR@|$datadir|g" \
      -e "s|@USER@|$user|g" -e "s|@GROUP@|$group|g" -e "s|@SYSTEMGROUP@|$sysgroup|g" "$1" > "$2"
}
subst "$here/cupsd.conf.in" "$dir/conf/cupsd.conf"
subst "$here/cups-files.conf.in" "$dir/conf/cups-files.conf"
[ -z "$port" ] || echo "Listen localhost:$port" >> "$dir/conf/cupsd.conf"
[ -z "$log_level" ] || sed -i "s/^LogLevel .*/LogLevel $log_level/" "$dir/conf/cupsd.conf"
# The tests' scheduler (debug) logs every request in access_log, for a test
# to count them; the benchmarks' does not pay for it.
[ -n "$log_level" ] || echo "AccessLogLevel all" >> "$dir/conf/cupsd.conf"
# The scheduler runs a filter only from a folder that no one else can write,
# so the recording filter is copied into the private folder.
sed -e "s|@RECORDS@|$dir/records|g" "$here/record-filter.sh" > "$dir/filter/record"
chmod 0755 "$dir/filter/record"
recorder_ppd() {
  sed -e "s|@FILTER@|$dir/filter/record|g" -e "s|@MAKER@|$1|g" -e "s|@MODEL@|$2|g" "$here/recorder.ppd.in" > "$3"
}
recorder_ppd Orvane "Orvane Recorder" "$dir/conf/orvane.ppd"
recorder_ppd Kestrel "Kestrel Recorder" "$dir/conf/other.ppd"
if [ -n "$queues" ]; then
  source "$here/many-queues.sh"
  many_queues "$queues" "$dir" || { echo "spooler: could not write $queues queues" >&2; exit 1; }
fi

socket=$dir/cups.sock
export CUPS_SERVER=$socket CUPS_TEST_DIR=$dir CUPS_TEST_QUEUE=$queue
export CUPS_TEST_RECORDER=Orvane CUPS_TEST_OTHER=Other CUPS_TEST_LOCKED=Locked CUPS_TEST_RECORDS=$dir/records
export CUPS_TEST_HELD=Held CUPS_TEST_OTHER_HELD=OtherHeld
if [ -n "$port" ]; then export CUPS_TEST_PORT=$port; else unset CUPS_TEST_PORT; fi
if [ -n "$queues" ]; then
  export CUPS_TEST_QUEUES=$queues
  unset CUPS_TEST_QUEUE CUPS_TEST_RECORDER CUPS_TEST_RECORDS CUPS_TEST_OTHER CUPS_TEST_LOCKED CUPS_TEST_HELD CUPS_TEST_OTHER_HELD
else
  unset CUPS_TEST_QUEUES
fi
# Keep the tools away from the caller's own client settings and printers.
export CUPS_USER=${CUPS_USER:-$(id -un)}
export CUPS_SERVERROOT=$dir/client HOME=$dir/home
unset CUPS_ENCRYPTION LPDEST PRINTER XDG_CONFIG_HOME XDG_CACHE_HOME

# The private system bus: up (it has written its address) before the
# scheduler starts, and passed on by the scheduler to its notifiers.
if [ -n "$bus" ]; then
  subst "$here/system-bus.conf.in" "$dir/conf/system-bus.conf"
  echo "PassEnv DBUS_SYSTEM_BUS_ADDRESS" >> "$dir/conf/cups-files.conf"
  "$dbus_daemon" --config-file="$dir/conf/system-bus.conf" --nofork --print-address=3 \
    3> "$dir/bus.address" > "$dir/log/dbus.out" 2>&1 &
  bus_pid=$!
  for _ in $(seq 100); do
    [ -s "$dir/bus.address" ] && break
    kill -0 "$bus_pid" 2>/dev/null || break
    sleep 0.05
  done
  if [ ! -s "$dir/bus.address" ]; then
    echo "spooler: the private system bus did not start; its log follows" >&2
    tail -n 30 "$dir/log/dbus.out" >&2
    exit 1
  fi
  export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$dir/bus.sock
fi

"$cupsd" -f -c "$dir/conf/cupsd.conf" -s "$dir/conf/cups-files.conf" \
  > "$dir/log/cupsd.out" 2>&1 &
pid=$!

# Should this script be killed outright (a test runner's timeout sends
# SIGKILL, which no trap sees), a watchdog stops the scheduler and removes
# the folder once the script is gone.
script_pid=$$
(
  trap '' INT TERM HUP
  while kill -0 "$script_pid" 2>/dev/null; do sleep 1; done
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null; sleep 2; kill -KILL "$pid" 2>/dev/null
  fi
  [ -z "$bus_pid" ] || kill -TERM "$bus_pid" 2>/dev/null
  [ -n "${CUPS_TEST_KEEP:-}" ] || rm -rf "$dir"
) </dev/null >/dev/null 2>&1 &

up=""
# 10 s, and a second more for each 100 queues of --queues (the scheduler
# reads 1,000 queues in about 4 s).
for _ in $(seq $((100 + ${queues:-0} / 10))); do
  kill -0 "$pid" 2>/dev/null || break
  if [ -S "$socket" ] && lpstat -h "$socket" -r >/dev/null 2>&1; then up=1; break; fi
  sleep 0.1
done
if [ -z "$up" ]; then
  echo "spooler: the scheduler did not start; its log follows" >&2
  cat "$dir/log/cupsd.out" "$dir/log/error_log" 2>/dev/null | tail -n 30 >&2
  exit 1
fi

add_queue() {
  if ! "$lpadmin" -h "$socket" -p "$1" -E -v "file://$dir/out/$1" "${@:2}" \
       >> "$dir/log/lpadmin.out" 2>&1; then
    echo "spooler: could not add queue $1:" >&2
    cat "$dir/log/lpadmin.out" >&2
    tail -n 30 "$dir/log/error_log" >&2
    exit 1
  fi
}
# The four (or six) queues of the tests, unless --queues wrote others.
if [ -z "$queues" ]; then
  add_queue "$queue" -m raw
  add_queue "$CUPS_TEST_RECORDER" -P "$dir/conf/orvane.ppd"
  add_queue "$CUPS_TEST_OTHER" -P "$dir/conf/other.ppd"
  add_queue "$CUPS_TEST_LOCKED" -m raw -o printer-op-policy=locked
  if [ -n "$held" ]; then
    add_queue "$CUPS_TEST_HELD" -P "$dir/conf/orvane.ppd" -o job-hold-until-default=indefinite
    add_queue "$CUPS_TEST_OTHER_HELD" -P "$dir/conf/other.ppd" -o job-hold-until-default=indefinite
  fi
  "$lpadmin" -h "$socket" -d "$CUPS_TEST_RECORDER" >> "$dir/log/lpadmin.out" 2>&1 ||
    { echo "spooler: could not make $CUPS_TEST_RECORDER the default" >&2; exit 1; }
fi

export CUPS_TEST_PID=$pid
"$@"
status=$?
if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
  echo "spooler: the command failed ($status); the scheduler's log ends:" >&2
  tail -n 40 "$dir/log/error_log" >&2 2>/dev/null
fi
exit "$status"
