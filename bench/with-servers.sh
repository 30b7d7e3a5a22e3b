#!/usr/bin/env bash
# Runs a command beside one private scheduler per size N, each of N queues
# (tests/cups/spooler.sh run --queues N --log-level warn), the socket of
# each in MANY_BENCH_SERVER_N:
#
#   with-servers.sh N... -- COMMAND [ARG...]
#
# The schedulers nest: each spooler.sh runs the rest of the line, and all
# are stopped and removed however COMMAND ends.  The exit status is
# COMMAND's (77: no cupsd).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 2 ] || { echo "usage: $0 N... -- COMMAND [ARG...]" >&2; exit 2; }
n=$1
shift
[ "$n" = -- ] && exec "$@"
[[ $n =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 N... -- COMMAND [ARG...]" >&2; exit 2; }
exec "$here/../tests/cups/spooler.sh" run --queues "$n" --log-level warn -- \
  bash -c 'export MANY_BENCH_SERVER_'"$n"'=$CUPS_SERVER; exec "$0" "$@"' "$here/with-servers.sh" "$@"
